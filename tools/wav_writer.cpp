/*
 * Writes 16-bit PCM behind a fixed 44-byte header, whatever the channel count. A file gets a
 * placeholder header in Create and the real one in Finish, which seeks back to the start; Begin
 * then only records the format. Stdout gets its one header in Begin, so nothing may be written to
 * it earlier. The first error blocks Begin and Write until the next Create.
 */
#include "tools/wav_writer.h"

#include <errno.h>
#include <string.h>

#include "platform/console.h"

namespace {

constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;
constexpr uint32_t kHeaderBytes = 44;

// Stores the low byte first whatever the machine's byte order: 44 becomes 2C 00.
void Put16(unsigned char* at, uint32_t value) {
  at[0] = static_cast<unsigned char>(value);
  at[1] = static_cast<unsigned char>(value >> 8);
}

void Put32(unsigned char* at, uint32_t value) {
  Put16(at, value & 0xFFFFu);
  Put16(at + 2, value >> 16);
}

}  // namespace

void BuildWavHeader(unsigned char header[44], int rate, int channels, uint32_t riff_size,
                    uint32_t data_size) {
  // Bytes in one frame: stereo gives 4, and at 44100 Hz a byte rate of 176400.
  const uint32_t block_align = static_cast<uint32_t>(channels) * 2;
  memcpy(header, "RIFF", 4);
  Put32(header + 4, riff_size);
  memcpy(header + 8, "WAVE", 4);
  memcpy(header + 12, "fmt ", 4);
  Put32(header + 16, 16);
  Put16(header + 20, 1);  // integer PCM
  Put16(header + 22, static_cast<uint32_t>(channels));
  Put32(header + 24, static_cast<uint32_t>(rate));
  Put32(header + 28, static_cast<uint32_t>(rate) * block_align);
  Put16(header + 32, block_align);
  Put16(header + 34, 16);
  memcpy(header + 36, "data", 4);
  Put32(header + 40, data_size);
}

// Completes a file left open, but cannot report an error; callers that care must call Finish
// themselves.
WavWriter::~WavWriter() {
  if (file_ != nullptr) Finish();
}

bool WavWriter::Create(const std::string& path) {
  path_ = path == "-" ? "stdout" : path;
  rate_ = 0;
  channels_ = 0;
  data_bytes_ = 0;
  failed_ = false;
  error_.clear();
  to_stdout_ = path == "-";
  if (to_stdout_) {
    SetBinaryMode(stdout);
    file_ = stdout;
    return true;
  }
  errno = 0;
  file_ = fopen(path.c_str(), "wb");
  if (file_ == nullptr) return Fail();
  // Room for the header, which Finish writes once the sizes are known.
  return WriteHeader(kHeaderBytes - 8, 0);
}

bool WavWriter::Begin(int rate, int channels) {
  if (file_ == nullptr || failed_) return false;
  rate_ = rate;
  channels_ = channels;
  // The sizes can never be filled in later on this route, so both fields are given the largest
  // value.
  if (to_stdout_) return WriteHeader(kUnknownSize, kUnknownSize);
  return true;
}

void WavWriter::Discard() {
  if (file_ == nullptr) return;
  if (to_stdout_) {
    file_ = nullptr;
    return;
  }
  // Closed first, because an open file normally cannot be removed on Windows. path_ is the real
  // file name here, as stdout has already returned.
  fclose(file_);
  file_ = nullptr;
  remove(path_.c_str());
}

bool WavWriter::WriteHeader(uint32_t riff_size, uint32_t data_size) {
  unsigned char header[kHeaderBytes];
  BuildWavHeader(header, rate_, channels_, riff_size, data_size);
  errno = 0;
  if (fwrite(header, 1, sizeof header, file_) != sizeof header) return Fail();
  return true;
}

bool WavWriter::Write(const void* bytes, size_t count) {
  if (file_ == nullptr || failed_) return false;
  errno = 0;
  if (count > 0 && fwrite(bytes, 1, count, file_) != count) return Fail();
  // Counted only after a full write; Finish takes both header sizes from this sum.
  data_bytes_ += count;
  return true;
}

// With nothing open it just repeats the outcome so far, so a second call does no harm.
bool WavWriter::Finish() {
  if (file_ == nullptr) return !failed_;
  bool ok = !failed_;
  if (to_stdout_) {
    errno = 0;
    if (fflush(file_) != 0) ok = Fail();
    // Stdout is flushed and let go but not closed, as it belongs to the process.
    file_ = nullptr;
    return ok;
  }
  // RIFF chunks are padded to even length; 16-bit data is only odd if a block was.
  if (ok && (data_bytes_ & 1) != 0) ok = fputc(0, file_) != EOF || Fail();
  if (ok) {
    // Sizes past 4 GiB cannot be told; the largest value says "at least this".
    uint64_t padded = data_bytes_ + (data_bytes_ & 1);
    // The 8 bytes of the RIFF tag and its size field are not counted. With 5 data bytes the padded
    // length is 6, so the RIFF size is 42 while the data size stays 5.
    uint64_t riff = padded + kHeaderBytes - 8;
    uint32_t riff_size = riff > kUnknownSize ? kUnknownSize : static_cast<uint32_t>(riff);
    uint32_t data_size = data_bytes_ > kUnknownSize ? kUnknownSize
                                                    : static_cast<uint32_t>(data_bytes_);
    if (fseek(file_, 0, SEEK_SET) != 0) ok = Fail();
    if (ok) ok = WriteHeader(riff_size, data_size);
  }
  // Closing writes out what is still buffered, so it can be the first call to fail on a full disk.
  // It comes before the test of ok so that the file is closed in either case.
  if (fclose(file_) != 0 && ok) ok = Fail();
  file_ = nullptr;
  return ok;
}

// Only the first failure sets the text. It returns false so that callers can end with it directly.
bool WavWriter::Fail() {
  if (!failed_) error_ = errno != 0 ? strerror(errno) : "write failed";
  failed_ = true;
  return false;
}
