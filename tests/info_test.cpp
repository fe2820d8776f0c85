// What the host shows: title, audio text, format text, stereo flag, length.
#include <string>

#include "reference/direct_decode.h"
#include "tests/support/test_support.h"

namespace {

// Plays the fixture to its end, then asks for the report.
InfoReport ReportAfterPlaying(const char* fixture, HostStreamOptions options = {}) {
  PluginHarness harness;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and so does not compile in a
  // function that returns one. After a failure the helper carries on, and callers check the
  // report's result field.
  EXPECT_EQ(harness.OpenFixture(fixture, options), 1);
  EXPECT_TRUE(harness.WaitForEnd());
  // Has to come before Close: once the playback is closed, GetInfo returns 0 and fills in nothing.
  InfoReport report = ReportOf(harness);
  harness.Close();
  return report;
}

struct TitleCase {
  const char* fixture;
  // With both an artist and a title the form is "artist / title", then the remaining comments in
  // brackets as KEY=value; without an artist, the comments are listed raw, keys in their stored
  // case.
  std::string title;
};

class Title : public ::testing::TestWithParam<TitleCase> {};

TEST_P(Title, IsBuiltFromTheComments) {
  InfoReport report = ReportAfterPlaying(GetParam().fixture);
  ASSERT_EQ(report.result, 1);
  EXPECT_EQ(report.title, GetParam().title);
}

// Between them the rows pin the choice of title: the second of two titles is expected, and the key
// "artistic" does not count as an artist but stays among the bracketed comments.
INSTANTIATE_TEST_SUITE_P(
    Comments, Title,
    ::testing::Values(
        TitleCase{"stereo44.ogg", "A / T (ALBUM=X / GENRE=Jazz)"},
        TitleCase{"title_artist_title.ogg", "A / T"},
        TitleCase{"title_no_artist.ogg", "title=T / ALBUM=X"},
        TitleCase{"title_two_titles.ogg", "A / Second"},
        TitleCase{"title_artistic.ogg", "A / T (artistic=X)"},
        // UTF-8 comments shown in the ANSI code page (Windows-1252 here).
        TitleCase{"title_utf8.ogg", "Bj\xF6rk / J\xF3ga"},
        // No comments at all: the stream's name.
        TitleCase{"title_none.ogg", "title_none.ogg"},
        // Cover art is left out, whatever the case of its key, so the
        // comments after a 4 KB picture stored first still fit the field.
        TitleCase{"picture_artist.ogg", "A / T (ALBUM=X / DATE=2026 / COVERARTIST=C)"},
        TitleCase{"picture_no_artist.ogg", "TITLE=T / ALBUM=X"},
        TitleCase{"picture_only.ogg", "picture_only.ogg"}),
    [](const ::testing::TestParamInfo<TitleCase>& param_info) {
      std::string name = param_info.param.fixture;
      // Test names may hold only letters, digits and underscores, so the extension goes. The names
      // must also be unique, so a fixture can have one row here.
      return name.substr(0, name.find('.'));
    });

TEST(TitleField, ALongCommentIsCutToTheField) {
  InfoReport report = ReportAfterPlaying("title_long.ogg");
  ASSERT_EQ(report.result, 1);
  EXPECT_EQ(report.title.size(), 1023u);
  // rfind with position 0 can match only at the start, so this is a prefix test: the cut has to
  // come off the end of the text.
  EXPECT_EQ(report.title.rfind("A / T (COMMENT=0123456789", 0), 0u) << report.title.substr(0, 40);
}

TEST(TitleField, ANameLongerThanTheFieldIsCut) {
  PluginHarness harness;
  // The fixture has no comments, so the title falls back to this name; of its 3000 characters,
  // 1023 are expected to remain.
  std::string name(3000, 'n');
  ASSERT_EQ(harness.Open(FixtureBytes("title_none.ogg"), {}, name.c_str()), 1);
  ASSERT_TRUE(harness.WaitForEnd());
  InfoReport report = ReportOf(harness);
  EXPECT_EQ(report.title, std::string(1023, 'n'));
}

// Both playbacks use one instance, so a title kept from the first would show up in the second,
// which has no comments to replace it.
TEST(TitleField, UntaggedStreamDoesNotInheritThePreviousTitle) {
  PluginHarness harness;
  ASSERT_EQ(harness.OpenFixture("stereo44.ogg"), 1);
  ASSERT_TRUE(harness.WaitForEnd());
  EXPECT_EQ(ReportOf(harness).title, "A / T (ALBUM=X / GENRE=Jazz)");
  harness.Close();
  harness.host.ResetRecords();
  ASSERT_EQ(harness.OpenFixture("title_none.ogg"), 1);
  ASSERT_TRUE(harness.WaitForEnd());
  EXPECT_EQ(ReportOf(harness).title, "title_none.ogg");
}

// The stereo flag and the word "stereo" stand for exactly two channels: the six-channel fixture is
// expected to report "mono" and 0.
TEST(AudioText, ShowsChannelModeAndRate) {
  struct Case {
    const char* fixture;
    const char* audio;
    intptr_t stereo;
  } cases[] = {
      {"stereo44.ogg", "stereo 44.1khz", 1},
      {"mono11.ogg", "mono 11.0khz", 0},
      {"six48.ogg", "mono 48.0khz", 0},
      {"title_none.ogg", "mono 8.0khz", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    InfoReport report = ReportAfterPlaying(c.fixture);
    ASSERT_EQ(report.result, 1);
    EXPECT_EQ(report.audio, c.audio);
    EXPECT_EQ(report.stereo, c.stereo);
  }
}

TEST(FormatText, ShowsTheWholeStreamBitRateInUnitsOf1024) {
  for (const char* fixture : {"stereo44.ogg", "six48.ogg", "chained.ogg"}) {
    SCOPED_TRACE(fixture);
    DirectDecode expected = DecodeDirectly(FixtureBytes(fixture), true);
    // Below 1024 the integer division in the next step would give "0kbps", the same text as the
    // tracked figure when there is none, and the comparison would prove little.
    ASSERT_GE(expected.bitrate, 1024);
    std::string text = "OggVorbis " + std::to_string(expected.bitrate / 1024) + "kbps";
    PluginHarness harness;
    ASSERT_EQ(harness.OpenFixture(fixture), 1);
    // Asked straight after Open, when playback may still be running, and again after the end; both
    // answers must be the same whole-stream figure.
    EXPECT_EQ(ReportOf(harness).format, text);
    ASSERT_TRUE(harness.WaitForEnd());
    EXPECT_EQ(ReportOf(harness).format, text) << "a usable figure keeps being shown";
  }
}

TEST(FormatText, NoUsableBitRateShowsDashesOnceThenTheTrackedFigure) {
  // No audio, so no length: the library has no whole-stream bit rate.
  PluginHarness harness;
  ASSERT_EQ(harness.OpenFixture("headers_only.ogg"), 1);
  ASSERT_TRUE(harness.WaitForEnd());
  // Each ReportOf is a separate request, and the first one uses up the dashes. An additional
  // request before this line would make the check fail.
  EXPECT_EQ(ReportOf(harness).format, "OggVorbis --kbps");
  EXPECT_EQ(ReportOf(harness).format, "OggVorbis 0kbps");
}

TEST(Length, IsTheCurrentLinksLength) {
  std::vector<unsigned char> bytes = FixtureBytes("chained.ogg");
  DirectDecode expected = DecodeDirectly(bytes, true);
  InfoReport report = ReportAfterPlaying("chained.ogg");
  ASSERT_EQ(report.result, 1);
  // Playback ended in the second link, so index 1 is the current one. The cast truncates: 1.9996 s
  // would give 1999 ms, not 2000.
  EXPECT_EQ(report.length_ms, static_cast<int>(expected.link_seconds[1] * 1000));
  EXPECT_EQ(ReportAfterPlaying("chained.ogg", {false}).length_ms, 0)
      << "a stream that cannot seek has no known length";
}

// Before the first block: asked from inside the first OutputOpen, which the
// decoding thread calls before it knows the link it is in.
struct OpenLengthCase {
  const char* name;
  const char* fixture;
  bool seekable;
  // A flag of its own, since 0 ms is itself a valid seek target and cannot mean "no seek".
  bool seek;
  unsigned int seek_ms;  // requested before Open
  int link;              // whose length is expected; -1: none known
};

// GoogleTest finds this overload through the type's namespace and prints the case's name in
// messages instead of its raw bytes.
void PrintTo(const OpenLengthCase& c, std::ostream* os) { *os << c.name; }

class LengthAtOpen : public ::testing::TestWithParam<OpenLengthCase> {};

TEST_P(LengthAtOpen, IsThatOfTheLinkThatPlaysFirst) {
  const OpenLengthCase& param = GetParam();
  std::vector<unsigned char> bytes = FixtureBytes(param.fixture);
  DirectDecode expected = DecodeDirectly(bytes, true);
  // The direct decode is seekable even for the cases that play as a stream, so the link lengths
  // exist either way; -1 selects 0 before the list is indexed.
  int want = param.link < 0 ? 0 : static_cast<int>(expected.link_seconds.at(param.link) * 1000);
  PluginHarness harness;
  std::vector<InfoReport> reports;
  harness.host.on_open = [&](int, int) {
    // A chained stream opens the output again at its second link; only the first request is kept,
    // as it alone precedes the first block.
    if (reports.empty()) reports.push_back(ReportOf(harness));
  };
  // Made before Open, the request is held and applied before the first block, which decides the
  // link that plays first.
  if (param.seek) harness.instance.Seek(&harness.instance, param.seek_ms);
  HostStreamOptions options;
  options.seekable = param.seekable;
  ASSERT_EQ(harness.Open(bytes, options), 1);
  ASSERT_TRUE(harness.WaitForEnd());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].result, 1);
  EXPECT_EQ(reports[0].length_ms, want);
  // And the decoding thread keeps it up to date from there.
  std::vector<HostCall> writes = harness.Writes();
  ASSERT_FALSE(writes.empty());
  // The length sent with the first block must equal the one reported before it, so the host sees
  // no jump when decoding takes over.
  EXPECT_EQ(writes.front().length_ms, want);
}

