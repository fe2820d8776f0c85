// Playback through the host's services: every sample, positions, lengths,
// chained streams, seeking, failures and the playback lifecycle.
#include <string.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <string>

#include "playback/playback_state.h"
#include "reference/direct_decode.h"
#include "tests/support/fixture_cache.h"
#include "tests/support/generated_streams.h"
#include "tests/support/ogg_pages.h"
#include "tests/support/test_support.h"

namespace {

std::vector<HostCall> OfKind(const std::vector<HostCall>& calls, HostCallKind kind) {
  std::vector<HostCall> out;
  for (const HostCall& call : calls) {
    if (call.kind == kind) out.push_back(call);
  }
  return out;
}

struct PcmCase {
  const char* fixture;
  bool seekable;
};

class PcmOracle : public ::testing::TestWithParam<PcmCase> {};

TEST_P(PcmOracle, DeliversExactlyWhatTheLibraryDecodes) {
  const PcmCase& param = GetParam();
  std::vector<unsigned char> bytes = FixtureBytes(param.fixture);
  DirectDecode expected = DecodeDirectly(bytes, param.seekable);
  ASSERT_TRUE(expected.opened);
  ASSERT_FALSE(expected.pcm.empty());

  PluginHarness harness;
  HostStreamOptions options;
  options.seekable = param.seekable;
  ASSERT_EQ(harness.Open(bytes, options), 1);
  ASSERT_TRUE(harness.WaitForEnd());
  EXPECT_EQ(harness.Close(), 0);

  std::vector<unsigned char> pcm = harness.host.Pcm();
  ASSERT_EQ(pcm.size(), expected.pcm.size());
  EXPECT_TRUE(pcm == expected.pcm) << "PCM differs from a direct decode";

  std::vector<HostCall> calls = harness.host.Calls();
  std::vector<HostCall> writes = OfKind(calls, HostCallKind::kOutputWrite);
  ASSERT_FALSE(writes.empty());
  for (const HostCall& w : writes) {
    EXPECT_EQ(w.handle, kFirstOutputHandle) << "every block goes to the first output handle";
    EXPECT_GE(w.byte_count, 1);
    EXPECT_LE(w.byte_count, kLargestBlockBytes);
  }
  EXPECT_EQ(OfKind(calls, HostCallKind::kOutputClose).size(), 1u);
  EXPECT_EQ(calls.back().kind, HostCallKind::kOutputClose);
  EXPECT_EQ(calls.back().handle, kFirstOutputHandle);
  if (param.seekable) {
    for (size_t i = 1; i < writes.size(); ++i) {
      EXPECT_GE(writes[i].position_ms, writes[i - 1].position_ms) << "position went back at block " << i;
    }
    EXPECT_EQ(writes.back().position_ms, static_cast<int>(expected.total_seconds * 1000));
    EXPECT_EQ(writes.back().length_ms, static_cast<int>(expected.link_seconds.back() * 1000));
    EXPECT_EQ(writes.front().length_ms, static_cast<int>(expected.link_seconds.front() * 1000));
  } else {
    EXPECT_EQ(writes.back().length_ms, 0) << "no length is known for a stream that cannot seek";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, PcmOracle,
    ::testing::Values(PcmCase{"stereo44.ogg", true}, PcmCase{"mono11.ogg", true},
                      PcmCase{"six48.ogg", true}, PcmCase{"chained.ogg", true},
                      PcmCase{"damaged.ogg", true}, PcmCase{"stereo44.ogg", false},
                      PcmCase{"chained.ogg", false}, PcmCase{"damaged.ogg", false}),
    [](const ::testing::TestParamInfo<PcmCase>& param_info) {
      std::string name = param_info.param.fixture;
      name = name.substr(0, name.find('.'));
      return name + (param_info.param.seekable ? "_seekable" : "_stream");
    });

TEST(Playback, OpensOutputPerFormatAndNotifiesAfterIt) {
  PluginHarness harness;
  ASSERT_EQ(harness.OpenFixture("six48.ogg"), 1);
  ASSERT_TRUE(harness.WaitForEnd());
  std::vector<HostCall> calls = harness.host.Calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0].kind, HostCallKind::kOutputOpen);
  EXPECT_EQ(calls[0].rate, 48000);
  EXPECT_EQ(calls[0].channels, 6);
  EXPECT_EQ(calls[0].zero, 0);
  EXPECT_EQ(calls[1].kind, HostCallKind::kNotify);
  EXPECT_EQ(calls[1].code, kNotifyInfoChanged);
  EXPECT_EQ(calls[1].value, 0);
  EXPECT_EQ(calls[2].kind, HostCallKind::kOutputWrite);
  EXPECT_EQ(harness.host.CountOf(HostCallKind::kOutputOpen), 1);
}

