// The stream adaptor against libvorbisfile's callback contract, over the
// host services (compiled in directly: the adaptor is not exported).
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include "host/host_services.h"
#include "playback/id3v2_tag.h"
#include "playback/playback_state.h"
#include "tests/support/generated_streams.h"
#include "tests/support/test_support.h"

namespace {

// The same seed gives the same bytes, so a failure can be repeated. Each byte is the top one of
// the generator's state, because the low bits of such a generator repeat after short periods.
std::vector<unsigned char> NoiseBytes(size_t count, uint32_t seed) {
  std::vector<unsigned char> bytes(count);
  for (unsigned char& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<unsigned char>(seed >> 24);
  }
  return bytes;
}

// One instance with its playback state, bound to a host of its own.
class Adaptor {
 public:
  // Recording is switched on before the first stream call, so that tests can use call counts as
  // indexes into StreamCalls(). A constructor cannot return a failure, hence the abort when there
  // is no state for later calls to work on.
  explicit Adaptor(std::vector<unsigned char> bytes, bool seekable = true, uint64_t short_reads = 0) {
    host.keep_stream_calls = true;
    host.SetStream(std::move(bytes), {.seekable = seekable, .short_read_seed = short_reads});
    host.Bind(&instance_);
    if (!CreatePlaybackState(&instance_)) {
      ADD_FAILURE() << "no memory for the playback state";
      abort();
    }
  }
  // The adaptor lives inside the playback state, so it has to be ended while that state still
  // exists.
  ~Adaptor() {
    EndStreamAdaptor(&instance_);
    DestroyPlaybackState(&instance_);
  }
  Adaptor(const Adaptor&) = delete;
  Adaptor& operator=(const Adaptor&) = delete;

  bool Begin() { return BeginStreamAdaptor(&instance_); }
  // With an item size of 1 the returned item count is a byte count. The cast to long lets the
  // tests see a failed read as -1.
  long Read(void* dest, size_t count) { return static_cast<long>(AdaptorRead(dest, 1, count, &instance_)); }
  int Seek(ogg_int64_t offset, int origin) { return AdaptorSeek(&instance_, offset, origin); }
  long Tell() { return AdaptorTell(&instance_); }
  // Everything from here to the end, as the library reads it.
  std::vector<unsigned char> ReadToEnd() {
    std::vector<unsigned char> out;
    unsigned char chunk[2048];
    for (;;) {
      long got = Read(chunk, sizeof chunk);
      // A failed read also ends the loop: it is recorded as a test failure and the bytes gathered
      // so far are returned.
      if (got <= 0) {
        EXPECT_EQ(got, 0) << "a read failed";
        return out;
      }
      out.insert(out.end(), chunk, chunk + got);
    }
  }
  // Seeks and reads the host has received so far. An unchanged count across an operation shows
  // that the adaptor answered it by itself.
  size_t Calls() { return host.StreamCalls().size(); }
  PluginInstance* instance() { return &instance_; }
  const StreamAdaptor& state() { return StateOf(&instance_)->adaptor; }

  HostServices host;