// In chained.ogg, 1999 ms still lies in the first link and 2500 ms in the second. 3500 ms is past
// the end, so that seek is ignored and the first link plays. Without seeking, the request has no
// effect and no length is known.
INSTANTIATE_TEST_SUITE_P(
    Streams, LengthAtOpen,
    ::testing::Values(OpenLengthCase{"plain", "stereo44.ogg", true, false, 0, 0},
                      OpenLengthCase{"recording", "dump10.ogg", true, false, 0, 0},
                      OpenLengthCase{"chain", "chained.ogg", true, false, 0, 0},
                      OpenLengthCase{"seek_into_the_second_link", "chained.ogg", true, true, 2500, 1},
                      OpenLengthCase{"seek_within_the_first_link", "chained.ogg", true, true, 1999, 0},
                      OpenLengthCase{"seek_past_the_end", "chained.ogg", true, true, 3500, 0},
                      OpenLengthCase{"stream", "chained.ogg", false, false, 0, -1},
                      OpenLengthCase{"stream_with_a_seek", "chained.ogg", false, true, 2500, -1}),
    [](const ::testing::TestParamInfo<OpenLengthCase>& param_info) {
      return std::string(param_info.param.name);
    });

TEST(Length, IsNeverThePreviousStreamsBeforeTheFirstBlock) {
  PluginHarness harness;
  ASSERT_EQ(harness.OpenFixture("stereo44.ogg"), 1);
  ASSERT_TRUE(harness.WaitForEnd());
  EXPECT_EQ(ReportOf(harness).length_ms, 3000);
  harness.Close();
  harness.host.ResetRecords();
  // This stream delivers no block, so nothing during playback would overwrite a length left from
  // the 3000 ms stream before it; it has to be cleared by the time of this report.
  ASSERT_EQ(harness.OpenFixture("headers_only.ogg"), 1);
  ASSERT_TRUE(harness.WaitForEnd());
  EXPECT_EQ(ReportOf(harness).length_ms, 0);
}

