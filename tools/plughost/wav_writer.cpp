/*
 * Streams 16-bit PCM into one RIFF/WAVE target while keeping memory use to about one block. Create
 * opens the target, Begin writes a first header once the format is known, Write appends samples,
 * and Finish completes and releases the target. Where sized_ is set, Finish goes back to the start
 * and writes the header again with the real sizes, so both headers must have the same length. The
 * first error sets failed_, after which Begin and Write refuse further work until the next Create.
 */
#include "tools/plughost/wav_writer.h"

#include <errno.h>
#include <string.h>

#include "platform/console.h"
#include "platform/file_system.h"

namespace {

constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;
constexpr uint32_t kFormatPcm = 1;
constexpr uint32_t kFormatExtensible = 0xFFFE;
// KSDATAFORMAT_SUBTYPE_PCM, 00000001-0000-0010-8000-00AA00389B71, as stored.
constexpr unsigned char kSubformatPcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                             0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Shifting gives the low byte first on any machine, so 0xFFFE is stored as FE FF. Bits above the
// low 16 are dropped.
void Put16(unsigned char* at, uint32_t value) {
  at[0] = static_cast<unsigned char>(value);
  at[1] = static_cast<unsigned char>(value >> 8);
}

void Put32(unsigned char* at, uint32_t value) {
  Put16(at, value & 0xFFFFu);
  Put16(at + 2, value >> 16);
}

}  // namespace

// The extensible format chunk has 40 bytes instead of 16, and those 24 more take the header from
// 44 to 68.
size_t WavHeaderBytes(int channels) { return channels > 2 ? kWavHeaderMax : 44; }

size_t BuildWavHeader(unsigned char header[kWavHeaderMax], int rate, int channels,
                      uint32_t riff_size, uint32_t data_size) {
  // Two bytes for each channel's sample: 6 channels give frames of 12 bytes, and at 48000 Hz a
  // byte rate of 576000.
  const uint32_t block_align = static_cast<uint32_t>(channels) * 2;
  const bool extensible = WavHeaderBytes(channels) == kWavHeaderMax;
  memcpy(header, "RIFF", 4);
  Put32(header + 4, riff_size);
  memcpy(header + 8, "WAVE", 4);
  memcpy(header + 12, "fmt ", 4);
  Put32(header + 16, extensible ? 40 : 16);
  Put16(header + 20, extensible ? kFormatExtensible : kFormatPcm);
  Put16(header + 22, static_cast<uint32_t>(channels));
  Put32(header + 24, static_cast<uint32_t>(rate));
  Put32(header + 28, static_cast<uint32_t>(rate) * block_align);
  Put16(header + 32, block_align);
  Put16(header + 34, 16);
  // The data chunk follows the format chunk directly, so it starts at 36 in the short header and
  // at 60 in the extensible one.
  unsigned char* data = header + 36;
  if (extensible) {
    Put16(header + 36, 22);  // the bytes that follow in the format chunk
    Put16(header + 38, 16);  // valid bits per sample
    Put32(header + 40, WavLayoutFor(channels).mask);
    memcpy(header + 44, kSubformatPcm, sizeof kSubformatPcm);
    data = header + 60;
  }
  memcpy(data, "data", 4);
  Put32(data + 4, data_size);
  return WavHeaderBytes(channels);
}

// A writer dropped while open still gets its sizes filled in, but the result is lost here; call
// Finish to learn of a late error.
WavWriter::~WavWriter() {
  if (file_ != nullptr) Finish();
}

bool WavWriter::Create(const std::string& path) {
  // From here on path_ may be the display name "stdout", so later code has to test to_stdout_ and
  // not compare path_ with "-".
  path_ = path == "-" ? "stdout" : path;
  rate_ = 0;
  channels_ = 0;
  layout_ = WavLayoutFor(0);
  partial_bytes_ = 0;
  data_bytes_ = 0;
  failed_ = false;
  error_.clear();
  to_stdout_ = path == "-";
  if (to_stdout_) {
    // In text mode Windows would write each 0x0A byte as 0x0D 0x0A, which would shift every sample
    // after it.
    SetBinaryMode(stdout);
    file_ = stdout;
    sized_ = CanRewriteFromStart(stdout);
    return true;
  }
  // The systems disagree on the reason (Windows says "Permission denied").
  if (IsDirectory(path)) {
    failed_ = true;
    error_ = "it is a directory";
    return false;
  }
  errno = 0;
  file_ = OpenFile(path, "wb");
  if (file_ == nullptr) return Fail();
  sized_ = true;
  return true;
}

bool WavWriter::Begin(int rate, int channels) {
  if (file_ == nullptr || failed_) return false;
  rate_ = rate;
  channels_ = channels;
  layout_ = WavLayoutFor(channels);
  // Until Finish runs, a sized target describes itself as empty: data size 0 and a RIFF size of 36
  // or 60. Without a way back, the header written now is the final one.
  if (!sized_) return WriteHeader(kUnknownSize, kUnknownSize);
  // Room for the header, which Finish writes again once the sizes are known.
  return WriteHeader(static_cast<uint32_t>(WavHeaderBytes(channels)) - 8, 0);
}

