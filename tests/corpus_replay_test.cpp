// Every regression case of the fuzz target, every input of its committed
// corpus and every seed (make_seeds.py, written by the fuzz_seeds test),
// played through the shipped DLL: a crash, a hang or a second
// OutputClose fails, and the PCM is held to a direct decode of the same
// bytes in this build, within 1 LSB (the DLL's decoder is optimised across
// the plug-in at link time, the direct decode's is not). The inputs are the
// target's format: a host script (fuzz/fuzz_script.h), then the stream.
#include <ctype.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>

#include "fuzz/fuzz_script.h"
#include "reference/reference_decode.h"
#include "tests/support/little_endian.h"
#include "tests/support/test_support.h"

namespace {

// Bounds the time and memory per input; the run is then compared as far as
// it went.
constexpr int kBlockCap = 1024;

struct ReplayInput {
  std::string path;
  std::string name;  // for the test's name
};

void PrintTo(const ReplayInput& input, std::ostream* out) { *out << input.path; }

std::vector<ReplayInput> ListInputs() {
  std::vector<ReplayInput> inputs;
  for (const char* dir : {FUZZ_REGRESSION_DIR, FUZZ_CORPUS_DIR, FUZZ_SEED_DIR}) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
      std::string name = entry.path().filename().string();
      if (!entry.is_regular_file() || name.empty() || name[0] == '.') continue;
      std::string label = std::filesystem::path(dir).filename().string() + "_" + name;
      for (char& c : label) {
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      inputs.push_back({entry.path().string(), label});
    }
  }
  std::sort(inputs.begin(), inputs.end(),
            [](const ReplayInput& a, const ReplayInput& b) { return a.name < b.name; });
  return inputs;
}

struct OpenCall {
  int before_block;
  int rate;
  int channels;
};

// What the DLL delivered, recorded on its decoding thread.
struct Recording {
  std::vector<std::vector<unsigned char>> blocks;
  std::vector<OpenCall> opens;
  TestEvent stop;  // set by OutputClose, or once kBlockCap blocks have come
};

int16_t SampleAt(const unsigned char* pcm, size_t sample) { return static_cast<int16_t>(Get16(pcm + 2 * sample)); }

class CorpusInput : public ::testing::TestWithParam<ReplayInput> {};

TEST_P(CorpusInput, PlaysThroughTheDll) {
  std::vector<unsigned char> input;
  ASSERT_TRUE(ReadWholeFile(GetParam().path.c_str(), &input)) << GetParam().path;
  FuzzScript script;
  if (!ParseFuzzScript(input.data(), input.size(), &script)) return;  // the target ignores it too
  const ComparisonRules rules = RulesFor(script);
  std::vector<unsigned char> stream(script.stream, script.stream + script.stream_size);

  // Before the harness, whose end joins the decoding thread that writes it.
  Recording recording;
  PluginHarness harness;
  harness.host.keep_pcm = false;
  harness.host.on_open = [&](int rate, int channels) {
    recording.opens.push_back({static_cast<int>(recording.blocks.size()), rate, channels});
  };
  harness.host.on_write = [&](const OutputBlock& block) {
    const auto* pcm = static_cast<const unsigned char*>(block.pcm);
    int index = static_cast<int>(recording.blocks.size());
    recording.blocks.emplace_back(pcm, pcm + block.byte_count);
    // From the decoding thread, so that each request lands at the next block.
    ForEachSeekAt(script, index, [&](unsigned int target_ms) { harness.instance.Seek(&harness.instance, target_ms); });
    if (index + 1 == kBlockCap) recording.stop.Set();
  };
  harness.host.on_close = [&] { recording.stop.Set(); };
  ForEachSeekAt(script, -1, [&](unsigned int target_ms) { harness.instance.Seek(&harness.instance, target_ms); });
  std::string name = (script.mode & kModeLongName) ? std::string(3000, 'n') + ".ogg" : "fuzz.ogg";
  harness.host.FailReads(script.read_fault);
  const int opened = harness.Open(stream, HostStreamFor(script), name.c_str());

  ReferenceDecode reference(stream.data(), stream.size(), script.seekable());
  if (rules.same_open) {
    EXPECT_EQ(opened == 1, reference.opened()) << "Open returned " << opened;
  }
  if (opened != 1) {
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(harness.host.Calls().empty()) << "a refused Open made host output calls";
    return;
  }
  if (script.mode & kModeSeekFault) harness.host.FailSeeks(StreamFault::From(0));
  bool ended_by_itself = false;
  if (!(script.mode & kModeCloseAtOnce)) {
    ASSERT_TRUE(recording.stop.Wait()) << "playback neither ended nor reached " << kBlockCap << " blocks";
    ended_by_itself = harness.host.WaitForClose(0);
  }
  EXPECT_EQ(harness.Close(), 0);
  ASSERT_EQ(harness.host.CountOf(HostCallKind::kOutputClose), 1);

  // The direct decode, with the same seeks after the same blocks; the rules
  // say how far it must agree (fuzz_script.h).
  bool comparing = true;
  auto seek_reference = [&](unsigned int target_ms) {
    reference.Seek(target_ms);
    if (!rules.after_seeks) comparing = false;
  };
  ForEachSeekAt(script, -1, seek_reference);
  size_t next_open = 0;
  for (size_t index = 0; index < recording.blocks.size() && comparing; ++index) {
    const std::vector<unsigned char>& got = recording.blocks[index];
    bool opened_here = next_open < recording.opens.size() &&
                       recording.opens[next_open].before_block == static_cast<int>(index);
    ReferenceBlock expected;
    ASSERT_TRUE(reference.Next(&expected))
        << "block " << index << " (" << got.size() << " bytes): the direct decode ended before it";
    ASSERT_EQ(opened_here, expected.new_link) << "block " << index << ": OutputOpen before it or not";
    if (opened_here) {
      EXPECT_EQ(recording.opens[next_open].rate, static_cast<int>(expected.rate)) << "block " << index;
      EXPECT_EQ(recording.opens[next_open].channels, expected.channels) << "block " << index;
      ++next_open;
    }
    ASSERT_EQ(got.size(), static_cast<size_t>(expected.bytes)) << "block " << index << ": size";
    for (size_t sample = 0; sample < got.size() / 2; ++sample) {
      int difference = SampleAt(got.data(), sample) - SampleAt(expected.pcm, sample);
      ASSERT_LE(abs(difference), 1) << "block " << index << ", sample " << sample << ": "
                                    << SampleAt(got.data(), sample) << " against "
                                    << SampleAt(expected.pcm, sample);
    }
    ForEachSeekAt(script, static_cast<int>(index), seek_reference);
  }
  if (comparing && ended_by_itself && rules.whole_stream) {
    ReferenceBlock expected;
    EXPECT_FALSE(reference.Next(&expected))
        << "playback ended after " << recording.blocks.size() << " blocks; the direct decode goes on";
  }
}

INSTANTIATE_TEST_SUITE_P(Fuzz, CorpusInput, ::testing::ValuesIn(ListInputs()),
                         [](const ::testing::TestParamInfo<ReplayInput>& param_info) {
                           return param_info.param.name;
                         });

}  // namespace