TEST(Report, FollowsEachLinkWhenAskedFromNotify) {
  for (bool seekable : {true, false}) {
    SCOPED_TRACE(seekable ? "seekable" : "stream");
    PluginHarness harness;
    // One report is added per notification, from the decoding thread. The callback is set before
    // Open so that the first link's notification is not missed.
    std::vector<InfoReport> reports;
    // On the decoding thread, inside Notify: the lock is re-entrant.
    harness.host.on_notify = [&] { reports.push_back(ReportOf(harness)); };
    HostStreamOptions options;
    options.seekable = seekable;
    ASSERT_EQ(harness.OpenFixture("chained.ogg", options), 1);
    ASSERT_TRUE(harness.WaitForEnd());
    harness.Close();
    // Close has waited for the decoding thread, so the vector is no longer growing. Two entries
    // mean one notification per link.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].title, "One / First");
    EXPECT_EQ(reports[0].audio, "stereo 44.1khz");
    EXPECT_EQ(reports[0].stereo, 1);
    EXPECT_EQ(reports[1].title, "Two / Second");
    // The second link runs at 22050 Hz: 22.05 kHz, rounded to one decimal, reads 22.1.
    EXPECT_EQ(reports[1].audio, "mono 22.1khz");
    EXPECT_EQ(reports[1].stereo, 0);
  }
}

