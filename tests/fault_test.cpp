// Host faults: reads that fail part way, reads of one byte, seeks that fail,
// streams that end early. Whatever the host's stream does, playback ends in
// a defined way: after a successful Open exactly one OutputClose, as the last
// call; after a failed Open no output call at all; Close is clean either way.
#include <string.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <vorbis/vorbisfile.h>

#include "playback/stream_adaptor.h"
#include "reference/direct_decode.h"
#include "tests/support/fixture_cache.h"
#include "tests/support/generated_streams.h"
#include "tests/support/ogg_pages.h"
#include "tests/support/test_support.h"

namespace {

// Runs one playback to its end and checks the lifecycle promises. Returns
// the result of Open; the PCM stays in the harness.
int PlayAndCheckEnd(PluginHarness& harness, std::vector<unsigned char> bytes,
                    HostStreamOptions options) {
  Session::Playback playback = harness.Play(std::move(bytes), options, kPlaybackTimeoutMs);
  const int opened = playback.opened;
  EXPECT_TRUE(opened == 0 || opened == 1) << opened;
  if (opened != 1) {
    EXPECT_TRUE(harness.host.Calls().empty()) << "a failed Open made output calls";
    EXPECT_EQ(harness.Close(), 0);
    return opened;
  }
  EXPECT_TRUE(playback.ended) << "playback did not end";
  EXPECT_EQ(playback.closed, 0);
  std::vector<HostCall> calls = harness.host.Calls();
  EXPECT_EQ(harness.host.CountOf(HostCallKind::kOutputClose), 1);
  if (!calls.empty()) {
    EXPECT_EQ(calls.back().kind, HostCallKind::kOutputClose);
  }
  return opened;
}

bool IsPrefix(const std::vector<unsigned char>& part, const std::vector<unsigned char>& whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

std::string StemOf(const char* fixture) {
  std::string name = fixture;
  return name.substr(0, name.find('.'));
}

// ---------------------------------------------------------------- failing reads

// The reads a whole playback makes on a host that never fails: what each
// delivered, and how many of them Open made (the library looks at the end
// and between links first). The plug-in reads the same way every time, so a
// byte of the stream names the read call that delivers it.
struct ReadRecord {
  std::vector<int64_t> delivered;  // per read call, in order
  int64_t open_reads = -1;
  bool ended = false;

  int64_t BytesBefore(int64_t call) const {
    int64_t bytes = 0;
    for (int64_t i = 0; i < call && i < static_cast<int64_t>(delivered.size()); ++i) bytes += delivered[i];
    return bytes;
  }
  int64_t Total() const { return BytesBefore(static_cast<int64_t>(delivered.size())); }
  // The read call that delivers the stream's byte number `byte` (counted
  // over what the reads deliver), or the number after the last read.
  int64_t CallDelivering(int64_t byte) const {
    int64_t bytes = 0;
    for (size_t i = 0; i < delivered.size(); ++i) {
      bytes += delivered[i];
      if (bytes > byte) return static_cast<int64_t>(i);
    }
    return static_cast<int64_t>(delivered.size());
  }
};

thread_local bool t_opening = false;

// The reads of one clean playback of the fixture (or of its longer stream),
// once per fixture, length and seekability.
const ReadRecord& ReadsOfPlayback(const char* fixture, bool longer, bool seekable) {
  static std::map<std::tuple<std::string, bool, bool>, ReadRecord> cache;
  return Memoised(cache, std::make_tuple(std::string(fixture), longer, seekable), [&] {
    const std::vector<unsigned char>& bytes = longer ? LongerStream(fixture) : FixtureBytes(fixture);
    ReadRecord record;
    PluginHarness harness;
    harness.host.keep_stream_calls = true;
    // The decoding thread reads only once Open's share has been counted.
    HANDLE opened = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    harness.host.on_read = [opened] {
      if (!t_opening) WaitForSingleObject(opened, kPlaybackTimeoutMs);
    };
    HostStreamOptions options;
    options.seekable = seekable;
    t_opening = true;
    int result = harness.Open(bytes, options);
    t_opening = false;
    if (result == 1) record.open_reads = harness.host.ReadCalls();
    SetEvent(opened);
    if (result == 1) record.ended = harness.WaitForEnd();
    harness.Close();
    harness.host.on_read = nullptr;
    CloseHandle(opened);
    for (const StreamCall& call : harness.host.StreamCalls()) {
      if (call.kind == StreamCallKind::kRead) record.delivered.push_back(call.delivered);
    }
    return record;
  });
}

struct ReadFaultCase {
  const char* fixture;
  bool seekable;
  // Every read fails from the one that delivers this share on: of the file,
  // counted from its first byte, or of what playback reads after Open. After
  // Open, the stream is a chain of copies of the fixture: one that fits the
  // adaptor's buffer is read whole while opening.
  int sixteenths;
  bool after_open;
};

void PrintTo(const ReadFaultCase& c, std::ostream* os) {
  *os << c.fixture << (c.seekable ? " seekable" : " stream") << ", reads fail after " << c.sixteenths
      << "/16" << (c.after_open ? " of what playback reads after Open" : "");
}

class ReadFault : public ::testing::TestWithParam<ReadFaultCase> {};

TEST_P(ReadFault, EndsPlaybackOnceWithWhatCameBeforeTheFault) {
  const ReadFaultCase& c = GetParam();
  std::vector<unsigned char> bytes = c.after_open ? LongerStream(c.fixture) : FixtureBytes(c.fixture);
  const DirectDecode& expected = c.after_open ? LongerStreamDecode(c.fixture) : FixtureDecode(c.fixture, c.seekable);
  ASSERT_TRUE(expected.opened);
  HostStreamOptions options;
  options.seekable = c.seekable;
  const ReadRecord& reads = ReadsOfPlayback(c.fixture, c.after_open, c.seekable);
  ASSERT_TRUE(reads.ended);
  int64_t fault_byte = static_cast<int64_t>(bytes.size()) * c.sixteenths / 16;
  if (c.after_open) {
    const int64_t open_bytes = reads.BytesBefore(reads.open_reads);
    ASSERT_GT(open_bytes, 0);
    ASSERT_GT(reads.Total(), open_bytes);
    fault_byte = open_bytes + (reads.Total() - open_bytes) * c.sixteenths / 16;
  }
  const int64_t fault_call = reads.CallDelivering(fault_byte);
  ASSERT_LT(fault_call, static_cast<int64_t>(reads.delivered.size())) << "the fault falls inside the stream";
  const int64_t bytes_before_fault = reads.BytesBefore(fault_call);

  PluginHarness harness;
  harness.host.FailReads(StreamFault::From(fault_call));
  int opened = PlayAndCheckEnd(harness, bytes, options);
  if (c.after_open) {
    ASSERT_GE(fault_call, reads.open_reads);
    EXPECT_EQ(opened, 1) << "every read Open makes succeeds";
  } else if (c.seekable) {
    EXPECT_EQ(opened, 0) << "the file is read whole while opening, and a read of it failed";
  } else {
    // A stream opens on its header pages alone.
    size_t headers_end = HeaderPagesEnd(bytes);
    ASSERT_GT(headers_end, 0u);
    bool headers_arrive = bytes_before_fault >= static_cast<int64_t>(headers_end);
    EXPECT_EQ(opened, headers_arrive ? 1 : 0)
        << "reads fail after " << bytes_before_fault << " bytes, the headers end at " << headers_end;
  }
  if (opened != 1) return;
  std::vector<unsigned char> pcm = harness.host.Pcm();
  EXPECT_LT(pcm.size(), expected.pcm.size()) << "the file's end was never delivered";
  EXPECT_TRUE(IsPrefix(pcm, expected.pcm)) << "PCM before the fault differs from a direct decode";
}

// A stream reads as it plays, so faults counted from its first byte fall in
// Open and then throughout playback. A seekable stream reads these small
// files whole while opening: some faults are counted from the first byte
// (failing Open), the rest spread over what playback of a longer chain of
// them reads after Open.
std::vector<ReadFaultCase> ReadFaultCases() {
  std::vector<ReadFaultCase> cases;
  for (const char* fixture : {"stereo44.ogg", "chained.ogg"}) {
    for (int k = 0; k < 16; ++k) cases.push_back({fixture, false, k, false});
    for (int k = 0; k < 16; k += 4) cases.push_back({fixture, true, k, false});
    for (int k = 0; k < 16; ++k) cases.push_back({fixture, true, k, true});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(
    AtEachSixteenth, ReadFault, ::testing::ValuesIn(ReadFaultCases()),
    [](const ::testing::TestParamInfo<ReadFaultCase>& param_info) {
      const ReadFaultCase& c = param_info.param;
      return StemOf(c.fixture) + (c.seekable ? "_seekable_" : "_stream_") +
             (c.after_open ? "open_plus_" : "") + std::to_string(c.sixteenths) + "of16";
    });

// ---------------------------------------------------------------- one byte per read

struct ByteReadCase {
  const char* fixture;
  bool seekable;
};

void PrintTo(const ByteReadCase& c, std::ostream* os) {
  *os << c.fixture << (c.seekable ? " seekable" : " stream");
}

class OneBytePerRead : public ::testing::TestWithParam<ByteReadCase> {};

TEST_P(OneBytePerRead, DeliversTheSamePcmAsADirectDecode) {
  const ByteReadCase& c = GetParam();
  const DirectDecode& expected = FixtureDecode(c.fixture, c.seekable);
  ASSERT_TRUE(expected.opened);
  HostStreamOptions options;
  options.seekable = c.seekable;
  options.max_read_bytes = 1;
  PluginHarness harness;
  ASSERT_EQ(PlayAndCheckEnd(harness, FixtureBytes(c.fixture), options), 1);
  std::vector<unsigned char> pcm = harness.host.Pcm();
  ASSERT_EQ(pcm.size(), expected.pcm.size());
  EXPECT_TRUE(pcm == expected.pcm) << "PCM differs from a direct decode";
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, OneBytePerRead,
    ::testing::Values(ByteReadCase{"stereo44.ogg", true}, ByteReadCase{"stereo44.ogg", false},
                      ByteReadCase{"chained.ogg", true}, ByteReadCase{"chained.ogg", false},
                      ByteReadCase{"damaged.ogg", true}, ByteReadCase{"damaged.ogg", false},
                      ByteReadCase{"six48.ogg", true}),
    [](const ::testing::TestParamInfo<ByteReadCase>& param_info) {
      return StemOf(param_info.param.fixture) + (param_info.param.seekable ? "_seekable" : "_stream");
    });

// ---------------------------------------------------------------- failing seeks

struct SeekFaultCase {
  const char* name;
  const char* fixture;
  bool fail_before_open;  // else from the moment Open has returned
  int seek_at_block;      // -1: no seek request
  unsigned int seek_to_ms;
};

void PrintTo(const SeekFaultCase& c, std::ostream* os) { *os << c.name; }

class SeekFault : public ::testing::TestWithParam<SeekFaultCase> {};

TEST_P(SeekFault, PlaybackStillEndsOnce) {
  const SeekFaultCase& c = GetParam();
  PluginHarness harness;
  int blocks = 0;
  harness.host.on_write = [&](const OutputBlock&) {
    if (blocks++ == c.seek_at_block) harness.instance.Seek(&harness.instance, c.seek_to_ms);
  };
  if (c.fail_before_open) harness.host.FailSeeks(StreamFault::From(0));
  int opened = harness.Open(FixtureBytes(c.fixture), {}, c.fixture);
  ASSERT_EQ(opened, 1) << "a stream whose seeks fail still plays";
  if (!c.fail_before_open) harness.host.FailSeeks(StreamFault::From(0));
  ASSERT_TRUE(harness.WaitForEnd());
  EXPECT_EQ(harness.Close(), 0);
  EXPECT_EQ(harness.host.CountOf(HostCallKind::kOutputClose), 1);
  EXPECT_EQ(harness.host.Calls().back().kind, HostCallKind::kOutputClose);
  if (c.seek_at_block < 0) {
    // Playing straight through needs no seek: every sample arrives, as from
    // a stream when the host could not seek from the start.
    const DirectDecode& expected = FixtureDecode(c.fixture, !c.fail_before_open);
    EXPECT_TRUE(harness.host.Pcm() == expected.pcm) << "PCM differs from a direct decode";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SeekFault,
    ::testing::Values(
        SeekFaultCase{"from_the_start", "stereo44.ogg", true, -1, 0},
        SeekFaultCase{"from_the_start_chained", "chained.ogg", true, -1, 0},
        SeekFaultCase{"after_open_no_request", "stereo44.ogg", false, -1, 0},
        SeekFaultCase{"after_open_no_request_chained", "chained.ogg", false, -1, 0},
        SeekFaultCase{"after_open_seek_forward", "stereo44.ogg", false, 2, 2000},
        SeekFaultCase{"after_open_seek_back", "stereo44.ogg", false, 10, 0},
        SeekFaultCase{"after_open_seek_into_second_link", "chained.ogg", false, 2, 2500},
        SeekFaultCase{"from_the_start_with_request", "chained.ogg", true, 2, 1000}),
    [](const ::testing::TestParamInfo<SeekFaultCase>& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------- streams that end early

struct CutCase {
  size_t page;     // the cut lies at this page's start...
  bool one_short;  // ...or one byte before it
  bool seekable;
};

void PrintTo(const CutCase& c, std::ostream* os) {
  *os << (c.one_short ? "one byte before page " : "at page ") << c.page
      << (c.seekable ? ", seekable" : ", stream");
}

class StreamEndsEarly : public ::testing::TestWithParam<CutCase> {};

// A small chained file: twelve pages, the second link starting at page 8.
const char kCutFixture[] = "chained.ogg";

TEST_P(StreamEndsEarly, PlaysWhatADirectDecodeOfTheSameBytesPlays) {
  const CutCase& c = GetParam();
  std::vector<unsigned char> bytes = FixtureBytes(kCutFixture);
  std::vector<OggPage> pages = OggPages(bytes);
  ASSERT_EQ(pages.size(), 12u);
  ASSERT_LT(c.page, pages.size());
  size_t cut = pages[c.page].offset - (c.one_short ? 1 : 0);
  bytes.resize(cut);
  DirectDecode expected = DecodeDirectly(bytes, c.seekable);

  HostStreamOptions options;
  options.seekable = c.seekable;
  PluginHarness harness;
  int opened = PlayAndCheckEnd(harness, bytes, options);
  EXPECT_EQ(opened == 1, expected.opened) << "Open disagrees with the library over " << cut << " bytes";
  if (opened != 1) return;
  std::vector<unsigned char> pcm = harness.host.Pcm();
  EXPECT_EQ(pcm.size(), expected.pcm.size());
  EXPECT_TRUE(pcm == expected.pcm) << "PCM differs from a direct decode";
}

std::vector<CutCase> CutCases() {
  std::vector<CutCase> cases;
  for (size_t page = 1; page < 12; ++page) {
    for (bool one_short : {false, true}) {
      for (bool seekable : {true, false}) cases.push_back({page, one_short, seekable});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(
    AtEachPage, StreamEndsEarly, ::testing::ValuesIn(CutCases()),
    [](const ::testing::TestParamInfo<CutCase>& param_info) {
      return std::string(param_info.param.one_short ? "before_page" : "at_page") +
             std::to_string(param_info.param.page) + (param_info.param.seekable ? "_seekable" : "_stream");
    });

// ---------------------------------------------------------------- short reads at random

struct ShortReadCase {
  const char* fixture;
  bool seekable;
  bool longer;  // a chain of copies longer than the adaptor's buffer
  uint64_t seed;
};

void PrintTo(const ShortReadCase& c, std::ostream* os) {
  *os << c.fixture << (c.longer ? " chain of copies" : "") << (c.seekable ? " seekable" : " stream")
      << ", seed " << c.seed;
}

class ShortReadsAtRandom : public ::testing::TestWithParam<ShortReadCase> {};

// Every read delivers from one byte to what was asked: the library and the
// adaptor's blocks both have to piece the stream together. With a seek,
// the blocks after it are those of a host that always delivers in full.
TEST_P(ShortReadsAtRandom, DeliverWhatAFullReadingHostDelivers) {
  const ShortReadCase& c = GetParam();
  std::vector<unsigned char> bytes = c.longer ? LongerStream(c.fixture) : FixtureBytes(c.fixture);
  const DirectDecode& expected = c.longer ? LongerStreamDecode(c.fixture) : FixtureDecode(c.fixture, c.seekable);
  ASSERT_TRUE(expected.opened);
  HostStreamOptions options;
  options.seekable = c.seekable;
  options.short_read_seed = c.seed;
  {
    PluginHarness harness;
    ASSERT_EQ(PlayAndCheckEnd(harness, bytes, options), 1);
    EXPECT_TRUE(harness.host.Pcm() == expected.pcm) << "PCM differs from a direct decode";
  }
  if (!c.seekable) return;
  auto play_with_seek = [&](HostStreamOptions o) {
    PluginHarness harness;
    int blocks = 0;
    harness.host.on_write = [&](const OutputBlock&) {
      if (++blocks == 3) harness.instance.Seek(&harness.instance, 1700);
    };
    EXPECT_EQ(PlayAndCheckEnd(harness, bytes, o), 1);
    return std::make_pair(harness.Writes(), harness.host.Pcm());
  };
  auto shorted = play_with_seek(options);
  auto full = play_with_seek({});
  ASSERT_EQ(shorted.first.size(), full.first.size());
  for (size_t i = 0; i < full.first.size(); ++i) {
    EXPECT_EQ(shorted.first[i].position_ms, full.first[i].position_ms) << "position of block " << i;
  }
  EXPECT_TRUE(shorted.second == full.second) << "PCM after the seek differs";
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ShortReadsAtRandom,
    ::testing::Values(ShortReadCase{"stereo44.ogg", true, false, 1}, ShortReadCase{"stereo44.ogg", false, false, 2},
                      ShortReadCase{"chained.ogg", true, false, 3}, ShortReadCase{"chained.ogg", false, false, 4},
                      ShortReadCase{"damaged.ogg", true, false, 5}, ShortReadCase{"six48.ogg", true, false, 6},
                      ShortReadCase{"chained.ogg", true, true, 7}),
    [](const ::testing::TestParamInfo<ShortReadCase>& param_info) {
      const ShortReadCase& c = param_info.param;
      return StemOf(c.fixture) + (c.longer ? "_chain_of_copies" : "") + (c.seekable ? "_seekable" : "_stream");
    });

// ---------------------------------------------------------------- a seek failing in a refill

// The host refuses one seek: the one the adaptor makes to fetch a block for
// the library's seek across a long chain. Playback still ends once, the
// blocks before it are the direct decode's, and a later seek, with the host
// sound again, lands exactly where it lands on a host that never failed.
// Three buffers long: Open reads a chain of short links in order, and
// leaves its last blocks in the buffer, where the seek's target must not be.
TEST(SeekFailsOnceInARefill, ALaterSeekStillLandsExactly) {
  const size_t one = FixtureBytes("stereo44.ogg").size();
  const std::vector<unsigned char> bytes =
      ChainOfCopies("stereo44.ogg", static_cast<int>(kAdaptorBufferBytes * 3 / one) + 1);
  const DirectDecode expected = DecodeDirectly(bytes, true);
  ASSERT_TRUE(expected.opened);
  const unsigned int far_ms = static_cast<unsigned int>(expected.total_seconds * 1000 * 0.6);
  const unsigned int later_ms = static_cast<unsigned int>(expected.total_seconds * 1000 * 0.3);
  struct Outcome {
    std::vector<HostCall> writes;
    std::vector<unsigned char> pcm;
    int64_t seeks_at_first_request = 0;
    int64_t seeks_after_it = 0;
  };
  auto play = [&](bool fail) {
    Outcome out;
    PluginHarness harness;
    int blocks = 0;
    harness.host.on_write = [&](const OutputBlock&) {
      ++blocks;
      if (blocks == 3) {
        out.seeks_at_first_request = harness.host.SeekCalls();
        if (fail) harness.host.FailSeeks(StreamFault::At(out.seeks_at_first_request));
        harness.instance.Seek(&harness.instance, far_ms);
      } else if (blocks == 4) {
        out.seeks_after_it = harness.host.SeekCalls();
      } else if (blocks == 8) {
        harness.instance.Seek(&harness.instance, later_ms);
      }
    };
    EXPECT_EQ(PlayAndCheckEnd(harness, bytes, {}), 1);
    out.writes = harness.Writes();
    out.pcm = harness.host.Pcm();
    return out;
  };
  Outcome failed = play(true);
  Outcome sound = play(false);
  EXPECT_GT(failed.seeks_after_it, failed.seeks_at_first_request) << "the seek needed the host";
  ASSERT_GE(failed.writes.size(), 9u) << "playback went on after the failed seek";
  ASSERT_GE(sound.writes.size(), 9u);
  // The first three blocks, before any seek.
  size_t head = 0;
  for (int i = 0; i < 3; ++i) head += static_cast<size_t>(failed.writes[i].byte_count);
  ASSERT_GE(failed.pcm.size(), head);
  EXPECT_TRUE(std::equal(failed.pcm.begin(), failed.pcm.begin() + static_cast<ptrdiff_t>(head), expected.pcm.begin()));
  // From the block after the later seek on, both runs deliver the same.
  size_t from_failed = 0, from_sound = 0;
  for (int i = 0; i < 8; ++i) {
    from_failed += static_cast<size_t>(failed.writes[i].byte_count);
    from_sound += static_cast<size_t>(sound.writes[i].byte_count);
  }
  ASSERT_EQ(failed.writes.size() - 8, sound.writes.size() - 8);
  for (size_t i = 8; i < sound.writes.size(); ++i) {
    EXPECT_EQ(failed.writes[i].position_ms, sound.writes[i].position_ms) << "position of block " << i;
  }
  EXPECT_GE(sound.writes[8].position_ms, static_cast<int>(later_ms));
  EXPECT_TRUE(std::equal(failed.pcm.begin() + static_cast<ptrdiff_t>(from_failed), failed.pcm.end(),
                         sound.pcm.begin() + static_cast<ptrdiff_t>(from_sound), sound.pcm.end()))
      << "after the later seek the PCM differs from a sound host's";
}

}  // namespace
