/*
 * Drives libvorbisfile over a byte vector or a caller's callbacks and hands out one decoded block
 * per call, with a requested seek held back until just before the next read. Both read loops share
 * the pending seek, the end flag and the block count, so once either has met the end, both return
 * false. DecodeDirectly runs the loop to its end on a worker thread and gathers the stream's
 * figures, the PCM and each block's size and time.
 */
#include "reference/direct_decode.h"

#include "platform/win32_api.h"

// The library keeps the address of stream_, which in turn points at the caller's vector, so both
// must stay in place until ov_clear.
DirectDecoder::DirectDecoder(const std::vector<unsigned char>& bytes, bool seekable) {
  stream_.bytes = &bytes;
  stream_.seekable = seekable;
  opened_ = ov_open_callbacks(&stream_, &file_, nullptr, 0, kMemoryCallbacks) == 0;
}

DirectDecoder::DirectDecoder(void* source, const ov_callbacks& callbacks) {
  opened_ = ov_open_callbacks(source, &file_, nullptr, 0, callbacks) == 0;
}

DirectDecoder::~DirectDecoder() {
  // A failed ov_open_callbacks has already cleared file_, so only an opened one is released here.
  if (opened_) ov_clear(&file_);
}

void DirectDecoder::SeekBeforeNextBlock(double seconds) {
  seek_pending_ = true;
  seek_seconds_ = seconds;
}

// Zero (end of stream) and negative codes (errors) both end the decode for good. OV_HOLE is
// negative too, so callers must filter it out first.
bool DirectDecoder::Ended(long got) {
  if (got > 0) {
    ++blocks_;
    return false;
  }
  ended_ = true;
  return true;
}

bool DirectDecoder::Next(const unsigned char** pcm, long* bytes) {
  if (!opened_ || ended_) return false;
  for (;;) {
    if (seek_pending_) {
      // Cleared before the read, so that a retry after a hole does not seek again.
      seek_pending_ = false;
      ov_time_seek(&file_, seek_seconds_);
    }
    long got = ov_read(&file_, reinterpret_cast<char*>(buffer_), sizeof buffer_, 0, 2, 1, &link_);
    if (got == OV_HOLE) continue;
    if (Ended(got)) return false;
    *pcm = buffer_;
    *bytes = got;
    return true;
  }
}

bool DirectDecoder::NextFloat(float*** pcm, int max_samples, long* samples) {
  if (!opened_ || ended_) return false;
  for (;;) {
    if (seek_pending_) {
      seek_pending_ = false;
      ov_time_seek(&file_, seek_seconds_);
    }
    long got = ov_read_float(&file_, pcm, max_samples, &link_);
    if (got == OV_HOLE) continue;
    if (Ended(got)) return false;
    *samples = got;
    return true;
  }
}

namespace {

DirectDecode DecodeOnThisThread(const std::vector<unsigned char>& bytes, bool seekable,
                                const std::vector<DirectSeek>& seeks) {
  DirectDecode result;
  DirectDecoder decoder(bytes, seekable);
  if (!decoder.opened()) return result;
  OggVorbis_File* file = decoder.file();
  result.opened = true;
  result.total_seconds = ov_time_total(file, -1);
  result.bitrate = ov_bitrate(file, -1);
  for (int link = 0; link < ov_streams(file); ++link) {
    result.link_seconds.push_back(ov_time_total(file, link));
    vorbis_info* info = ov_info(file, link);
    result.link_rates.push_back(info != nullptr ? info->rate : 0);
    result.link_channels.push_back(info != nullptr ? info->channels : 0);
  }
  for (;;) {
    for (const DirectSeek& seek : seeks) {
      // Several seeks with the same count run in list order before one read. The count grows with
      // each block, so no entry runs twice.
      if (seek.after_blocks == result.block_bytes.size()) ov_time_seek(file, seek.seconds);
    }
    const unsigned char* pcm;
    long got;
    if (!decoder.Next(&pcm, &got)) break;
    result.pcm.insert(result.pcm.end(), pcm, pcm + got);
    result.block_bytes.push_back(got);
    result.block_seconds.push_back(seekable && ov_pcm_tell(file) >= 0 ? ov_time_tell(file) : -1);
  }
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
  // The job points into this stack frame and receives the result there, so the function must not
  // return before the thread has ended.
  HANDLE thread = CreateThread(nullptr, 0, DecodeJobThread, &job, 0, nullptr);
  if (thread == nullptr) return DecodeOnThisThread(bytes, seekable, seeks);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return job.result;
}