TEST(Playback, ChainedLinksReopenTheOutputAndKeepTheFirstHandle) {
  for (bool seekable : {true, false}) {
    SCOPED_TRACE(seekable ? "seekable" : "stream");
    std::vector<unsigned char> bytes = FixtureBytes("chained.ogg");
    DirectDecode expected = DecodeDirectly(bytes, true);
    ASSERT_EQ(expected.link_seconds.size(), 2u);
    PluginHarness harness;
    HostStreamOptions options;
    options.seekable = seekable;
    ASSERT_EQ(harness.Open(bytes, options), 1);
    ASSERT_TRUE(harness.WaitForEnd());
    std::vector<HostCall> calls = harness.host.Calls();
    std::vector<HostCall> opens = OfKind(calls, HostCallKind::kOutputOpen);
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0].rate, 44100);
    EXPECT_EQ(opens[0].channels, 2);
    EXPECT_EQ(opens[1].rate, 22050);
    EXPECT_EQ(opens[1].channels, 1);
    // Each OutputOpen is followed by Notify(4, 0); the second open's handle
    // (the one after kFirstOutputHandle) is never used.
    int link = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
      if (calls[i].kind == HostCallKind::kOutputOpen) {
        ASSERT_LT(i + 1, calls.size());
        EXPECT_EQ(calls[i + 1].kind, HostCallKind::kNotify);
        ++link;
      }
      if (calls[i].kind == HostCallKind::kOutputWrite) {
        EXPECT_EQ(calls[i].handle, kFirstOutputHandle);
        if (seekable) {
          EXPECT_EQ(calls[i].length_ms, static_cast<int>(expected.link_seconds[link - 1] * 1000));
        }
      }
    }
  }
}

TEST(Playback, StreamWithoutAudioClosesTheOutputOnceWithNoHandle) {
  for (bool seekable : {true, false}) {
    SCOPED_TRACE(seekable ? "seekable" : "stream");
    PluginHarness harness;
    HostStreamOptions options;
    options.seekable = seekable;
    ASSERT_EQ(harness.OpenFixture("headers_only.ogg", options), 1);
    ASSERT_TRUE(harness.WaitForEnd());
    std::vector<HostCall> calls = harness.host.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, HostCallKind::kOutputClose);
    EXPECT_EQ(calls[0].handle, kNoOutputHandle);
  }
}

TEST(Playback, RefusesWhatIsNotOggVorbisWithoutTouchingTheOutput) {
  std::vector<unsigned char> good = FixtureBytes("stereo44.ogg");
  const std::vector<std::vector<unsigned char>> streams = {
      {},
      std::vector<unsigned char>(5000, 0x41),
      FixtureBytes("README.md"),
      // The first page alone: an identification header and nothing else.
      std::vector<unsigned char>(good.begin(), good.begin() + 58),
  };
  for (size_t i = 0; i < streams.size(); ++i) {
    SCOPED_TRACE(i);
    PluginHarness harness;
    EXPECT_EQ(harness.Open(streams[i]), 0);
    EXPECT_TRUE(harness.host.Calls().empty());
    EXPECT_EQ(harness.Close(), 0) << "nothing to close after a failed Open";
  }
}

// Seeks are requested from inside OutputWrite: the lock is re-entrant there,
// and the request is applied at the very next iteration.
struct SeekScript {
  std::vector<std::vector<unsigned int>> at_block;  // requests made during block i
};

