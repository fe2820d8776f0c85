#include "tests/support/direct_decode.h"

#include <string.h>

#include <vorbis/vorbisfile.h>

#include "platform/win32_api.h"

namespace {

struct MemoryStream {
  const std::vector<unsigned char>* bytes;
  size_t position;
  bool seekable;
};

size_t Read(void* dest, size_t size, size_t count, void* source) {
  auto* s = static_cast<MemoryStream*>(source);
  size_t left = s->bytes->size() - s->position;
  size_t n = size * count < left ? size * count : left;
  memcpy(dest, s->bytes->data() + s->position, n);
  s->position += n;
  return n;
}

int SeekTo(void* source, ogg_int64_t offset, int origin) {
  auto* s = static_cast<MemoryStream*>(source);
  if (!s->seekable) return -1;
  ogg_int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<ogg_int64_t>(s->position)
                                                    : static_cast<ogg_int64_t>(s->bytes->size());
  ogg_int64_t target = base + offset;
  if (target < 0 || target > static_cast<ogg_int64_t>(s->bytes->size())) return -1;
  s->position = static_cast<size_t>(target);
  return 0;
}

long Tell(void* source) {
  auto* s = static_cast<MemoryStream*>(source);
  return s->seekable ? static_cast<long>(s->position) : -1;
}

DirectDecode DecodeOnThisThread(const std::vector<unsigned char>& bytes, bool seekable) {
  DirectDecode result;
  MemoryStream stream{&bytes, 0, seekable};
  ov_callbacks callbacks = {Read, SeekTo, nullptr, Tell};
  OggVorbis_File file;
  if (ov_open_callbacks(&stream, &file, nullptr, 0, callbacks) != 0) return result;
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
    long got = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &link);
    if (got == OV_HOLE) continue;
    if (got <= 0) break;
    result.pcm.insert(result.pcm.end(), buffer, buffer + got);
  }
  ov_clear(&file);
  return result;
}

struct DecodeJob {
  const std::vector<unsigned char>* bytes;
  bool seekable;
  DirectDecode result;
};

DWORD WINAPI DecodeJobThread(LPVOID raw) {
  auto* job = static_cast<DecodeJob*>(raw);
  job->result = DecodeOnThisThread(*job->bytes, job->seekable);
  return 0;
}

}  // namespace

DirectDecode DecodeDirectly(const std::vector<unsigned char>& bytes, bool seekable) {
  // On a thread of its own, like the plug-in's: new threads may start with
  // another floating-point precision than the main thread, which the x87
  // decoder shows in the last bit.
  DecodeJob job{&bytes, seekable, {}};
  HANDLE thread = CreateThread(nullptr, 0, DecodeJobThread, &job, 0, nullptr);
  if (thread == nullptr) return DecodeOnThisThread(bytes, seekable);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return job.result;
}