 private:
  PluginInstance instance_{};
};

// The size is the 10-byte header plus four groups of seven bits, high group first: size bytes 0,
// 0, 2, 1 give 2 * 128 + 1 = 257, so 267 in all. Flag 0x10 adds ten more, while 0xEF, every other
// flag bit, adds nothing. A result of 0 means the bytes are no tag, which cannot be confused with
// an empty tag's 10.
TEST(Id3v2Header, GivesTheTagSizeOrNoTag) {
  struct Case {
    const char* name;
    unsigned char header[10];
    int64_t bytes;
  } cases[] = {
      {"empty tag", {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0}, 10},
      {"seven bits a byte", {'I', 'D', '3', 3, 0, 0, 0, 0, 2, 1}, 10 + 257},
      {"largest size", {'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}, 10 + (1 << 28) - 1},
      {"footer adds 10", {'I', 'D', '3', 4, 0, 0x10, 0, 0, 1, 0}, 10 + 128 + 10},
      {"other flags add nothing", {'I', 'D', '3', 4, 0, 0xEF, 0, 0, 1, 0}, 10 + 128},
      {"high bit in the first size byte", {'I', 'D', '3', 4, 0, 0, 0x80, 0, 0, 0}, 0},
      {"high bit in the last size byte", {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0x80}, 0},
      {"major version 0xFF", {'I', 'D', '3', 0xFF, 0, 0, 0, 0, 0, 0}, 0},
      {"minor version 0xFF", {'I', 'D', '3', 4, 0xFF, 0, 0, 0, 0, 0}, 0},
      {"lower case", {'i', 'd', '3', 4, 0, 0, 0, 0, 0, 0}, 0},
      {"an Ogg page", {'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Id3v2TagBytes(c.header), c.bytes) << c.name;
}

TEST(StreamAdaptor, OpensWithOneSeekTestAndOneBlockRead) {
  std::vector<unsigned char> bytes = NoiseBytes(300000, 1);
  Adaptor adaptor(bytes);
  ASSERT_TRUE(adaptor.Begin());
  std::vector<StreamCall> calls = adaptor.host.StreamCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, StreamCallKind::kSeek);
  EXPECT_EQ(calls[0].offset, 0);
  EXPECT_EQ(calls[0].origin, 1) << "the seek test is StreamSeek(0, 1)";
  EXPECT_EQ(calls[1].kind, StreamCallKind::kRead);
  EXPECT_EQ(calls[1].wanted, kAdaptorBlockBytes);

  // The library's own seek test, its tell and its first reads cost nothing.
  EXPECT_EQ(adaptor.Seek(0, 1), 0);
  EXPECT_EQ(adaptor.Tell(), 0);
  unsigned char chunk[2048];
  // Six chunks are 12288 bytes. The call count checked after the loop holds only while
  // kAdaptorBlockBytes is at least that large.
  for (size_t at = 0; at < 6 * sizeof chunk; at += sizeof chunk) {
    ASSERT_EQ(adaptor.Read(chunk, sizeof chunk), 2048);
    EXPECT_EQ(memcmp(chunk, bytes.data() + at, sizeof chunk), 0);
  }
  EXPECT_EQ(adaptor.Calls(), 2u);
}

TEST(StreamAdaptor, SeeksFromTheStartOrHereAndTellsAskNothingOfTheHost) {
  std::vector<unsigned char> bytes = NoiseBytes(300000, 2);
  Adaptor adaptor(bytes);
  ASSERT_TRUE(adaptor.Begin());
  size_t before = adaptor.Calls();
  EXPECT_EQ(adaptor.Seek(100, 0), 100);
  EXPECT_EQ(adaptor.Seek(-50, 1), 50);
  EXPECT_EQ(adaptor.Tell(), 50);
  EXPECT_EQ(adaptor.Seek(250000, 0), 250000) << "outside the blocks too: the host is asked at the read";
  EXPECT_EQ(adaptor.Tell(), 250000);
  EXPECT_EQ(adaptor.Seek(-1, 0), -1) << "before the start";
  // From 250000 this would land on -1, one byte before the start.
  EXPECT_EQ(adaptor.Seek(-250001, 1), -1);
  EXPECT_EQ(adaptor.Tell(), 250000) << "a refused seek moves nothing";
  // The host takes int offsets. Cut to 32 bits, (1 << 32) + 100 would turn into 100, a valid
  // position, so such offsets have to be refused before any host call, from the end as well as
  // from the start.
  for (ogg_int64_t offset : {ogg_int64_t{INT_MAX} + 1, ogg_int64_t{INT_MIN} - 1, (ogg_int64_t{1} << 32) + 100}) {
    EXPECT_EQ(adaptor.Seek(offset, 0), -1) << "a cut offset would land elsewhere";
    EXPECT_EQ(adaptor.Seek(offset, 2), -1);
  }
  EXPECT_EQ(adaptor.Calls(), before);

  unsigned char chunk[16];
  ASSERT_EQ(adaptor.Read(chunk, sizeof chunk), 16);
  EXPECT_EQ(memcmp(chunk, bytes.data() + 250000, sizeof chunk), 0);
  ASSERT_EQ(adaptor.Calls(), before + 2) << "one seek and one read";
  EXPECT_EQ(adaptor.host.StreamCalls()[before].offset, 250000);
  EXPECT_EQ(adaptor.host.StreamCalls()[before].origin, 0);
  // Back into the first block: no host call.
  EXPECT_EQ(adaptor.Seek(1000, 0), 1000);
  ASSERT_EQ(adaptor.Read(chunk, sizeof chunk), 16);
  EXPECT_EQ(memcmp(chunk, bytes.data() + 1000, sizeof chunk), 0);
  EXPECT_EQ(adaptor.Calls(), before + 2);
}

TEST(StreamAdaptor, OnlyTheHostKnowsTheEndAndItsPositionIsTaken) {
  std::vector<unsigned char> bytes = NoiseBytes(300000, 3);
  Adaptor adaptor(bytes);
  ASSERT_TRUE(adaptor.Begin());
  size_t before = adaptor.Calls();
  // The adaptor does not know the stream's length, so a seek from the end is passed on at once,
  // and the position the host reports, 299992 here, becomes the adaptor's own.
  EXPECT_EQ(adaptor.Seek(-8, 2), 300000 - 8);
  ASSERT_EQ(adaptor.Calls(), before + 1) << "no StreamSeek(0, 1) after the seek";
  EXPECT_EQ(adaptor.host.StreamCalls()[before].offset, -8);
  EXPECT_EQ(adaptor.host.StreamCalls()[before].origin, 2);
  EXPECT_EQ(adaptor.Tell(), 300000 - 8);
  unsigned char chunk[64];
  EXPECT_EQ(adaptor.Read(chunk, sizeof chunk), 8) << "the short read at the end";
  EXPECT_EQ(memcmp(chunk, bytes.data() + 300000 - 8, 8), 0);
  EXPECT_EQ(adaptor.Calls(), before + 2) << "the host stood there already";
  EXPECT_EQ(adaptor.Read(chunk, sizeof chunk), 0);

  // Origins the host may know pass unchanged; the host's refusal is -1.
  before = adaptor.Calls();
  EXPECT_EQ(adaptor.Seek(7, 9), -1);
  ASSERT_EQ(adaptor.Calls(), before + 1);
  EXPECT_EQ(adaptor.host.StreamCalls()[before].offset, 7);
  EXPECT_EQ(adaptor.host.StreamCalls()[before].origin, 9);
  EXPECT_EQ(adaptor.Seek(8, 2), -1) << "past the end";
}

TEST(StreamAdaptor, ReadErrorsAndTheEndReachTheLibrary) {
  std::vector<unsigned char> bytes = NoiseBytes(100000, 4);
  Adaptor adaptor(bytes);
  // Fault numbers count from 0. Read 0 is the block Begin fetches, so the fault meets the first
  // fetch after it.
  adaptor.host.FailReads(StreamFault::At(1));  // the second block
  ASSERT_TRUE(adaptor.Begin());
  unsigned char chunk[4096];
  // Starting 100 bytes before the block's edge splits the outcome in two: the first read returns
  // the 100 bytes held without touching the host, and the failure shows only in the next read,
  // which has nothing to deliver.
  ASSERT_EQ(adaptor.Seek(kAdaptorBlockBytes - 100, 0), kAdaptorBlockBytes - 100);
  EXPECT_EQ(adaptor.Read(chunk, sizeof chunk), 100) << "what the block holds";
  EXPECT_EQ(adaptor.Read(chunk, sizeof chunk), -1) << "the host's read failed";
  // The failed read leaves the position on the block's edge, so the retry starts at the same byte.
  EXPECT_EQ(adaptor.Tell(), kAdaptorBlockBytes);
  // The failed read left nothing behind: asked again, the host delivers.
  ASSERT_EQ(adaptor.Read(chunk, sizeof chunk), 4096);
  EXPECT_EQ(memcmp(chunk, bytes.data() + kAdaptorBlockBytes, sizeof chunk), 0);
  EXPECT_EQ(adaptor.ReadToEnd().size(), bytes.size() - kAdaptorBlockBytes - 4096);
}

TEST(StreamAdaptor, AStreamThatCannotSeekIsReadAsTheLibraryAsks) {
  std::vector<unsigned char> bytes = NoiseBytes(100000, 5);
  Adaptor adaptor(bytes, false);
  ASSERT_TRUE(adaptor.Begin());
  // The seek test, then the ten bytes a tag's header would take.
  ASSERT_EQ(adaptor.Calls(), 2u);
  EXPECT_EQ(adaptor.host.StreamCalls()[1].wanted, kId3v2HeaderBytes);
  size_t before = adaptor.Calls();
  EXPECT_EQ(adaptor.Seek(0, 1), -1);
  EXPECT_EQ(adaptor.Tell(), -1);
  EXPECT_EQ(adaptor.Calls(), before) << "the answer is known since the seek test";
  unsigned char chunk[2048];
  // A forward-only host cannot take the ten probed bytes back, so the adaptor holds them and hands
  // them out first. It returns them as a short read rather than asking the host to fill up the
  // rest of the 2048.
  ASSERT_EQ(adaptor.Read(chunk, sizeof chunk), kId3v2HeaderBytes) << "the probed bytes first";
  EXPECT_EQ(memcmp(chunk, bytes.data(), kId3v2HeaderBytes), 0);
  ASSERT_EQ(adaptor.Read(chunk, sizeof chunk), 2048);
  EXPECT_EQ(memcmp(chunk, bytes.data() + kId3v2HeaderBytes, sizeof chunk), 0);
  ASSERT_EQ(adaptor.Calls(), before + 1);
  EXPECT_EQ(adaptor.host.StreamCalls()[before].wanted, 2048) << "the library's own read size";
}

// Random reads and seeks against the stream itself, through short reads
// and a host seek that fails once while a block is being fetched: every
// byte delivered is the stream's byte at the adaptor's position, -1 comes
// only from the call the host failed, and the adaptor carries on after it.
TEST(StreamAdaptor, RandomReadsAndSeeksDeliverTheStreamsBytes) {
  // Half as large again as the adaptor's buffer, so the stream cannot be held whole and blocks
  // have to be dropped and fetched again.
  std::vector<unsigned char> bytes = NoiseBytes(kAdaptorBufferBytes * 3 / 2 + 12345, 6);
  const int64_t size = static_cast<int64_t>(bytes.size());
  // Seed 0 leaves the host's reads whole; the others cut them short.
  for (uint64_t seed : {0ull, 11ull, 12ull, 13ull}) {
    SCOPED_TRACE("short reads seed " + std::to_string(seed));
    Adaptor adaptor(bytes, true, seed);
    ASSERT_TRUE(adaptor.Begin());
    HostServices& host = adaptor.host;
    // Faults are placed relative to the calls already made, so that those of Begin do not shift
    // them.
    const int64_t fail_seek_call = host.SeekCalls() + 5;
    const int64_t fail_read_call = host.ReadCalls() + 40;
    host.FailSeeks(StreamFault::At(fail_seek_call));
    host.FailReads(StreamFault::At(fail_read_call));
    // Where the library should stand. It moves only when an operation succeeds, and is compared
    // with Tell after each step.
    int64_t model = 0;
    uint32_t r = static_cast<uint32_t>(seed) + 99;
    // Returns a number from 0 to below - 1, so below must not be 0. The shift drops the
    // generator's weak low bits.
    auto next = [&r](uint32_t below) {
      r = r * 1664525u + 1013904223u;
      return (r >> 8) % below;
    };
    int failures = 0;
    std::vector<unsigned char> chunk(9000);
    for (int step = 0; step < 3000; ++step) {
      uint32_t what = next(10);
      // Of ten equally likely values, 0 and 1 seek from the start, 2 seeks back from here, 3 seeks
      // from the end, and 4 to 9 read.
      if (what < 2) {
        int64_t target = next(static_cast<uint32_t>(size));
        // Seeks from the start or from here never reach the host, so the planned seek fault cannot
        // show in them and success is demanded outright.
        ASSERT_EQ(adaptor.Seek(target, 0), target);
        model = target;
      } else if (what < 3) {
        // The bound model + 1 allows a step back of 0 to model bytes, so the target never falls
        // before the start, and the bound is 1 when model is 0.
        int64_t back = -static_cast<int64_t>(next(static_cast<uint32_t>(model + 1)));
        ASSERT_EQ(adaptor.Seek(back, 1), model + back);
        model += back;
      } else if (what < 4) {
        int64_t back = next(100000);
        int64_t seek_calls = host.SeekCalls();
        int result = adaptor.Seek(-back, 2);
        // The fault fell inside this operation if its number lies in the range of calls just made.
        // With 7 seeks before and 8 after, call number 7 was made here.
        if (fail_seek_call >= seek_calls && fail_seek_call < host.SeekCalls()) {
          ASSERT_EQ(result, -1);
          ++failures;
        } else {
          ASSERT_EQ(result, size - back);
          model = size - back;
        }
      } else {
        // At least one byte is asked for, so that a result of 0 can only mean the end of the
        // stream.
        size_t wanted = 1 + next(static_cast<uint32_t>(chunk.size()));
        int64_t seek_calls = host.SeekCalls(), read_calls = host.ReadCalls();
        long got = adaptor.Read(chunk.data(), wanted);
        // A read may need both a host seek and a host read to fetch a block, so either fault can
        // surface here.
        bool host_failed = (fail_seek_call >= seek_calls && fail_seek_call < host.SeekCalls()) ||
                           (fail_read_call >= read_calls && fail_read_call < host.ReadCalls());
        if (got < 0) {
          ASSERT_TRUE(host_failed) << "a read failed at step " << step;
          ++failures;
          // Where the library stood is unchanged; it may read there again.
          ASSERT_EQ(adaptor.Tell(), model);
          continue;
        }
        // A positive count must not hide a host failure, so a read that has bytes to deliver may
        // not also run into a failing fetch and keep quiet about it.
        ASSERT_FALSE(host_failed) << "a host failure was not reported at step " << step;
        ASSERT_LE(static_cast<size_t>(got), wanted);
        // Holds in both directions: short host reads must not look like the end, and at the end
        // nothing more may come.
        ASSERT_EQ(got == 0, model == size) << "the end came early, or late, at step " << step;
        ASSERT_TRUE(std::equal(chunk.begin(), chunk.begin() + got, bytes.begin() + model))
            << "wrong bytes at " << model << ", step " << step;
        model += got;
        // Every stream call is recorded, so the counts say where this read's
        // calls begin; most reads make none.
        int64_t host_calls = seek_calls + read_calls;
        if (host.SeekCalls() + host.ReadCalls() > host_calls) {
          std::vector<StreamCall> calls = host.StreamCalls();
          for (size_t i = static_cast<size_t>(host_calls); i < calls.size(); ++i) {
            EXPECT_FALSE(calls[i].kind == StreamCallKind::kSeek && calls[i].offset == 0 && calls[i].origin == 1)
                << "the host was asked for a position the adaptor knows";
          }
        }
      }
      ASSERT_EQ(adaptor.Tell(), model);
    }
    // Exactly 2 also proves that both faults were reached within the 3000 steps; a run that never
    // met them would fail here.
    EXPECT_EQ(failures, 2) << "the failing seek and the failing read each reached the library once";
  }
}

// What the library gets from the adaptor over a stream that starts with
// ID3v2 tags: the stream after them when they parse and fit, else all.
TEST(StreamAdaptor, StepsOverId3v2TagsAtTheStart) {
  // Each prefix is followed by the same noise, so the expected stream is simply the joined bytes
  // with the stepped-over part cut off.
  std::vector<unsigned char> ogg = NoiseBytes(50000, 7);
  // Any first byte other than 'I' keeps the noise from passing for one more tag.
  ogg[0] = 'O';  // what follows the tags does not matter to the adaptor
  // The high bit in 0x81 makes the size invalid, so the header is ordinary data and nothing is
  // stepped over.
  const unsigned char bad_size[4] = {0, 0x81, 0, 0};
  // 0x7F << 14 is 2080768 bytes, far beyond the roughly 50000 that follow.
  const unsigned char past_end[4] = {0, 0x7F, 0, 0};  // 2 MiB
  // The largest size_t, which no prefix can have as its length, so it cannot be mistaken for a
  // real count such as 0 or 3000.
  constexpr size_t kAll = ~size_t{0};
  // Id3v2Tag takes the whole tag's length, header included: 10 gives a bare header, and 3000 is
  // exactly what is stepped over in the last case. There the second header fails the check and
  // stays in the stream as data, without undoing the first step.
  struct Case {
    const char* name;
    std::vector<unsigned char> prefix;
    size_t stepped_over;  // bytes of the prefix; kAll: all of it
  } cases[] = {
      {"no tag", {}, kAll},
      {"70 KiB tag", Id3v2Tag(70 * 1024), kAll},
      {"300 KiB tag", Id3v2Tag(300 * 1024), kAll},
      {"1 MiB tag", Id3v2Tag(1024 * 1024), kAll},
      {"two 40 KiB tags", Joined({Id3v2Tag(40 * 1024), Id3v2Tag(40 * 1024)}), kAll},
      {"tag with a footer", Id3v2Tag(5000, true), kAll},
      {"header only", Id3v2Tag(10), kAll},
      {"a size byte with its high bit set", Id3v2Header(bad_size), 0},
      {"a size past the end", Id3v2Header(past_end), 0},
      {"a good tag, then a size past the end", Joined({Id3v2Tag(3000), Id3v2Header(past_end)}), 3000},
  };
  for (const Case& c : cases) {
    for (bool seekable : {true, false}) {
      // Each prefix runs in four ways, because a seekable host can be sent past a tag while a
      // forward-only one has to be read through it, and short reads may split a header.
      for (uint64_t short_reads : {0ull, 5ull}) {
        SCOPED_TRACE(std::string(c.name) + (seekable ? ", seekable" : ", stream") +
                     (short_reads ? ", short reads" : ""));
        std::vector<unsigned char> stream = Joined({c.prefix, ogg});
        size_t stepped = c.stepped_over == kAll ? c.prefix.size() : c.stepped_over;
        std::vector<unsigned char> expected(stream.begin() + static_cast<ptrdiff_t>(stepped), stream.end());
        Adaptor adaptor(stream, seekable, short_reads);
        ASSERT_TRUE(adaptor.Begin());
        if (seekable) {
          // Positions are counted from the first byte after the tags, so the library sees 0 there
          // and never learns of the prefix. The last seek returns to 0, since ReadToEnd starts
          // wherever the adaptor stands.
          EXPECT_EQ(adaptor.Seek(0, 1), 0);
          EXPECT_EQ(adaptor.Tell(), 0);
          EXPECT_EQ(adaptor.Seek(0, 2), static_cast<int>(expected.size())) << "the end, counted from the Ogg data";
          EXPECT_EQ(adaptor.Seek(0, 0), 0);
        }
        // Forward only, the cases with a size past the end get all their bytes back only because
        // the look fits the buffer: the longest such stream is 3000 + 10 + 50000 = 53010 bytes.
        std::vector<unsigned char> got = adaptor.ReadToEnd();
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected);
      }
    }
  }
}

// A stream that cannot seek and ends inside what its header declares: what
// the look read is handed over; past the buffer, the stream is used up.
TEST(StreamAdaptor, AStreamEndingInsideADeclaredTag) {
  const unsigned char two_mib[4] = {0, 0x7F, 0, 0};
  // Both lengths have to stay below the declared 2080768 bytes, or the stream would no longer end
  // inside the tag. The first stream, 20010 bytes with its header, fits the buffer; the second
  // exceeds it by construction.
  for (size_t after : {size_t{20000}, size_t{kAdaptorBufferBytes} * 2}) {
    SCOPED_TRACE(after);
    std::vector<unsigned char> stream = Joined({Id3v2Header(two_mib), NoiseBytes(after, 8)});
    Adaptor adaptor(stream, false);
    ASSERT_TRUE(adaptor.Begin());
    std::vector<unsigned char> got = adaptor.ReadToEnd();
    // While everything read still fits the buffer, it can be handed over from the first header
    // byte on. Beyond that the early bytes are gone and a forward-only host cannot supply them
    // again, so the library sees an empty stream.
    if (stream.size() <= static_cast<size_t>(kAdaptorBufferBytes)) {
      EXPECT_TRUE(got == stream);
    } else {
      EXPECT_TRUE(got.empty());
    }
  }
}

// What ov_clear's call of the close callback saw.
struct CloseCall {
  // The result starts at -1, so a callback that never ran cannot pass for one that returned 0.
  int count = 0;
  void* source = nullptr;
  int result = -1;
} g_close;

// ov_clear does not pass on what the close callback returned, so this wrapper records it. The
// record is global because a callback receives nothing but its source pointer.
int RecordedClose(void* source) {
  ++g_close.count;
  g_close.source = source;
  g_close.result = AdaptorClose(source);
  return g_close.result;
}

// ov_clear hands the instance to the close callback, which must leave the
// adaptor as it stands (Close frees the buffer itself, after ov_clear) and ask
// nothing of the host, which owns the stream and may still read it.
TEST(StreamAdaptor, CloseDoesNothing) {
  // Real Ogg Vorbis data, unlike the noise used elsewhere, because ov_open_callbacks has to accept
  // it before ov_clear will call the callback.
  std::vector<unsigned char> bytes = FixtureBytes("stereo44.ogg");
  for (bool seekable : {true, false}) {
    SCOPED_TRACE(seekable ? "seekable" : "stream");
    Adaptor adaptor(bytes, seekable);
    ASSERT_TRUE(adaptor.Begin());
    OggVorbis_File decoder;
    const ov_callbacks callbacks = {AdaptorRead, AdaptorSeek, RecordedClose, AdaptorTell};
    ASSERT_EQ(ov_open_callbacks(adaptor.instance(), &decoder, nullptr, 0, callbacks), 0);
    // Taken after opening, which moves the adaptor itself, and just before ov_clear. Comparing raw
    // bytes catches a change to any field without naming the fields.
    unsigned char before[sizeof(StreamAdaptor)];
    memcpy(before, &adaptor.state(), sizeof before);
    size_t calls = adaptor.Calls();
    // Reset for each round, or the second would count 2 closes.
    g_close = CloseCall{};
    EXPECT_EQ(ov_clear(&decoder), 0);
    EXPECT_EQ(g_close.count, 1);
    EXPECT_EQ(g_close.source, adaptor.instance());
    EXPECT_EQ(g_close.result, 0);
    EXPECT_EQ(adaptor.Calls(), calls) << "the host owns the stream";
    EXPECT_EQ(memcmp(before, &adaptor.state(), sizeof before), 0) << "the close callback changed the adaptor";
    // Only a seekable stream can be read again from the start; the forward-only one has been
    // partly used up by opening the decoder.
    if (seekable) {
      ASSERT_EQ(adaptor.Seek(0, 0), 0);
      EXPECT_TRUE(adaptor.ReadToEnd() == bytes) << "the stream reads as before";
    }
  }
}

}  // namespace