// Stdout belongs to the process, so it is only let go. A real file is closed before it is removed,
// since Windows does not normally delete a file that is still open.
void WavWriter::Discard() {
  if (file_ == nullptr) return;
  if (to_stdout_) {
    file_ = nullptr;
    return;
  }
  fclose(file_);
  file_ = nullptr;
  RemoveFile(path_);
}

// Writes at the current position, so the target must stand at its start. Header bytes are not
// added to data_bytes_.
bool WavWriter::WriteHeader(uint32_t riff_size, uint32_t data_size) {
  unsigned char header[kWavHeaderMax];
  size_t size = BuildWavHeader(header, rate_, channels_, riff_size, data_size);
  errno = 0;
  if (fwrite(header, 1, size, file_) != size) return Fail();
  return true;
}

// All sample data passes through here, so data_bytes_ counts exactly what went into the data
// chunk. A count of zero succeeds without touching the file.
bool WavWriter::Put(const unsigned char* bytes, size_t count) {
  errno = 0;
  if (count > 0 && fwrite(bytes, 1, count, file_) != count) return Fail();
  data_bytes_ += count;
  return true;
}

// Reordering needs whole frames, so a split frame waits in partial_. With 6 reordered channels
// (12-byte frames), a call with 20 bytes writes 12 and keeps 8; a next call with 10 uses 4 to
// complete that frame and keeps 6.
bool WavWriter::Write(const void* bytes, size_t count) {
  if (file_ == nullptr || failed_) return false;
  const unsigned char* in = static_cast<const unsigned char*>(bytes);
  if (!layout_.reorders) return Put(in, count);

  // A frame has to fit in partial_, so a layout that reorders may not have more than
  // kMaxPlacedChannels channels.
  const size_t frame = static_cast<size_t>(channels_) * 2;
  if (partial_bytes_ > 0) {
    size_t take = frame - partial_bytes_ < count ? frame - partial_bytes_ : count;
    memcpy(partial_ + partial_bytes_, in, take);
    partial_bytes_ += take;
    in += take;
    count -= take;
    // Still short of a frame: the whole input has been taken in, and there is nothing to write
    // yet.
    if (partial_bytes_ < frame) return true;
    partial_bytes_ = 0;
    ReorderToWav(layout_, partial_, 1);
    if (!Put(partial_, frame)) return false;
  }
  size_t whole = count - count % frame;
  // The reordering works in place and the caller's bytes are const, hence the copy. The vector is
  // a member so that its storage can be reused by later calls.
  reordered_.assign(in, in + whole);
  ReorderToWav(layout_, reordered_.data(), whole / frame);
  if (!Put(reordered_.data(), whole)) return false;
  // The rest is shorter than a frame, and partial_ is free by now: it was either empty on entry or
  // written out above.
  partial_bytes_ = count - whole;
  memcpy(partial_, in + whole, partial_bytes_);
  return true;
}

// Calling it again is harmless: with nothing open it only reports whether the run failed. After a
// failure the header is left as it was, but the target is still released.
bool WavWriter::Finish() {
  if (file_ == nullptr) return !failed_;
  bool ok = !failed_;
  // A frame cut short has no WAV position of its own.
  if (ok && partial_bytes_ > 0) ok = Put(partial_, partial_bytes_);
  partial_bytes_ = 0;
  if (!sized_) {
    errno = 0;
    // fwrite may only have filled the buffer, so an error can first show up in this flush.
    if (fflush(file_) != 0) ok = Fail();
    file_ = nullptr;
    return ok;
  }
  // RIFF chunks are padded to even length; 16-bit data is only odd if a block was.
  if (ok && (data_bytes_ & 1) != 0) ok = fputc(0, file_) != EOF || Fail();
  if (ok) {
    // Sizes past 4 GiB cannot be told; the largest value says "at least this".
    uint64_t padded = data_bytes_ + (data_bytes_ & 1);
    // The pad byte counts in the RIFF size but not in the data size: 3 bytes of mono data give a
    // RIFF size of 4 + 44 - 8 = 40 and a data size of 3.
    uint64_t riff = padded + WavHeaderBytes(channels_) - 8;
    uint32_t riff_size = riff > kUnknownSize ? kUnknownSize : static_cast<uint32_t>(riff);
    uint32_t data_size = data_bytes_ > kUnknownSize ? kUnknownSize
                                                    : static_cast<uint32_t>(data_bytes_);
    if (fseek(file_, 0, SEEK_SET) != 0) ok = Fail();
    if (ok) ok = WriteHeader(riff_size, data_size);
  }
  // The flush or close stands before the test of ok, so it also runs after an earlier failure and
  // the file handle is not leaked.
  if (to_stdout_) {
    if (fflush(file_) != 0 && ok) ok = Fail();
  } else if (fclose(file_) != 0 && ok) {
    ok = Fail();
  }
  file_ = nullptr;
  return ok;
}

// Keeps the text of the first failure, since later ones tend to follow from it. Callers clear
// errno before their I/O so that an old value is not reported; zero gives the general text.
bool WavWriter::Fail() {
  if (!failed_) error_ = errno != 0 ? strerror(errno) : "write failed";
  failed_ = true;
  return false;
}