std::vector<HostCall> PlayWithSeeks(PluginHarness& harness, const char* fixture,
                                    const SeekScript& script) {
  size_t block = 0;
  harness.host.on_write = [&](const OutputBlock&) {
    if (block < script.at_block.size()) {
      for (unsigned int target : script.at_block[block]) harness.instance.Seek(&harness.instance, target);
    }
    ++block;
  };
  EXPECT_EQ(harness.OpenFixture(fixture), 1);
  EXPECT_TRUE(harness.WaitForEnd());
  harness.host.on_write = nullptr;
  return harness.Writes();
}

TEST(Seeking, LandsAtTheLatestRequestAndIgnoresTargetsPastTheEnd) {
  struct Case {
    const char* name;
    std::vector<unsigned int> requests;  // made during the first block
    int lowest_ms;                        // second block's position lies in
    int highest_ms;                       // [lowest, highest]
  };
  const Case cases[] = {
      {"one seek", {1500}, 1500, 1600},
      {"second of two wins", {500, 2000}, 2000, 2100},
      {"back to the start", {0}, 0, 100},
      {"past the end is ignored", {2147483648u}, 0, 200},
      {"far past the end is ignored", {0xFFFFFFFFu}, 0, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PluginHarness harness;
    std::vector<HostCall> writes = PlayWithSeeks(harness, "stereo44.ogg", {{c.requests}});
    ASSERT_GE(writes.size(), 2u);
    EXPECT_GE(writes[1].position_ms, c.lowest_ms);
    EXPECT_LE(writes[1].position_ms, c.highest_ms);
    EXPECT_GE(writes[1].position_ms, c.requests.back() > 3000u ? writes[0].position_ms : 0);
  }
}

TEST(Seeking, ARequestMadeBetweenPlaybacksAppliesBeforeTheFirstBlock) {
  PluginHarness harness;
  harness.instance.Seek(&harness.instance, 2500);
  ASSERT_EQ(harness.OpenFixture("stereo44.ogg"), 1);
  ASSERT_TRUE(harness.WaitForEnd());
  std::vector<HostCall> writes = harness.Writes();
  ASSERT_FALSE(writes.empty());
  EXPECT_GE(writes[0].position_ms, 2500);
  EXPECT_LE(writes[0].position_ms, 2600);

  // The request was used up: the next playback starts at the beginning.
  harness.Close();
  harness.host.ResetRecords();
  ASSERT_EQ(harness.OpenFixture("stereo44.ogg"), 1);
  ASSERT_TRUE(harness.WaitForEnd());
  EXPECT_LT(harness.Writes()[0].position_ms, 100);
}

TEST(Seeking, BackIntoTheFirstLinkReportsThatLinkAgain) {
  std::vector<unsigned char> bytes = FixtureBytes("chained.ogg");
  DirectDecode expected = DecodeDirectly(bytes, true);
  PluginHarness harness;
  bool sought = false;
  harness.host.on_write = [&](const OutputBlock& block) {
    // Once in the second link, go back to 0.5 s of the first.
    if (!sought && block.position_ms > 2500) {
      sought = true;
      harness.instance.Seek(&harness.instance, 500);
    }
  };
  ASSERT_EQ(harness.Open(bytes), 1);
  ASSERT_TRUE(harness.WaitForEnd());
  ASSERT_TRUE(sought);
  std::vector<HostCall> calls = harness.host.Calls();
  std::vector<HostCall> opens = OfKind(calls, HostCallKind::kOutputOpen);
  ASSERT_EQ(opens.size(), 4u) << "link 1, link 2, link 1 again, link 2 again";
  EXPECT_EQ(opens[2].rate, 44100);
  EXPECT_EQ(opens[2].channels, 2);
  // The block after the seek back carries the first link's length again.
  auto open2 = std::find_if(calls.begin(), calls.end(), [&, n = 0](const HostCall& c) mutable {
    return c.kind == HostCallKind::kOutputOpen && ++n == 3;
  });
  auto next_write = std::find_if(open2, calls.end(), [](const HostCall& c) {
    return c.kind == HostCallKind::kOutputWrite;
  });
  ASSERT_NE(next_write, calls.end());
  EXPECT_EQ(next_write->length_ms, static_cast<int>(expected.link_seconds[0] * 1000));
  EXPECT_GE(next_write->position_ms, 500);
  EXPECT_LE(next_write->position_ms, 600);
}

// A seek made by the host: before Open (at_block 0), or from inside the
// OutputWrite of block at_block - 1, so that it applies once at_block blocks
// have been delivered.
struct HostSeek {
  size_t at_block;
  unsigned int target_ms;
};

// Plays the fixture, making the seeks, and records every block with the
// rate and channel count of the output it was written for.
struct TimedBlock {
  int position_ms;
  int length_ms;
  int bytes;
  int rate;
  int channels;
};

std::vector<TimedBlock> PlayTimed(std::vector<unsigned char> bytes, bool seekable,
                                  const std::vector<HostSeek>& seeks) {
  PluginHarness harness;
  std::vector<TimedBlock> blocks;
  int rate = 0;
  int channels = 0;
  harness.host.on_open = [&](int r, int c) {
    rate = r;
    channels = c;
  };
  harness.host.on_write = [&](const OutputBlock& block) {
    blocks.push_back({block.position_ms, block.length_ms, block.byte_count, rate, channels});
    for (const HostSeek& seek : seeks) {
      if (seek.at_block == blocks.size()) harness.instance.Seek(&harness.instance, seek.target_ms);
    }
  };
  for (const HostSeek& seek : seeks) {
    if (seek.at_block == 0) harness.instance.Seek(&harness.instance, seek.target_ms);
  }
  HostStreamOptions options;
  options.seekable = seekable;
  EXPECT_EQ(harness.Open(std::move(bytes), options), 1);
  EXPECT_TRUE(harness.WaitForEnd());
  harness.Close();
  return blocks;
}

// Wherever the library's clock is right (ordinary seekable files, chained or
// damaged, also after seeks), the positions are that clock, block for block,
// to the millisecond.
struct LibraryClockCase {
  const char* name;
  const char* fixture;
  std::vector<HostSeek> seeks;
};

void PrintTo(const LibraryClockCase& c, std::ostream* os) { *os << c.name; }

// Seconds in milliseconds as the plug-in computes them: the product rounded
// to a double, which a 32-bit x87 build would otherwise keep wider, then
// truncated.
int DoubleMs(double seconds) {
  volatile double ms = seconds * 1000;
  return static_cast<int>(ms);
}

class LibraryClock : public ::testing::TestWithParam<LibraryClockCase> {};

TEST_P(LibraryClock, GivesEveryPosition) {
  const LibraryClockCase& param = GetParam();
  std::vector<DirectSeek> direct;
  for (const HostSeek& seek : param.seeks) direct.push_back({seek.at_block, seek.target_ms * 0.001});
  DirectDecode expected = DecodeDirectly(FixtureBytes(param.fixture), true, direct);
  ASSERT_FALSE(expected.block_bytes.empty());
  std::vector<TimedBlock> blocks = PlayTimed(FixtureBytes(param.fixture), true, param.seeks);
  ASSERT_EQ(blocks.size(), expected.block_bytes.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(blocks[i].bytes, expected.block_bytes[i]);
    ASSERT_GE(expected.block_seconds[i], 0);
    ASSERT_EQ(blocks[i].position_ms, DoubleMs(expected.block_seconds[i]));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, LibraryClock,
    ::testing::Values(
        LibraryClockCase{"stereo44", "stereo44.ogg", {}},
        LibraryClockCase{"mono11", "mono11.ogg", {}},
        LibraryClockCase{"six48", "six48.ogg", {}},
        LibraryClockCase{"chained", "chained.ogg", {}},
        LibraryClockCase{"chain3", "chain3.ogg", {}},
        LibraryClockCase{"damaged", "damaged.ogg", {}},
        LibraryClockCase{"stereo44_seek_before_open", "stereo44.ogg", {{0, 1500}}},
        LibraryClockCase{"stereo44_seeks_on_and_back", "stereo44.ogg", {{20, 2000}, {40, 250}}},
        LibraryClockCase{"stereo44_seek_past_the_end", "stereo44.ogg", {{20, 3000}}},
        LibraryClockCase{"chained_into_the_second_link", "chained.ogg", {{0, 2500}}},
        LibraryClockCase{"chained_back_into_the_first_link", "chained.ogg", {{100, 500}}},
        LibraryClockCase{"chain3_into_the_third_link", "chain3.ogg", {{10, 2345}}},
        LibraryClockCase{"damaged_over_the_hole", "damaged.ogg", {{10, 1000}}}),
    [](const ::testing::TestParamInfo<LibraryClockCase>& param_info) {
      return std::string(param_info.param.name);
    });

// Everywhere, the positions follow the audio delivered since the start or
// since the last seek the library took: they never go back between seeks and
// stay within 50 ms of that audio's time, block by block. The library's own
// clock fails both in a chained stream that cannot seek and in a recording
// whose granule positions start at 10 minutes.
struct ElapsedCase {
  const char* name;
  const char* fixture;
  bool seekable;
  std::vector<HostSeek> seeks;
  bool seeks_taken;  // false: the library refuses them
};

void PrintTo(const ElapsedCase& c, std::ostream* os) { *os << c.name; }

class PositionsFollowTheAudio : public ::testing::TestWithParam<ElapsedCase> {};

TEST_P(PositionsFollowTheAudio, BlockByBlock) {
  const ElapsedCase& param = GetParam();
  std::vector<TimedBlock> blocks = PlayTimed(FixtureBytes(param.fixture), param.seekable, param.seeks);
  ASSERT_FALSE(blocks.empty());
  double base_ms = 0;
  double elapsed_ms = 0;
  int previous_ms = -1;
  size_t back = 0;
  size_t off = 0;
  double worst_ms = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    for (const HostSeek& seek : param.seeks) {
      if (param.seeks_taken && seek.at_block == i) {
        base_ms = seek.target_ms;
        elapsed_ms = 0;
        previous_ms = -1;
      }
    }
    const TimedBlock& block = blocks[i];
    ASSERT_GT(block.rate, 0) << "block " << i;
    ASSERT_GT(block.channels, 0) << "block " << i;
    elapsed_ms += 1000.0 * block.bytes / (2.0 * block.channels * block.rate);
    if (block.position_ms < previous_ms) ++back;
    previous_ms = block.position_ms;
    double deviation = std::fabs(block.position_ms - (base_ms + elapsed_ms));
    if (deviation > 50) ++off;
    worst_ms = std::max(worst_ms, deviation);
    if (!param.seekable) {
      EXPECT_EQ(block.length_ms, 0) << "block " << i << ": no length is known";
    }
  }
  EXPECT_EQ(back, 0u) << "blocks whose position went back, of " << blocks.size();
  EXPECT_EQ(off, 0u) << "blocks more than 50 ms off, of " << blocks.size()
                     << "; at worst " << worst_ms << " ms";
}

INSTANTIATE_TEST_SUITE_P(
    Streams, PositionsFollowTheAudio,
    ::testing::Values(
        ElapsedCase{"chain3_stream", "chain3.ogg", false, {}, true},
        ElapsedCase{"chain3_stream_refuses_a_seek", "chain3.ogg", false, {{60, 500}}, false},
        ElapsedCase{"chained_stream", "chained.ogg", false, {}, true},
        ElapsedCase{"chain3_seekable", "chain3.ogg", true, {}, true},
        ElapsedCase{"chain3_seek_into_the_third_link", "chain3.ogg", true, {{0, 2500}}, true},
        ElapsedCase{"chain3_seek_far_past_the_end", "chain3.ogg", true, {{60, 0xFFFFFFFFu}}, false},
        ElapsedCase{"dump10_stream", "dump10.ogg", false, {}, true},
        ElapsedCase{"dump10_seekable", "dump10.ogg", true, {}, true},
        ElapsedCase{"dump10_seek_before_open", "dump10.ogg", true, {{0, 1000}}, true},
        ElapsedCase{"dump10_seek_on", "dump10.ogg", true, {{5, 1500}}, true},
        ElapsedCase{"dump10_seek_back", "dump10.ogg", true, {{60, 300}}, true},
        ElapsedCase{"dump10_stream_refuses_a_seek", "dump10.ogg", false, {{5, 1500}}, false}),
    [](const ::testing::TestParamInfo<ElapsedCase>& param_info) {
      return std::string(param_info.param.name);
    });

// The positions after a seek in the recording count from its target because
// that is where the audio resumes: the library's time seek is sample-exact
// there too, though its own clock is not.
TEST(Seeking, InARecordingLandsOnTheTargetSample) {
  std::vector<unsigned char> bytes = FixtureBytes("dump10.ogg");
  DirectDecode whole = DecodeDirectly(bytes, true);
  ASSERT_EQ(whole.link_rates.size(), 1u);
  for (unsigned int target_ms : {300u, 1000u, 1500u}) {
    SCOPED_TRACE(target_ms);
    PluginHarness harness;
    harness.instance.Seek(&harness.instance, target_ms);
    ASSERT_EQ(harness.Open(bytes), 1);
    ASSERT_TRUE(harness.WaitForEnd());
    size_t skipped = static_cast<size_t>(target_ms) * whole.link_rates[0] / 1000 * 2 * whole.link_channels[0];
    ASSERT_LT(skipped, whole.pcm.size());
    std::vector<unsigned char> rest(whole.pcm.begin() + static_cast<std::ptrdiff_t>(skipped), whole.pcm.end());
    EXPECT_TRUE(harness.host.Pcm() == rest);
    std::vector<HostCall> writes = harness.Writes();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back().position_ms, 2000);
  }
}

