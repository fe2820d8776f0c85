// The host services' checking mode, which the fuzz target relies on: every
// broken promise of the plug-in to its host ends the program with what
// broke, and a sound playback passes; and the record and the failures of
// their stream services, which the adaptor's tests rely on. (Native only:
// death tests.)
#include <string.h>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "host/host_services.h"

namespace {

// A row is one way to break the rules. calls gets an instance already bound to a new checking
// host, so it holds just the lead-up and the offending call, and must not get past that call. The
// test puts "host: " in front of message before matching.
struct BrokenPromise {
  const char* name;
  // A plain function pointer, so the lambdas in the table can't capture anything; whatever a row
  // needs has to be written inside it.
  void (*calls)(PluginInstance& p);
  const char* message;  // what the host prints, as a regular expression
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BrokenPromise. Without it a failing row would be printed as raw bytes.
void PrintTo(const BrokenPromise& c, std::ostream* os) { *os << c.name; }

// All blocks share one zero-filled buffer, as only sizes matter here. It is larger than the
// oversized row's 32772 bytes; byte_count isn't checked against it, so keep callers within 65536.
OutputBlock Block(int byte_count) {
  static unsigned char pcm[65536];
  OutputBlock block{};
  block.pcm = pcm;
  block.byte_count = byte_count;
  return block;
}

int Open(PluginInstance& p, int channels = 2) { return p.OutputOpen(44100, channels, 0); }

void Write(PluginInstance& p, int handle, int byte_count) {
  OutputBlock block = Block(byte_count);
  p.OutputWrite(handle, &block);
}

// Each row should break a single rule, so that the expected message is the one that appears. With
// the default two channels a 16-bit frame is 4 bytes: 6 bytes is one and a half frames, while
// 32772 is 8193 whole frames and so fails on size alone.
const BrokenPromise kBrokenPromises[] = {
    {"write_before_open", [](PluginInstance& p) { Write(p, 100, 4); }, "OutputWrite before any OutputOpen"},
    {"open_without_channels", [](PluginInstance& p) { Open(p, 0); }, "OutputOpen with no channels"},
    {"open_third_argument", [](PluginInstance& p) { p.OutputOpen(44100, 2, 1); },
     "OutputOpen's third argument is not 0"},
    {"write_to_a_later_handle",
     [](PluginInstance& p) {
       // The first handle is dropped on purpose: the write goes to what the second open returned,
       // which must differ from the first for this row to end the program.
       Open(p);
       Write(p, Open(p), 4);
     },
     "OutputWrite to another handle than the first"},
    {"block_of_part_frames", [](PluginInstance& p) { Write(p, Open(p), 6); }, "block is not whole 16-bit frames"},
    {"block_too_large", [](PluginInstance& p) { Write(p, Open(p), 32772); }, "block size out of range"},
    {"empty_block", [](PluginInstance& p) { Write(p, Open(p), 0); }, "block size out of range"},
    {"write_after_close",
     [](PluginInstance& p) {
       int handle = Open(p);
       p.OutputClose(handle);
       Write(p, handle, 4);
     },
     "OutputWrite after OutputClose"},
    {"open_after_close",
     [](PluginInstance& p) {
       // Closing without an open is allowed when kNoOutputHandle is passed, so the open that
       // follows is the offence.
       p.OutputClose(kNoOutputHandle);
       Open(p);
     },
     "OutputOpen after OutputClose"},
    {"second_close",
     [](PluginInstance& p) {
       int handle = Open(p);
       p.OutputClose(handle);
       p.OutputClose(handle);
     },
     "a second OutputClose"},
    {"close_of_another_handle", [](PluginInstance& p) { p.OutputClose(Open(p) + 1); },
     "OutputClose with another handle"},
    {"close_of_a_handle_never_opened", [](PluginInstance& p) { p.OutputClose(kFirstOutputHandle); },
     "OutputClose with another handle"},
    {"notify_after_close",
     [](PluginInstance& p) {
       p.OutputClose(kNoOutputHandle);
       p.Notify(kNotifyInfoChanged, 0);
     },
     "Notify after OutputClose"},
    {"notify_with_other_code", [](PluginInstance& p) { p.Notify(5, 0); }, "Notify with other arguments"},
    {"read_of_a_negative_count",
     [](PluginInstance& p) {
       // Both pointers are valid, leaving the count of -1 as the only thing wrong.
       char byte;
       int delivered;
       p.StreamRead(&byte, -1, &delivered);
     },
     "StreamRead asked for a negative count"},
    {"read_without_a_count",
     [](PluginInstance& p) {
       char byte;
       p.StreamRead(&byte, 1, nullptr);
     },
     "StreamRead without a place for the count"},
    {"seek_from_an_unknown_origin",
     [](PluginInstance& p) {
       // Origins 0, 1 and 2 are the ones in use, so 3 is the first unknown one.
       int position;
       p.StreamSeek(0, 3, &position);
     },
     "StreamSeek with an unknown origin"},
    {"seek_without_a_position", [](PluginInstance& p) { p.StreamSeek(0, 0, nullptr); },
     "StreamSeek without a place for the position"},
};

class CheckingHost : public ::testing::TestWithParam<BrokenPromise> {};

// The host is created inside the death statement, so it exists only in the child process and never
// collides with another test's host. If the calls return normally, the statement completes and the
// test fails.
TEST_P(CheckingHost, EndsTheProgramOnABrokenPromise) {
  EXPECT_DEATH(
      {
        HostServices host;
        host.check_calls = true;
        host.SetStream(std::vector<unsigned char>(16, 0));
        PluginInstance instance{};
        host.Bind(&instance);
        GetParam().calls(instance);
      },
      std::string("host: ") + GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Promises, CheckingHost, ::testing::ValuesIn(kBrokenPromises),
                         [](const ::testing::TestParamInfo<BrokenPromise>& param_info) {
                           // GoogleTest accepts only letters, digits and underscores here, and
                           // each name must be unique within the suite.
                           return std::string(param_info.param.name);
                         });

// The services reach one host per process: a second one would take them
// over from the first, which then records nothing. One after another is fine.
TEST(HostServicesInstance, ASecondWhileOneExistsEndsTheProgram) {
  { HostServices first; }
  // The scope above has already destroyed the first host, so this one must construct without
  // trouble. It is still alive when the death statement builds the second.
  HostServices again;
  EXPECT_DEATH({ HostServices second; }, "host: a second HostServices while one exists");
}

// What every playback does, in both kinds of stream, passes the checks and
// is counted with the call list left out.
TEST(CheckingHost, LetsASoundPlaybackThrough) {
  // Each pass destroys its host before the next creates one, as only one may exist at a time.
  for (bool keep_pcm : {true, false}) {
    HostServices host;
    host.check_calls = true;
    host.keep_pcm = keep_pcm;
    host.keep_calls = false;
    host.SetStream(std::vector<unsigned char>(16, 0));
    PluginInstance instance{};
    host.Bind(&instance);
    char bytes[8];
    int delivered = 0, position = 0;
    EXPECT_EQ(instance.StreamRead(bytes, 8, &delivered), 1);
    // The read above moved to 8; offset 0 from origin 2 is the end, hence 16 for a 16-byte stream.
    EXPECT_EQ(instance.StreamSeek(0, 2, &position), 1);
    EXPECT_EQ(position, 16);
    int handle = Open(instance, 2);
    Write(instance, handle, 4);
    EXPECT_EQ(instance.Notify(kNotifyInfoChanged, 0), 1);
    // The upper limit is inclusive: a block of exactly this size passes.
    Write(instance, handle, kLargestBlockBytes);
    // Another format carries on to the first handle.
    Open(instance, 1);
    // After the one-channel open a frame is 2 bytes, so this block is whole; under the earlier
    // two-channel format it would be half a frame.
    Write(instance, handle, 2);
    EXPECT_EQ(instance.OutputClose(handle), 1);
    EXPECT_TRUE(host.Calls().empty());
    EXPECT_TRUE(host.StreamCalls().empty());
    EXPECT_EQ(host.CountOf(HostCallKind::kOutputOpen), 2);
    EXPECT_EQ(host.CountOf(HostCallKind::kOutputWrite), 3);
    // Two opens, three writes, one notify and one close make 7. The stream read and seek aren't
    // part of this count.
    EXPECT_EQ(host.CallCount(), 7);
    // A new playback on the same host starts its checks afresh.
    host.ResetRecords();
    // Without the reset this would be a second close and end the program. The instance stays
    // bound, so Bind isn't repeated.
    EXPECT_EQ(instance.OutputClose(kNoOutputHandle), 1);
    EXPECT_EQ(host.CallCount(), 1);
  }
}

// The stream services' record and their failures, call by call, over a
// stream whose every byte tells where it stands. The faults are set before
// the stream, which leaves them as they are.
TEST(HostStream, RecordsEveryCallAndFailsTheOnesAskedFor) {
  struct Step {
    bool read;
    // For reads this must stay below 128, the size of the destination, because the byte just after
    // the request is checked too.
    int wanted_or_offset;
    int origin;      // seek
    int result;      // what the service returns
    int count;       // read: delivered, -1 when it fails; seek: the position
    int from = 0;    // read: where the delivered bytes start
  };
  // Faults are numbered from 0, separately for reads and seeks: At(1) fails the second call only,
  // From(2) the third and all later ones. A failed read of 20 at position 10 moves to 20; at 96 it
  // would reach 106 and stops at 100, where the next read succeeds with 0 bytes. A failed seek
  // leaves the position alone, so after 5 and a failed 50, -1 from the current position gives 4.
  struct Case {
    const char* name;
    HostStreamOptions options;
    StreamFault read_fault;
    StreamFault seek_fault;
    std::vector<Step> steps;
  } cases[] = {
      {"the numbered read fails once and moves on by half",
       {},
       StreamFault::At(1),
       {},
       {{true, 10, 0, 1, 10, 0}, {true, 20, 0, 0, -1}, {true, 10, 0, 1, 10, 20}}},
      {"a failed read moves no further than the end",
       {},
       StreamFault::At(1),
       {},
       {{true, 96, 0, 1, 96, 0}, {true, 20, 0, 0, -1}, {true, 10, 0, 1, 0, 100}}},
      {"the numbered seek fails once",
       {},
       {},
       StreamFault::At(1),
       {{false, 5, 0, 1, 5}, {false, 50, 0, 0, 0}, {false, -1, 1, 1, 4}, {true, 4, 0, 1, 4, 4}}},
      {"a stream that cannot seek refuses and records its seeks",
       {.seekable = false},
       {},
       {},
       {{false, 0, 1, 0, 0}, {true, 10, 0, 1, 10, 0}}},
      {"reads from the numbered one on fail and are recorded, seeks still work",
       {},
       StreamFault::From(2),
       {},
       {{true, 10, 0, 1, 10, 0}, {true, 5, 0, 1, 5, 10}, {true, 10, 0, 0, -1}, {false, 0, 0, 1, 0},
        {true, 10, 0, 0, -1}, {true, 1, 0, 0, -1}}},
      {"seeks from the numbered one on fail, reads still work",
       {},
       {},
       StreamFault::From(1),
       {{false, 30, 0, 1, 30}, {false, 0, 0, 0, 0}, {true, 10, 0, 1, 10, 30}, {false, 0, 2, 0, 0},
        {true, 10, 0, 1, 10, 40}}},
  };
  std::vector<unsigned char> stream(100);
  // Values run from 1 to 100, so a delivered byte can't be mistaken for the zeroed destination or
  // the 0xEE of a failed read.
  for (size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<unsigned char>(i + 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostServices host;
    // Needed for StreamCalls() below to hold anything.
    host.keep_stream_calls = true;
    host.FailReads(c.read_fault);
    host.FailSeeks(c.seek_fault);
    host.SetStream(stream, c.options);
    PluginInstance instance{};
    host.Bind(&instance);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      SCOPED_TRACE(i);
      if (step.read) {
        unsigned char dest[128];
        memset(dest, 0, sizeof dest);
        // No step expects -7, so finding it afterwards proves the service left the count
        // unwritten.
        int delivered = -7;
        ASSERT_EQ(instance.StreamRead(dest, step.wanted_or_offset, &delivered), step.result);
        if (step.count < 0) {
          EXPECT_EQ(delivered, -7) << "a failed read reports no count";
          // A failed read still overwrites the whole requested range with 0xEE, so a caller that
          // ignores the failure can't go on using old bytes.
          for (int at = 0; at < step.wanted_or_offset; ++at) ASSERT_EQ(dest[at], 0xEE) << "at " << at;
        } else {
          ASSERT_EQ(delivered, step.count);
          for (int at = 0; at < delivered; ++at) ASSERT_EQ(dest[at], stream[static_cast<size_t>(step.from + at)]) << "at " << at;
        }
        EXPECT_EQ(dest[step.wanted_or_offset], 0) << "written past what was asked";
      } else {
        int position = -7;
        ASSERT_EQ(instance.StreamSeek(step.wanted_or_offset, step.origin, &position), step.result);
        // A failed seek must leave the caller's variable untouched; the step's count is not
        // compared then.
        EXPECT_EQ(position, step.result == 1 ? step.count : -7);
      }
    }
    std::vector<StreamCall> calls = host.StreamCalls();
    // Stops here on a mismatch, since the loop below uses one index for both lists.
    ASSERT_EQ(calls.size(), c.steps.size());
    int64_t reads = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
      const Step& step = c.steps[i];
      SCOPED_TRACE(i);
      reads += step.read;
      if (step.read) {
        EXPECT_EQ(calls[i].kind, StreamCallKind::kRead);
        EXPECT_EQ(calls[i].wanted, step.wanted_or_offset);
        // The record holds -1 for a failed read, although the caller's own count was left
        // unwritten.
        EXPECT_EQ(calls[i].delivered, step.count);
      } else {
        EXPECT_EQ(calls[i].kind, StreamCallKind::kSeek);
        EXPECT_EQ(calls[i].offset, step.wanted_or_offset);
        EXPECT_EQ(calls[i].origin, step.origin);
      }
    }
    // Failed calls are counted along with the successful ones.
    EXPECT_EQ(host.ReadCalls(), reads);
    EXPECT_EQ(host.SeekCalls(), static_cast<int64_t>(calls.size()) - reads);
    host.ResetRecords();
    EXPECT_TRUE(host.StreamCalls().empty()) << "cleared with the other records";
  }
}

}  // namespace
