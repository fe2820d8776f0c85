// The decode sections: the plug-in as the host drives it against a bare
// ov_read loop over the same memory, and ov_read's own conversion against
// ov_read_float with the plug-in's SSE2 conversion.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <vorbis/vorbisfile.h>

#include "bench/sections.h"
#include "host/host_services.h"
#include "host/session.h"
#include "platform/clock.h"
#include "platform/process_stats.h"
#include "playback/float_to_pcm16.h"
#include "reference/direct_decode.h"

namespace {

struct DecodeRun {
  bool ok = false;
  double seconds = 0;
  double cpu_seconds = 0;  // the whole process; its other threads wait
  uint64_t digest = 0;
  int64_t bytes = 0;
};

// Two kinds of decode, x and y, timed over the same repetitions.
struct RunPairs {
  std::vector<double> x, y, x_cpu, y_cpu;
  bool same = true;  // every repetition gave both the same PCM
  void Add(const DecodeRun& run_x, const DecodeRun& run_y) {
    same = same && run_x.digest == run_y.digest && run_x.bytes == run_y.bytes;
    x.push_back(run_x.seconds);
    y.push_back(run_y.seconds);
    x_cpu.push_back(run_x.cpu_seconds);
    y_cpu.push_back(run_y.cpu_seconds);
  }
};

// (a) The plug-in as the host drives it: Open, the decoding thread, every
// block read by OutputWrite, until OutputClose.
DecodeRun DecodeThroughPlugin(const std::vector<unsigned char>& bytes) {
  DecodeRun run;
  Digest digest;
  Session session(Plugin());
  session.host.keep_pcm = false;
  session.host.on_write = [&digest](const OutputBlock& block) { digest.Add(block.pcm, block.byte_count); };
  if (!session.Initialise()) return run;
  session.host.SetStream(bytes);
  double cpu_start = ProcessCpuSeconds();
  double start = MonotonicSeconds();
  Session::Playback playback = session.Play(INFINITE, "bench.ogg");
  if (playback.opened == 1 && playback.ended) {
    run.seconds = MonotonicSeconds() - start;
    run.cpu_seconds = ProcessCpuSeconds() - cpu_start;
    run.ok = true;
  }
  run.digest = digest.Value();
  run.bytes = digest.bytes;
  return run;
}

enum class BareKind { kRead, kReadFloat };

struct BareJob {
  const std::vector<unsigned char>* bytes;
  BareKind kind;
  Digest digest;
  bool ok = false;
};

void BareLoop(BareJob* job) {
  auto decoder = std::make_unique<DirectDecoder>(*job->bytes, true);
  if (!decoder->opened()) return;
  if (job->kind == BareKind::kRead) {
    const unsigned char* pcm;
    long got;
    while (decoder->Next(&pcm, &got)) job->digest.Add(pcm, static_cast<size_t>(got));
  } else {
    auto* buffer = static_cast<int16_t*>(malloc(kLargestBlockBytes));
    int channels = ov_info(decoder->file(), -1)->channels;
    float** pcm = nullptr;
    long samples;
    while (decoder->NextFloat(&pcm, static_cast<int>(kLargestBlockBytes / (2 * channels)), &samples)) {
      FloatToPcm16(pcm, channels, samples, buffer);
      job->digest.Add(buffer, static_cast<size_t>(samples * 2 * channels));
      channels = ov_info(decoder->file(), -1)->channels;
    }
    free(buffer);
  }
  job->ok = true;
}

DWORD WINAPI BareThread(LPVOID raw) {
  BareLoop(static_cast<BareJob*>(raw));
  return 0;
}

// (b) A bare ov_read loop over the same memory, on a thread of its own as
// the plug-in's decoder is, reading every byte as the host does.
DecodeRun DecodeBare(const std::vector<unsigned char>& bytes, BareKind kind) {
  DecodeRun run;
  BareJob job{&bytes, kind, {}};
  double cpu_start = ProcessCpuSeconds();
  double start = MonotonicSeconds();
  HANDLE thread = CreateThread(nullptr, 0, BareThread, &job, 0, nullptr);
  if (thread == nullptr) return run;
  WaitForSingleObject(thread, INFINITE);
  run.seconds = MonotonicSeconds() - start;
  run.cpu_seconds = ProcessCpuSeconds() - cpu_start;
  CloseHandle(thread);
  run.ok = job.ok;
  run.digest = job.digest.Value();
  run.bytes = job.digest.bytes;
  return run;
}

const BenchFile kDecodeFiles[] = {
    {"stereo44_q5.ogg", "stereo44_q5"},
    {"mono22_q0.ogg", "mono22_q0"},
    {"six48_q3.ogg", "six48_q3"},
};

}  // namespace

