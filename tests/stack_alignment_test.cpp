// Every export and operation called with a stack aligned to 4 bytes only, as
// a host built with another compiler calls on 32-bit Windows. The host's
// services check the alignment they are called with from inside the
// plug-in: below a realigning entry every call site is 16-byte aligned,
// while an entry that does not realign passes its misalignment on (unless a
// function further down happens to realign for its own vector locals).
// 32-bit x86 only (the build adds it for win32).
#include <stdint.h>

#include <vector>

#include "reference/direct_decode.h"
#include "tests/support/fixture_cache.h"
#include "tests/support/test_support.h"

// Calls fn(args[0], ..., args[count - 1]) in the C calling convention with
// esp % 16 == misalign just before the call instruction (GCC's code expects
// 0 there), and returns its result.
extern "C" intptr_t CallMisaligned(const void* fn, const intptr_t* args, int count, int misalign);
// esp % 16 at the caller's call instruction.
extern "C" intptr_t CallerStackMisalignment(void);

asm(R"(
  .text
  .globl _CallMisaligned
_CallMisaligned:
  pushl %ebp
  movl %esp, %ebp
  pushl %esi
  pushl %edi
  pushl %ebx
  movl 12(%ebp), %esi
  movl 16(%ebp), %ecx
  movl %esp, %edi
  leal 0(,%ecx,4), %ebx
  subl %ebx, %edi
  subl $64, %edi
  andl $-16, %edi
  addl 20(%ebp), %edi
  movl %edi, %esp
  xorl %ebx, %ebx
1:
  cmpl %ecx, %ebx
  jge 2f
  movl (%esi,%ebx,4), %eax
  movl %eax, (%edi,%ebx,4)
  incl %ebx
  jmp 1b
2:
  movl 8(%ebp), %eax
  call *%eax
  leal -12(%ebp), %esp
  popl %ebx
  popl %edi
  popl %esi
  popl %ebp
  ret

  .globl _CallerStackMisalignment
_CallerStackMisalignment:
  leal 4(%esp), %eax
  andl $15, %eax
  ret
)");

namespace {

template <typename Fn, typename... Args>
intptr_t Misaligned(int misalign, Fn fn, Args... args) {
  const intptr_t list[] = {0, (intptr_t)args...};
  return CallMisaligned(reinterpret_cast<const void*>(fn), list + 1, sizeof...(Args), misalign);
}

// The largest misalignment any service saw, by where it was called from.
struct Seen {
  int in_open = 0;        // StreamRead during Open
  int in_thread = 0;      // OutputOpen, OutputWrite, Notify, StreamRead on the decoding thread
  int in_config = 0;      // the page procedure's send function
  int services_called = 0;
};
Seen g_seen;
DWORD g_main_thread = 0;
StreamReadFn g_read = nullptr;
OutputWriteFn g_write = nullptr;

void Note(int misalignment) {
  ++g_seen.services_called;
  int& slot = GetCurrentThreadId() == g_main_thread ? g_seen.in_open : g_seen.in_thread;
  if (misalignment > slot) slot = misalignment;
}

int PLUGIN_CALL CheckedRead(void* dest, int wanted, int* delivered) {
  Note(static_cast<int>(CallerStackMisalignment()));
  return g_read(dest, wanted, delivered);
}

int PLUGIN_CALL CheckedWrite(int handle, OutputBlock* block) {
  Note(static_cast<int>(CallerStackMisalignment()));
  return g_write(handle, block);
}

intptr_t PLUGIN_CALL CheckedSend(intptr_t, int message, int, intptr_t) {
  int misalignment = static_cast<int>(CallerStackMisalignment());
  if (misalignment > g_seen.in_config) g_seen.in_config = misalignment;
  return message == 65820 ? 7 : 0;
}

intptr_t PLUGIN_CALL ReportMisalignment() { return CallerStackMisalignment(); }

class StackAlignment : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    g_seen = Seen{};
    g_main_thread = GetCurrentThreadId();
  }
};

TEST_P(StackAlignment, TheTrampolineMisalignsAsAsked) {
  // Without this the other tests could pass with an aligned stack.
  EXPECT_EQ(ReportMisalignment(), 0);
  EXPECT_EQ(Misaligned(GetParam(), ReportMisalignment), GetParam());
}