TEST(Failures, AReadErrorMidStreamEndsPlaybackWithOneClose) {
  for (bool seekable : {true, false}) {
    SCOPED_TRACE(seekable ? "seekable" : "stream");
    // A seekable stream that fits the adaptor's buffer is read whole at Open.
    std::vector<unsigned char> bytes = seekable ? LongerStream("stereo44.ogg") : FixtureBytes("stereo44.ogg");
    const DirectDecode& expected = seekable ? LongerStreamDecode("stereo44.ogg") : FixtureDecode("stereo44.ogg", true);
    PluginHarness harness;
    HostStreamOptions options;
    options.seekable = seekable;
    size_t blocks = 0;
    // Reads start failing a few blocks into playback.
    harness.host.on_write = [&](const OutputBlock&) {
      if (++blocks == 3) harness.host.FailReads(StreamFault::From(0));
    };
    ASSERT_EQ(harness.Open(bytes, options), 1);
    ASSERT_TRUE(harness.WaitForEnd());
    EXPECT_EQ(harness.host.CountOf(HostCallKind::kOutputClose), 1);
    EXPECT_GT(harness.host.Pcm().size(), 0u);
    EXPECT_LT(harness.host.Pcm().size(), expected.pcm.size());
    EXPECT_EQ(harness.Close(), 0);
  }
}

