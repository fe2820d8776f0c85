// Streams that begin with ID3v2 tags, as some taggers write them: they play
// as the Ogg data after the tags alone, seekable or not. A header that does
// not hold up is left to the library with the rest of the bytes.
#include <string>
#include <utility>
#include <vector>

#include "reference/direct_decode.h"
#include "tests/support/fixture_cache.h"
#include "tests/support/generated_streams.h"
#include "tests/support/test_support.h"

namespace {

struct Playback {
  int opened = 0;
  InfoReport info_at_open;  // as the host reads it inside the first OutputOpen
  std::vector<HostCall> writes;
  std::vector<unsigned char> pcm;
};

// Plays bytes to the end, as the player does; with a seek target, Seek is
// asked at the second block.
Playback Play(std::vector<unsigned char> bytes, HostStreamOptions options, int seek_ms = -1) {
  Playback run;
  PluginHarness harness;
  bool first_open = true;
  harness.host.on_open = [&](int, int) {
    if (first_open) run.info_at_open = ReportOf(harness);
    first_open = false;
  };
  int blocks = 0;
  harness.host.on_write = [&](const OutputBlock&) {
    if (++blocks == 2 && seek_ms >= 0) harness.instance.Seek(&harness.instance, static_cast<unsigned>(seek_ms));
  };
  Session::Playback playback = harness.Play(std::move(bytes), options, kPlaybackTimeoutMs);
  run.opened = playback.opened;
  if (run.opened != 1) return run;
  EXPECT_TRUE(playback.ended) << "playback did not end";
  EXPECT_EQ(playback.closed, 0);
  run.writes = harness.Writes();
  run.pcm = harness.host.Pcm();
  return run;
}

struct TaggedCase {
  const char* name;
  const char* fixture;
  std::vector<unsigned char> tags;
  int seek_ms;
  uint64_t short_reads;
};

std::vector<TaggedCase> TaggedCases() {
  return {
      {"tag_70KiB", "stereo44.ogg", Id3v2Tag(70 * 1024), 1500, 0},
      {"tag_300KiB", "stereo44.ogg", Id3v2Tag(300 * 1024), 2200, 0},
      {"tag_1MiB", "stereo44.ogg", Id3v2Tag(1024 * 1024), 400, 0},
      {"two_tags_40KiB", "stereo44.ogg", Joined({Id3v2Tag(40 * 1024), Id3v2Tag(40 * 1024)}), 1500, 0},
      {"tag_with_footer", "stereo44.ogg", Id3v2Tag(70 * 1024, true), 1500, 0},
      {"tag_70KiB_chained", "chained.ogg", Id3v2Tag(70 * 1024), 2500, 0},
      {"tag_300KiB_short_reads", "stereo44.ogg", Id3v2Tag(300 * 1024), 1500, 77},
  };
}

class TaggedStream : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(TaggedStream, PlaysAsTheUntaggedFile) {
  TaggedCase c = TaggedCases()[std::get<0>(GetParam())];
  bool seekable = std::get<1>(GetParam());
  std::vector<unsigned char> untagged = FixtureBytes(c.fixture);
  const DirectDecode& expected = FixtureDecode(c.fixture, seekable);
  ASSERT_TRUE(expected.opened);
  HostStreamOptions options;
  options.seekable = seekable;
  options.short_read_seed = c.short_reads;

  Playback tagged = Play(Joined({c.tags, untagged}), options);
  ASSERT_EQ(tagged.opened, 1) << "the library never saw the Ogg data";
  ASSERT_EQ(tagged.pcm.size(), expected.pcm.size());
  EXPECT_TRUE(tagged.pcm == expected.pcm) << "PCM differs from the untagged file's";
  ASSERT_FALSE(tagged.writes.empty());
  if (seekable) {
    EXPECT_EQ(tagged.writes.back().position_ms, static_cast<int>(expected.total_seconds * 1000));
    EXPECT_EQ(tagged.writes.back().length_ms, static_cast<int>(expected.link_seconds.back() * 1000));
  }

  // Block by block as the untagged file plays, with the same report at Open
  // (the bit rate counts the Ogg data only) and after a seek the same blocks.
  Playback plain = Play(untagged, options);
  EXPECT_EQ(tagged.info_at_open.format, plain.info_at_open.format);
  EXPECT_EQ(tagged.info_at_open.length_ms, plain.info_at_open.length_ms);
  ASSERT_EQ(tagged.writes.size(), plain.writes.size());
  for (size_t i = 0; i < plain.writes.size(); ++i) {
    EXPECT_EQ(tagged.writes[i].position_ms, plain.writes[i].position_ms) << "position of block " << i;
    EXPECT_EQ(tagged.writes[i].length_ms, plain.writes[i].length_ms) << "length of block " << i;
    EXPECT_EQ(tagged.writes[i].byte_count, plain.writes[i].byte_count) << "size of block " << i;
  }
  Playback tagged_seek = Play(Joined({c.tags, untagged}), options, c.seek_ms);
  Playback plain_seek = Play(untagged, options, c.seek_ms);
  ASSERT_EQ(tagged_seek.writes.size(), plain_seek.writes.size());
  for (size_t i = 0; i < plain_seek.writes.size(); ++i) {
    EXPECT_EQ(tagged_seek.writes[i].position_ms, plain_seek.writes[i].position_ms) << "position of block " << i;
  }
  EXPECT_TRUE(tagged_seek.pcm == plain_seek.pcm) << "a seek lands elsewhere than in the untagged file";
  if (seekable) {
    ASSERT_GE(plain_seek.writes.size(), 3u);
    EXPECT_GE(plain_seek.writes[2].position_ms, c.seek_ms) << "the seek was applied";
    EXPECT_LE(plain_seek.writes[2].position_ms, c.seek_ms + 200);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tags, TaggedStream,
    ::testing::Combine(::testing::Range(0, static_cast<int>(TaggedCases().size())), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<int, bool>>& param_info) {
      return std::string(TaggedCases()[std::get<0>(param_info.param)].name) +
             (std::get<1>(param_info.param) ? "_seekable" : "_stream");
    });

// A header that is no tag: what plays is what the library makes of the same
// bytes by itself.
TEST(TaggedStream, AHeaderThatDoesNotHoldUpIsLeftToTheLibrary) {
  const unsigned char bad_size[4] = {0, 0, 0x90, 0};
  const unsigned char past_end[4] = {0, 0x10, 0, 0};  // 256 KiB, more than the file
  struct Case {
    const char* name;
    std::vector<unsigned char> prefix;
  } cases[] = {
      {"a size byte with its high bit set", Id3v2Header(bad_size)},
      {"a size past the end", Id3v2Header(past_end)},
  };
  std::vector<unsigned char> untagged = FixtureBytes("stereo44.ogg");
  for (const Case& c : cases) {
    for (bool seekable : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (seekable ? ", seekable" : ", stream"));
      std::vector<unsigned char> bytes = Joined({c.prefix, untagged});
      DirectDecode expected = DecodeDirectly(bytes, seekable);
      ASSERT_TRUE(expected.opened) << "the library skips ten bytes of junk";
      HostStreamOptions options;
      options.seekable = seekable;
      Playback run = Play(bytes, options);
      ASSERT_EQ(run.opened, 1);
      EXPECT_TRUE(run.pcm == expected.pcm) << "PCM differs from the library's own decode of these bytes";
      if (seekable) {
        ASSERT_FALSE(run.writes.empty());
        EXPECT_EQ(run.writes.back().position_ms, static_cast<int>(expected.total_seconds * 1000));
      }
    }
  }
}

}  // namespace