TEST_P(StackAlignment, EveryEntryRealignsAndPlaysCorrectly) {
  const int m = GetParam();
  std::vector<unsigned char> bytes = FixtureBytes("stereo44.ogg");
  const DirectDecode& expected = FixtureDecode("stereo44.ogg", true);
  ASSERT_TRUE(expected.opened);

  PluginModule& plugin = Plugin();
  EXPECT_NE(Misaligned(m, plugin.Query), 0);

  HostServices host;
  PluginInstance instance{};
  host.Bind(&instance);
  g_read = instance.StreamRead;
  g_write = instance.OutputWrite;
  instance.StreamRead = CheckedRead;
  instance.OutputWrite = CheckedWrite;
  host.SetStream(bytes);

  ASSERT_EQ(Misaligned(m, plugin.Initialise, &instance), 1);
  EXPECT_EQ(Misaligned(m, instance.SetFileName, &instance, "stereo44.ogg"), 1);
  EXPECT_EQ(Misaligned(m, instance.Noop, &instance, 1, 2, 3), 1);
  ASSERT_EQ(Misaligned(m, instance.Open, &instance), 1);
  StreamInfo info{};
  EXPECT_EQ(Misaligned(m, instance.GetInfo, &instance, &info), 1);
  EXPECT_EQ(info.stereo, 1);
  ASSERT_TRUE(host.WaitForClose(kPlaybackTimeoutMs));
  EXPECT_EQ(Misaligned(m, instance.Close, &instance), 0);
  std::vector<unsigned char> pcm = host.Pcm();
  ASSERT_EQ(pcm.size(), expected.pcm.size());
  EXPECT_TRUE(pcm == expected.pcm) << "PCM differs from a direct decode";

  // Again, with a Seek from inside OutputWrite, misaligned too.
  host.ResetRecords();
  host.SetStream(bytes);
  int block = 0;
  int after_seek_ms = -1;
  host.on_write = [&](const OutputBlock& written) {
    if (block == 1) after_seek_ms = written.position_ms;
    if (block++ == 0) {
      EXPECT_EQ(Misaligned(m, instance.Seek, &instance, 2000u), 1);
    }
  };
  ASSERT_EQ(Misaligned(m, instance.Open, &instance), 1);
  ASSERT_TRUE(host.WaitForClose(kPlaybackTimeoutMs));
  EXPECT_EQ(Misaligned(m, instance.Close, &instance), 0);
  EXPECT_GE(after_seek_ms, 2000);
  EXPECT_LE(after_seek_ms, 2200);
  EXPECT_EQ(Misaligned(m, plugin.Shutdown, &instance), 1);

  EXPECT_GT(g_seen.services_called, 0);
  EXPECT_EQ(g_seen.in_open, 0) << "Open passed a misaligned stack on to StreamRead";
  EXPECT_EQ(g_seen.in_thread, 0) << "the decoding thread runs on a misaligned stack";
}

TEST_P(StackAlignment, ConfigurationPageRealigns) {
  const int m = GetParam();
  ConfigRecord record{};
  ASSERT_EQ(Misaligned(m, Plugin().Configure, &record), 1);
  ASSERT_NE(record.page, nullptr);
  ConfigPage* page = record.page;
  EXPECT_EQ(Misaligned(m, page->proc, 5, kConfigMessageCreate, page, 0, CheckedSend), 0);
  EXPECT_EQ(Misaligned(m, page->proc, 5, kConfigMessageSetUp, page, 0, CheckedSend), 0);
  EXPECT_EQ(g_seen.in_config, 0) << "the page procedure passed a misaligned stack on";
  EXPECT_EQ(Misaligned(m, page->proc, 5, kConfigMessageRelease, page, 0, CheckedSend), 0);
}

INSTANTIATE_TEST_SUITE_P(Misalignments, StackAlignment, ::testing::Values(4, 8, 12),
                         [](const ::testing::TestParamInfo<int>& param_info) {
                           return "by" + std::to_string(param_info.param);
                         });

}  // namespace