TEST(Failures, ADamagedPageDoesNotEndTheTrack) {
  std::vector<unsigned char> bytes = FixtureBytes("damaged.ogg");
  DirectDecode expected = DecodeDirectly(bytes, true);
  PluginHarness harness;
  ASSERT_EQ(harness.Open(bytes), 1);
  ASSERT_TRUE(harness.WaitForEnd());
  std::vector<HostCall> writes = harness.Writes();
  ASSERT_FALSE(writes.empty());
  // The last block still reaches the end of the file, past the damage.
  EXPECT_EQ(writes.back().position_ms, static_cast<int>(expected.total_seconds * 1000));
  EXPECT_EQ(harness.host.Pcm().size(), expected.pcm.size());
}

TEST(Failures, APageClaimingMoreThanTheFileHoldsHidesNoPageAfterIt) {
  // A page header two thirds in whose 255 segments of 255 claim more than
  // the rest of the file: every page after it is whole and must play.
  std::vector<unsigned char> clean = FixtureBytes("stereo44.ogg");
  DirectDecode expected = DecodeDirectly(clean, true);
  std::vector<OggPage> pages = OggPages(clean);
  ASSERT_GT(pages.size(), 3u);
  size_t at = pages[pages.size() * 2 / 3].offset;
  ASSERT_LT(clean.size() - at, 255u * 255u);
  std::vector<unsigned char> claim(27 + 255, 255);
  const unsigned char head[26] = {'O', 'g', 'g', 'S'};  // version 0, the rest zero
  std::copy(head, head + sizeof head, claim.begin());
  std::vector<unsigned char> bytes = clean;
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), claim.begin(), claim.end());

  for (bool seekable : {true, false}) {
    SCOPED_TRACE(seekable ? "seekable" : "stream");
    PluginHarness harness;
    HostStreamOptions options;
    options.seekable = seekable;
    ASSERT_EQ(harness.Open(bytes, options), 1);
    ASSERT_TRUE(harness.WaitForEnd());
    std::vector<HostCall> writes = harness.Writes();
    ASSERT_FALSE(writes.empty());
    if (seekable) {
      EXPECT_EQ(writes.back().length_ms, static_cast<int>(expected.total_seconds * 1000));
    }
    EXPECT_TRUE(harness.host.Pcm() == expected.pcm) << harness.host.Pcm().size() << " bytes of PCM, not "
                                                     << expected.pcm.size();
  }
}

