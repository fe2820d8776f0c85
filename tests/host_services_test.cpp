// The host services' checking mode, which the fuzz target relies on: every
// broken promise of the plug-in to its host ends the program with what
// broke, and a sound playback passes. (Native only: death tests.)
#include <gtest/gtest.h>

#include <ostream>

#include "host/host_services.h"

namespace {

struct BrokenPromise {
  const char* name;
  void (*calls)(PluginInstance& p);
  const char* message;  // what the host prints, as a regular expression
};

void PrintTo(const BrokenPromise& c, std::ostream* os) { *os << c.name; }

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

const BrokenPromise kBrokenPromises[] = {
    {"write_before_open", [](PluginInstance& p) { Write(p, 100, 4); }, "OutputWrite before any OutputOpen"},
    {"open_without_channels", [](PluginInstance& p) { Open(p, 0); }, "OutputOpen with no channels"},
    {"open_third_argument", [](PluginInstance& p) { p.OutputOpen(44100, 2, 1); },
     "OutputOpen's third argument is not 0"},
    {"write_to_a_later_handle",
     [](PluginInstance& p) {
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
       p.OutputClose(-1);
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
    {"close_of_a_handle_never_opened", [](PluginInstance& p) { p.OutputClose(100); },
     "OutputClose with another handle"},
    {"notify_after_close",
     [](PluginInstance& p) {
       p.OutputClose(-1);
       p.Notify(4, 0);
     },
     "Notify after OutputClose"},
    {"notify_with_other_code", [](PluginInstance& p) { p.Notify(5, 0); }, "Notify with other arguments"},
    {"read_of_a_negative_count",
     [](PluginInstance& p) {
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
       int position;
       p.StreamSeek(0, 3, &position);
     },
     "StreamSeek with an unknown origin"},
    {"seek_without_a_position", [](PluginInstance& p) { p.StreamSeek(0, 0, nullptr); },
     "StreamSeek without a place for the position"},
};

class CheckingHost : public ::testing::TestWithParam<BrokenPromise> {};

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
                           return std::string(param_info.param.name);
                         });

// What every playback does, in both kinds of stream, passes the checks and
// is counted with the call list left out.
TEST(CheckingHost, LetsASoundPlaybackThrough) {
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
    EXPECT_EQ(instance.StreamSeek(0, 2, &position), 1);
    EXPECT_EQ(position, 16);
    int handle = Open(instance, 2);
    Write(instance, handle, 4);
    EXPECT_EQ(instance.Notify(4, 0), 1);
    Write(instance, handle, 32768);
    // Another format carries on to the first handle.
    Open(instance, 1);
    Write(instance, handle, 2);
    EXPECT_EQ(instance.OutputClose(handle), 1);
    EXPECT_TRUE(host.Calls().empty());
    EXPECT_EQ(host.CountOf(HostCallKind::kOutputOpen), 2);
    EXPECT_EQ(host.CountOf(HostCallKind::kOutputWrite), 3);
    EXPECT_EQ(host.CallCount(), 7);
    // A new playback on the same host starts its checks afresh.
    host.ResetRecords();
    EXPECT_EQ(instance.OutputClose(-1), 1);
    EXPECT_EQ(host.CallCount(), 1);
  }
}

}  // namespace
