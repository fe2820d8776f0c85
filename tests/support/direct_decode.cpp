/*
 * Decodes Ogg Vorbis bytes held in memory with libvorbisfile and records what the library reports,
 * as a yardstick for tests. The entry point packs its arguments into a job, runs the decode on a
 * new thread and waits for it before taking the result out. The decode itself notes the totals and
 * per-link figures first, then reads blocks to the end, applying the requested seeks between
 * reads.
 */
#include "tests/support/direct_decode.h"

#include <string.h>

#include <vorbis/vorbisfile.h>

#include "platform/win32_api.h"
#include "tests/host/memory_stream.h"

namespace {

DirectDecode DecodeOnThisThread(const std::vector<unsigned char>& bytes, bool seekable,
                                const std::vector<DirectSeek>& seeks) {
  DirectDecode result;
  MemoryStream stream;
  stream.bytes = &bytes;
  stream.seekable = seekable;
  OggVorbis_File file;
  // When the open fails, the result goes back with opened false and its other fields at their
  // defaults.
  if (ov_open_callbacks(&stream, &file, nullptr, 0, kMemoryCallbacks) != 0) return result;
  result.opened = true;
  result.total_seconds = ov_time_total(&file, -1);
  result.bitrate = ov_bitrate(&file, -1);
  for (int link = 0; link < ov_streams(&file); ++link) {
    result.link_seconds.push_back(ov_time_total(&file, link));
    vorbis_info* info = ov_info(&file, link);
    result.link_rates.push_back(info != nullptr ? info->rate : 0);
    result.link_channels.push_back(info != nullptr ? info->channels : 0);
  }
  char buffer[32768];
  int link = 0;
  for (;;) {
    // Checked before each read, so after_blocks 0 seeks ahead of the first block and 2 seeks
    // between the second and the third.
    for (const DirectSeek& seek : seeks) {
      if (seek.after_blocks == result.block_bytes.size()) ov_time_seek(&file, seek.seconds);
    }
    // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples.
    long got = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &link);
    if (got == OV_HOLE) continue;
    if (got <= 0) break;
    result.pcm.insert(result.pcm.end(), buffer, buffer + got);
    result.block_bytes.push_back(got);
    result.block_seconds.push_back(seekable && ov_pcm_tell(&file) >= 0 ? ov_time_tell(&file) : -1);
  }
  ov_clear(&file);
  return result;
}

struct DecodeJob {
  const std::vector<unsigned char>* bytes;
  bool seekable;
  const std::vector<DirectSeek>* seeks;
  DirectDecode result;
};

DWORD WINAPI DecodeJobThread(LPVOID raw) {
  auto* job = static_cast<DecodeJob*>(raw);
  job->result = DecodeOnThisThread(*job->bytes, job->seekable, *job->seeks);
  return 0;
}

}  // namespace

DirectDecode DecodeDirectly(const std::vector<unsigned char>& bytes, bool seekable,
                            std::vector<DirectSeek> seeks) {
  // On a thread of its own, like the plug-in's: new threads may start with
  // another floating-point precision than the main thread, which the x87
  // decoder shows in the last bit.
  DecodeJob job{&bytes, seekable, &seeks, {}};
  HANDLE thread = CreateThread(nullptr, 0, DecodeJobThread, &job, 0, nullptr);
  if (thread == nullptr) return DecodeOnThisThread(bytes, seekable, seeks);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return job.result;
}
