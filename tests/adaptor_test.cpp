// The stream adaptor against libvorbisfile's callback contract, over a
// scripted host (compiled in directly: the adaptor is not exported).
#include <limits.h>

#include <vector>

#include <gtest/gtest.h>

#include "playback/playback_state.h"

namespace {

struct SeekCall {
  int offset, origin;
};

struct ScriptedHost {
  std::vector<SeekCall> seeks;
  int position = 1234;
  bool fail_first_seek = false;
  bool fail_tell = false;
  bool fail_read = false;
  int read_wanted = -1;
};
ScriptedHost g_host;

int PLUGIN_CALL ScriptedSeek(int offset, int origin, int* position) {
  g_host.seeks.push_back({offset, origin});
  bool is_tell = offset == 0 && origin == 1;
  if (is_tell ? g_host.fail_tell : g_host.fail_first_seek) return 0;
  // Where the host lands is its business; the adaptor reports it.
  if (!is_tell) g_host.position = 4321;
  *position = g_host.position;
  return 1;
}

int PLUGIN_CALL ScriptedRead(void*, int wanted, int* delivered) {
  g_host.read_wanted = wanted;
  if (g_host.fail_read) return 0;
  *delivered = wanted / 2;
  return 1;
}

PluginInstance ScriptedInstance() {
  g_host = ScriptedHost{};
  PluginInstance instance{};
  instance.StreamSeek = ScriptedSeek;
  instance.StreamRead = ScriptedRead;
  return instance;
}

TEST(StreamAdaptor, SeekPassesOffsetAndOriginThenReportsTheNewPosition) {
  struct Case {
    ogg_int64_t offset;
    int origin;
  } cases[] = {{100, 0}, {-50, 1}, {-8, 2}, {7, 9}, {INT_MAX, 0}, {INT_MIN, 2}};
  for (const Case& c : cases) {
    PluginInstance instance = ScriptedInstance();
    int result = AdaptorSeek(&instance, c.offset, c.origin);
    ASSERT_EQ(g_host.seeks.size(), 2u);
    EXPECT_EQ(g_host.seeks[0].offset, c.offset);
    EXPECT_EQ(g_host.seeks[0].origin, c.origin) << "origins pass unchanged";
    EXPECT_EQ(g_host.seeks[1].offset, 0);
    EXPECT_EQ(g_host.seeks[1].origin, 1);
    EXPECT_EQ(result, 4321);
  }
}

TEST(StreamAdaptor, SeekRefusesOffsetsTheHostCannotTakeAndReportsFailures) {
  const ogg_int64_t too_far[] = {ogg_int64_t{INT_MAX} + 1, ogg_int64_t{INT_MIN} - 1,
                                 (ogg_int64_t{1} << 32) + 100};
  for (ogg_int64_t offset : too_far) {
    PluginInstance instance = ScriptedInstance();
    EXPECT_EQ(AdaptorSeek(&instance, offset, 0), -1);
    EXPECT_TRUE(g_host.seeks.empty()) << "a cut offset would land elsewhere";
  }
  PluginInstance instance = ScriptedInstance();
  g_host.fail_first_seek = true;
  EXPECT_EQ(AdaptorSeek(&instance, 10, 0), -1);
  EXPECT_EQ(g_host.seeks.size(), 1u);

  instance = ScriptedInstance();
  g_host.fail_tell = true;
  EXPECT_EQ(AdaptorSeek(&instance, 10, 0), -1);
}

TEST(StreamAdaptor, TellReadAndClose) {
  PluginInstance instance = ScriptedInstance();
  EXPECT_EQ(AdaptorTell(&instance), 1234);
  g_host.fail_tell = true;
  EXPECT_EQ(AdaptorTell(&instance), -1);

  char buffer[64];
  instance = ScriptedInstance();
  EXPECT_EQ(AdaptorRead(buffer, 1, 64, &instance), 32u);
  EXPECT_EQ(g_host.read_wanted, 64);
  g_host.fail_read = true;
  EXPECT_EQ(AdaptorRead(buffer, 1, 64, &instance), static_cast<size_t>(-1));

  instance = ScriptedInstance();
  EXPECT_EQ(AdaptorClose(&instance), 0);
  EXPECT_TRUE(g_host.seeks.empty());
  EXPECT_EQ(g_host.read_wanted, -1) << "the host owns the stream";
}

}  // namespace