void SectionDecode(const Options& options, Results& results) {
  printf("== decode: plug-in (a) against a bare ov_read loop (b), at least %d alternations\n", options.reps);
  for (const BenchFile& file : kDecodeFiles) {
    if (!options.WantsFile(file.key)) continue;
    std::vector<unsigned char> bytes = ReadDataFile(options.data, file.name);
    double audio_seconds = StreamSeconds(bytes);
    RunPairs runs;  // x: (a), y: (b)
    std::vector<double> paired;
    // Short files get more alternations, up to 10 s of decoding or five
    // times the count asked, so that their medians rest on as much time.
    double spent = 0;
    for (int rep = 0; rep < options.reps || (spent < 10 && rep < 5 * options.reps); ++rep) {
      // ABBA order: neither side always runs on what the other left warm.
      DecodeRun pa, pb;
      if (rep % 2 == 0) {
        pa = DecodeThroughPlugin(bytes);
        pb = DecodeBare(bytes, BareKind::kRead);
      } else {
        pb = DecodeBare(bytes, BareKind::kRead);
        pa = DecodeThroughPlugin(bytes);
      }
      spent += pa.seconds + pb.seconds;
      paired.push_back(pa.seconds / pb.seconds);
      if (!pa.ok || !pb.ok) {
        fprintf(stderr, "bench: decoding %s failed\n", file.name);
        exit(2);
      }
      runs.Add(pa, pb);
    }
    std::string key = std::string("decode.") + file.key;
    double ma = Median(runs.x), mb = Median(runs.y);
    results.Put(key + ".audio_s", audio_seconds);
    results.Put(key + ".plugin_s", ma);
    results.Put(key + ".bare_s", mb);
    results.Put(key + ".plugin_x_realtime", audio_seconds / ma);
    results.Put(key + ".bare_x_realtime", audio_seconds / mb);
    results.Put(key + ".ratio_a_b", ma / mb);
    // Each alternation's own ratio: a machine that slows down for a while
    // slows both sides of it, so their median drifts least.
    results.Put(key + ".ratio_a_b_paired", Median(paired));
    results.Put(key + ".alternations", static_cast<double>(paired.size()));
    results.Put(key + ".plugin_min_s", *std::min_element(runs.x.begin(), runs.x.end()));
    results.Put(key + ".bare_min_s", *std::min_element(runs.y.begin(), runs.y.end()));
    results.Put(key + ".plugin_cpu_s", Median(runs.x_cpu));
    results.Put(key + ".bare_cpu_s", Median(runs.y_cpu));
    results.Put(key + ".ratio_a_b_cpu", Median(runs.x_cpu) / Median(runs.y_cpu));
    results.Put(key + ".pcm_identical", runs.same ? 1 : 0);
  }
}

void SectionFloat(const Options& options, Results& results) {
  printf("== conversion: bare ov_read against ov_read_float + SSE2 conversion\n");
  for (const BenchFile& file : kDecodeFiles) {
    if (!options.WantsFile(file.key)) continue;
    std::vector<unsigned char> bytes = ReadDataFile(options.data, file.name);
    RunPairs runs;  // x: ov_read, y: ov_read_float
    for (int rep = 0; rep < options.reps; ++rep) {
      DecodeRun pr = DecodeBare(bytes, BareKind::kRead);
      DecodeRun pf = DecodeBare(bytes, BareKind::kReadFloat);
      runs.Add(pr, pf);
    }
    std::string key = std::string("float.") + file.key;
    results.Put(key + ".ov_read_s", Median(runs.x));
    results.Put(key + ".ov_read_float_sse2_s", Median(runs.y));
    results.Put(key + ".ratio_float_read", Median(runs.y) / Median(runs.x));
    results.Put(key + ".ov_read_cpu_s", Median(runs.x_cpu));
    results.Put(key + ".ov_read_float_sse2_cpu_s", Median(runs.y_cpu));
    results.Put(key + ".ratio_float_read_cpu", Median(runs.y_cpu) / Median(runs.x_cpu));
    results.Put(key + ".pcm_identical", runs.same ? 1 : 0);
  }
}