TEST(Lifecycle, CloseAfterTheEndAndASecondClose) {
  PluginHarness harness;
  ASSERT_EQ(harness.OpenFixture("mono11.ogg"), 1);
  ASSERT_TRUE(harness.WaitForEnd());
  size_t calls = harness.host.Calls().size();
  EXPECT_EQ(harness.Close(), 0);
  EXPECT_EQ(harness.Close(), 0);
  EXPECT_EQ(harness.host.Calls().size(), calls) << "Close makes no host call";
  EXPECT_EQ(harness.host.CountOf(HostCallKind::kOutputClose), 1);
}

// What a host sees when it stops a playback from one of its threads while
// the decoding thread is held inside OutputClose, its last call: whether
// that thread had ended by the time the stop returned, and the calls made.
struct Stopped {
  int result = -1;
  bool thread_ended = false;
  std::vector<HostCall> calls;
};

Stopped StopDuringPlayback(PluginHarness& harness, const std::function<int()>& stop) {
  Stopped out;
  ThreadEnd decoding_thread;
  TestEvent started, closing, release;
  harness.host.on_write = [&](const OutputBlock&) {
    decoding_thread.WatchThisThread();
    started.Set();
  };
  harness.host.on_close = [&] {
    closing.Set();
    release.Wait();
  };
  EXPECT_EQ(harness.OpenFixture("stereo44.ogg"), 1);
  EXPECT_TRUE(started.Wait());
  {
    HostThread stopper([&] {
      out.result = stop();
      out.thread_ended = decoding_thread.HasEnded();
      out.calls = harness.host.Calls();
    });
    // Held there, the thread is still running: a stop that did not wait
    // for it returns now.
    EXPECT_TRUE(closing.Wait());
    release.Set();
  }
  harness.host.on_write = nullptr;
  harness.host.on_close = nullptr;
  return out;
}