TEST(Report, IsRefusedWithoutStreamInformationAndLeavesTheRecordAlone) {
  PluginHarness harness;
  auto untouched = [&](const char* when) {
    SCOPED_TRACE(when);
    // Sixteen pointer-sized slots are more than the fields fill, so a write beyond the record's
    // last field would also disturb the pattern.
    uintptr_t raw[16];
    for (uintptr_t& slot : raw) slot = 0xC0DE0000u;
    EXPECT_EQ(harness.instance.GetInfo(&harness.instance, reinterpret_cast<StreamInfo*>(raw)), 0);
    for (uintptr_t slot : raw) EXPECT_EQ(slot, 0xC0DE0000u);
  };
  untouched("before any Open");
  // A name alone is not stream information, so GetInfo still has to return 0.
  harness.instance.SetFileName(&harness.instance, "x.ogg");
  untouched("after SetFileName");
  // README.md is not Ogg Vorbis, so Open returns 0 and must leave no half-filled information
  // behind for the next request.
  EXPECT_EQ(harness.Open(FixtureBytes("README.md")), 0);
  untouched("after a failed Open");
  // The same instance must still work after the refusals; only then does the check after Close
  // show that closing drops the information.
  ASSERT_EQ(harness.OpenFixture("mono11.ogg"), 1);
  ASSERT_TRUE(harness.WaitForEnd());
  EXPECT_EQ(ReportOf(harness).result, 1);
  harness.Close();
  untouched("after Close");
}

TEST(Report, WritesItsFieldsAndLeavesSlot20Alone) {
  PluginHarness harness;
  ASSERT_EQ(harness.OpenFixture("stereo44.ogg"), 1);
  ASSERT_TRUE(harness.WaitForEnd());
  uintptr_t raw[16];
  // The pattern makes untouched slots recognisable: those not written by GetInfo must still hold
  // it afterwards.
  for (uintptr_t& slot : raw) slot = 0xC0DE0000u;
  ASSERT_EQ(harness.instance.GetInfo(&harness.instance, reinterpret_cast<StreamInfo*>(raw)), 1);
  // Slots by 32-bit byte offset: 0, 4, 8, 12, 16, 20, 24.
  EXPECT_EQ(raw[0], 0u);
  // The slot holds a pointer to the text, so it is compared as a C string, and while the playback
  // is still open.
  EXPECT_STREQ(reinterpret_cast<const char*>(raw[1]), "A / T (ALBUM=X / GENRE=Jazz)");
  EXPECT_EQ(raw[2], 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(raw[3]), "stereo 44.1khz");
  // Only the prefix is checked here, because the bit rate that follows it depends on the stream.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw[4])).rfind("OggVorbis ", 0), 0u);
  EXPECT_EQ(raw[5], 0xC0DE0000u);
  // Index 5 is byte offset 20 in the 32-bit layout, 5 times 4. GetInfo must skip it although it
  // writes the slots on both sides.
  EXPECT_EQ(raw[6], 3000u);
  // Slots 7 to 15 lie after the length, the last field written, and would reveal a write past it.
  for (int i = 7; i < 16; ++i) EXPECT_EQ(raw[i], 0xC0DE0000u);
}

}  // namespace
