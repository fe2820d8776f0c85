// The reference decode: libvorbisfile driven directly, as a bare player loop
// would, one ov_read of 16-bit little-endian signed PCM per block, skipping
// holes in the data. The only such loop in the tree: the tests, plughost's
// WAV check, the benchmark and the fuzz target all read through it.
#pragma once

#include <stddef.h>

#include <vector>

#include <vorbis/vorbisfile.h>

#include "plugin/host_interface.h"
#include "reference/memory_stream.h"

class DirectDecoder {
 public:
  // Over a byte vector that must outlive the decoder; seekable false makes
  // seek and tell fail, as for a network stream.
  DirectDecoder(const std::vector<unsigned char>& bytes, bool seekable);
  // Over any stream the callbacks read.
  DirectDecoder(void* source, const ov_callbacks& callbacks);
  ~DirectDecoder();
  DirectDecoder(const DirectDecoder&) = delete;
  DirectDecoder& operator=(const DirectDecoder&) = delete;

  // ov_open_callbacks accepted the stream; nothing below works without.
  bool opened() const { return opened_; }
  // For the library's own queries between blocks (ov_time_tell, ov_info, ...).
  OggVorbis_File* file() { return &file_; }
  // The memory stream's call counts (over a byte vector only).
  const MemoryStream& stream() const { return stream_; }

  // ov_time_seek(seconds) just before the next block is read.
  void SeekBeforeNextBlock(double seconds);
  // The next block: its bytes stay valid until the next call. False at the
  // end of the stream or on an error, and from then on.
  bool Next(const unsigned char** pcm, long* bytes);
  // The same loop with ov_read_float: the next block of at most max_samples
  // frames, *samples of them, in the library's own buffers.
  bool NextFloat(float*** pcm, int max_samples, long* samples);
  // ov_read's link number for the last block.
  int link() const { return link_; }
  int blocks() const { return blocks_; }

 private:
  bool Ended(long got);

  MemoryStream stream_;
  OggVorbis_File file_;
  bool opened_ = false;
  bool ended_ = false;
  bool seek_pending_ = false;
  double seek_seconds_ = 0;
  int link_ = 0;
  int blocks_ = 0;
  unsigned char buffer_[kLargestBlockBytes];  // what ov_read fills at most per call: the plug-in's block
};

struct DirectDecode {
  bool opened = false;
  std::vector<unsigned char> pcm;
  double total_seconds = 0;  // whole stream, seekable only
  std::vector<double> link_seconds;
  std::vector<long> link_rates;
  std::vector<int> link_channels;
  long bitrate = 0;          // ov_bitrate(-1) right after opening
  // Per block that ov_read returned: its size, and ov_time_tell after it
  // (seekable only, and only where the library's sample offset is not
  // negative, below which ov_time_tell reads outside its tables; else -1).
  std::vector<long> block_bytes;
  std::vector<double> block_seconds;
};

// ov_time_seek(seconds) once after_blocks blocks have been read (0: before
// the first).
struct DirectSeek {
  size_t after_blocks;
  double seconds;
};

// The whole stream decoded over memory, on a thread of its own.
DirectDecode DecodeDirectly(const std::vector<unsigned char>& bytes, bool seekable,
                            std::vector<DirectSeek> seeks = {});