TEST(Lifecycle, CloseDuringPlaybackStopsTheThreadBeforeReturning) {
  PluginHarness harness;
  Stopped stopped = StopDuringPlayback(harness, [&] { return harness.Close(); });
  EXPECT_EQ(stopped.result, 0);
  EXPECT_TRUE(stopped.thread_ended) << "Close returned while the decoding thread ran";
  ASSERT_FALSE(stopped.calls.empty());
  EXPECT_EQ(stopped.calls.back().kind, HostCallKind::kOutputClose);
  EXPECT_EQ(harness.host.CountOf(HostCallKind::kOutputClose), 1);
}

TEST(Lifecycle, ShutdownDuringPlaybackStopsTheThreadFirst) {
  PluginHarness harness;
  Stopped stopped = StopDuringPlayback(harness, [&] { return Plugin().Shutdown(&harness.instance); });
  EXPECT_EQ(stopped.result, 1);
  EXPECT_TRUE(stopped.thread_ended) << "Shutdown returned while the decoding thread ran";
  ASSERT_FALSE(stopped.calls.empty());
  EXPECT_EQ(stopped.calls.back().kind, HostCallKind::kOutputClose);
  EXPECT_EQ(harness.host.CountOf(HostCallKind::kOutputClose), 1);
  // The harness's own Shutdown needs a bound state again.
  ASSERT_EQ(Plugin().Initialise(&harness.instance), 1);
}

// A Seek or GetInfo from a host thread returns while the decoding thread is
// held inside OutputWrite, as a player's output holds it for a whole pause;
// a seek then lands in the very next block. The first block's OutputWrite
// waits until the host thread's call has returned (or the test times out,
// and fails), and the output goes on from there.
struct WaitingCallCase {
  const char* name;
  const char* fixture;
  bool seek;  // else GetInfo
  unsigned int seek_ms;
};

void PrintTo(const WaitingCallCase& c, std::ostream* os) { *os << c.name; }

class CallDuringOutputWrite : public ::testing::TestWithParam<WaitingCallCase> {};

TEST_P(CallDuringOutputWrite, ReturnsWhileTheOutputIsHeld) {
  const WaitingCallCase& c = GetParam();
  TestEvent holding;
  TestEvent returned;
  StreamInfo record{};
  int blocks = 0;
  bool held_until_it_returned = false;
  PluginHarness harness;
  harness.host.on_write = [&](const OutputBlock&) {
    if (blocks++ == 0) {
      holding.Set();
      held_until_it_returned = returned.Wait();
    }
  };
  ASSERT_EQ(harness.OpenFixture(c.fixture), 1);
  EXPECT_TRUE(holding.Wait());
  int result = -1;
  {
    HostThread caller([&] {
      result = c.seek ? harness.instance.Seek(&harness.instance, c.seek_ms)
                      : harness.instance.GetInfo(&harness.instance, &record);
      returned.Set();
    });
  }
  ASSERT_TRUE(harness.WaitForEnd());
  EXPECT_TRUE(held_until_it_returned) << "the call waited for the output";
  EXPECT_EQ(result, 1);
  if (!c.seek) {
    EXPECT_NE(record.title, nullptr);
    return;
  }
  std::vector<HostCall> writes = harness.Writes();
  auto sought = std::find_if(writes.begin(), writes.end(), [&](const HostCall& write) {
    return write.position_ms >= static_cast<int>(c.seek_ms);
  });
  int blocks_before_it_landed = sought == writes.end() ? -1 : static_cast<int>(sought - writes.begin());
  EXPECT_EQ(blocks_before_it_landed, 1) << "blocks written before the seek landed (-1: never)";
}

INSTANTIATE_TEST_SUITE_P(
    Calls, CallDuringOutputWrite,
    ::testing::Values(WaitingCallCase{"GetInfo_stereo44", "stereo44.ogg", false, 0},
                      WaitingCallCase{"GetInfo_mono11", "mono11.ogg", false, 0},
                      WaitingCallCase{"GetInfo_six48", "six48.ogg", false, 0},
                      WaitingCallCase{"GetInfo_chained", "chained.ogg", false, 0},
                      WaitingCallCase{"GetInfo_dump10", "dump10.ogg", false, 0},
                      WaitingCallCase{"Seek_stereo44", "stereo44.ogg", true, 2000},
                      WaitingCallCase{"Seek_mono11", "mono11.ogg", true, 1000},
                      WaitingCallCase{"Seek_six48", "six48.ogg", true, 1000},
                      WaitingCallCase{"Seek_chained_into_the_second_link", "chained.ogg", true, 2500},
                      WaitingCallCase{"Seek_chain3_into_the_third_link", "chain3.ogg", true, 2345},
                      WaitingCallCase{"Seek_dump10", "dump10.ogg", true, 1000}),
    [](const ::testing::TestParamInfo<WaitingCallCase>& param_info) {
      return std::string(param_info.param.name);
    });

TEST(Lifecycle, ManyPlaybacksOnOneInstance) {
  PluginHarness harness;
  std::vector<unsigned char> bytes = FixtureBytes("mono11.ogg");
  harness.host.keep_pcm = false;
  for (int i = 0; i < 200; ++i) {
    harness.host.ResetRecords();
    ASSERT_EQ(harness.Open(bytes), 1) << "cycle " << i;
    // Every other playback is closed while it still runs.
    if (i % 2 == 0) {
      ASSERT_TRUE(harness.WaitForEnd()) << "cycle " << i;
    }
    EXPECT_EQ(harness.Close(), 0);
    ASSERT_EQ(harness.host.CountOf(HostCallKind::kOutputClose), 1) << "cycle " << i;
  }
}

}  // namespace
