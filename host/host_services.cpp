/*
 * Plays the host to a plug-in from memory. Bind hands out static callbacks, which find the one
 * live object through g_current, take its lock, check the call if asked, record it and then act on
 * the stream or the output records. The output callbacks release the lock before they run their
 * observer, so an observer that waits does not hold up another thread's accessor or stream call.
 * The open and close counts double as the state of a playback, so with check_calls on,
 * ResetRecords must come between two playbacks.
 */
#include "host/host_services.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "host/locked.h"

namespace {

// Null while no HostServices exists. The callbacks use it without a test, so the object must
// outlive the last call a bound plug-in makes.
std::atomic<HostServices*> g_current{nullptr};

// A promise broken: the call that broke it is on the stack.
[[noreturn]] void Broken(const char* what) {
  fprintf(stderr, "host: %s\n", what);
  fflush(stderr);
  abort();
}

void Check(bool ok, const char* what) {
  if (!ok) Broken(what);
}

// The enumerators run from 0 in order of declaration, so they index counts_ directly; a fifth kind
// needs a longer array.
int KindIndex(HostCallKind kind) { return static_cast<int>(kind); }

}  // namespace

HostServices::HostServices() {
  // Must be a variable: a failed exchange writes the pointer it found here. The exchange succeeds
  // only from null and in one atomic step, so of two constructors racing, one aborts.
  HostServices* none = nullptr;
  // A second one would take the services over from the first behind its back.
  Check(g_current.compare_exchange_strong(none, this), "a second HostServices while one exists");
  closed_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

HostServices::~HostServices() {
  g_current.store(nullptr);
  CloseHandle(closed_);
}

HostServices* HostServices::Current() { return g_current.load(); }

// The slots hold plain functions and nothing of this object, so a bound record reaches whichever
// HostServices is current at the time of a call.
void HostServices::Bind(PluginInstance* instance) {
  instance->OutputOpen = OutputOpen;
  instance->OutputWrite = OutputWrite;
  instance->OutputClose = OutputClose;
  instance->Notify = Notify;
  instance->StreamRead = StreamRead;
  instance->StreamSeek = StreamSeek;
}

// Restarting the generator from the seed repeats the same read lengths for the same calls. The
// call counts go on, so a fault's number still counts from the last ResetRecords, not from the new
// stream.
void HostServices::SetStream(std::vector<unsigned char> bytes, HostStreamOptions options) {
  Locked hold(lock_);
  stream_ = std::move(bytes);
  options_ = options;
  position_ = 0;
  short_read_state_ = options.short_read_seed;
}

void HostServices::FailReads(StreamFault fault) {
  Locked hold(lock_);
  read_fault_ = fault;
}

void HostServices::FailSeeks(StreamFault fault) {
  Locked hold(lock_);
  seek_fault_ = fault;
}

bool HostServices::WaitForClose(DWORD timeout_ms) {
  return WaitForSingleObject(closed_, timeout_ms) == WAIT_OBJECT_0;
}

// Takes the field by reference so that it is read only once the lock is held; the result is copied
// out before the lock is released.
template <typename T>
T HostServices::CopyUnderLock(const T& field) {
  Locked hold(lock_);
  return field;
}

std::vector<HostCall> HostServices::Calls() { return CopyUnderLock(calls_); }
std::vector<StreamCall> HostServices::StreamCalls() { return CopyUnderLock(stream_calls_); }
std::vector<unsigned char> HostServices::Pcm() { return CopyUnderLock(pcm_); }
int HostServices::CountOf(HostCallKind kind) { return CopyUnderLock(counts_[KindIndex(kind)]); }

// Adds up under one lock, so the total belongs to a single moment, which separate CountOf calls
// would not ensure.
int HostServices::CallCount() {
  Locked hold(lock_);
  int count = 0;
  for (int kind_count : counts_) count += kind_count;
  return count;
}

int64_t HostServices::ReadCalls() { return CopyUnderLock(read_calls_); }
int64_t HostServices::SeekCalls() { return CopyUnderLock(seek_calls_); }
int64_t HostServices::BytesRead() { return CopyUnderLock(bytes_read_); }

// Keeps the stream, its position and the faults. As the read count restarts, StreamFault::At(3)
// strikes again on the fourth read from here.
void HostServices::ResetRecords() {
  Locked hold(lock_);
  calls_.clear();
  stream_calls_.clear();
  pcm_.clear();
  next_handle_ = kFirstOutputHandle;
  read_calls_ = 0;
  seek_calls_ = 0;
  bytes_read_ = 0;
  for (int& count : counts_) count = 0;
  first_handle_ = kNoOutputHandle;
  channels_ = 0;
  ResetEvent(closed_);
}

// Counts even when the call is not kept. The checks read these counts, so they must run before
// this: recorded first, a playback's only OutputClose would look like a second one.
void HostServices::RecordLocked(const HostCall& call) {
  ++counts_[KindIndex(call.kind)];
  if (keep_calls) calls_.push_back(call);
}

// Leaves the caller's delivered count and bytes_read_ alone; only the return value of 0 tells of
// the failure.
int HostServices::FailReadLocked(void* dest, int wanted) {
  if (keep_stream_calls) stream_calls_.push_back({.kind = StreamCallKind::kRead, .wanted = wanted, .delivered = -1});
  if (wanted > 0) {
    // A failing host may have written anything, and moved on: the plug-in
    // must use neither.
    memset(dest, 0xEE, static_cast<size_t>(wanted));
    int64_t size = static_cast<int64_t>(stream_.size());
    // Moves on by half the request, stopping at the end: in a 600-byte stream, a failed read of
    // 1000 at position 0 leaves it at 500, and another leaves it at 600.
    position_ = position_ + wanted / 2 < size ? position_ + wanted / 2 : size;
  }
  return 0;
}

void HostServices::CheckOpenLocked(int rate, int channels, int zero) {
  Check(counts_[KindIndex(HostCallKind::kOutputClose)] == 0, "OutputOpen after OutputClose");
  // The library keeps the rate in a long and refuses one below 1. On the
  // 32-bit target that bounds it to int; on a 64-bit build a rate of 2^31
  // or more passes the library and arrives cut to int, which no host sees.
  Check(rate > 0 || sizeof(long) > sizeof(int), "OutputOpen with a rate below 1");
  Check(channels > 0, "OutputOpen with no channels");
  Check(zero == 0, "OutputOpen's third argument is not 0");
}

void HostServices::CheckWriteLocked(int handle, const OutputBlock& block) {
  Check(counts_[KindIndex(HostCallKind::kOutputClose)] == 0, "OutputWrite after OutputClose");
  // Has to precede the whole-frame check, as channels_ is 0 until an open and would be the divisor
  // there.
  Check(counts_[KindIndex(HostCallKind::kOutputOpen)] > 0, "OutputWrite before any OutputOpen");
  // Later opens are allowed, but writes must keep using the first handle: after opens that
  // returned 100 and 101, only 100 passes.
  Check(handle == first_handle_, "OutputWrite to another handle than the first");
  Check(block.byte_count >= 1 && block.byte_count <= kLargestBlockBytes, "block size out of range");
  // With 6 channels a frame is 12 bytes, so 4608 bytes (384 frames) pass and 4610 do not.
  Check(block.byte_count % (2 * channels_) == 0, "block is not whole 16-bit frames");
  Check(block.length_ms >= 0, "negative stream length in a block");
  // A host reads the whole block: so does this one, cheaply, where it keeps no copy.
  if (keep_pcm) return;
  const auto* pcm = static_cast<const unsigned char*>(block.pcm);
  uint32_t sum = block_sum_;
  // Touches every 64th byte, and the line below the last one: for 130 bytes, those at 0, 64, 128
  // and 129. A block that ends short of its stated size can thus show up as a bad access.
  for (int i = 0; i < block.byte_count; i += 64) sum = sum * 31 + pcm[i];
  block_sum_ = sum + pcm[block.byte_count - 1];
}

void HostServices::CheckCloseLocked(int handle) {
  Check(counts_[KindIndex(HostCallKind::kOutputClose)] == 0, "a second OutputClose");
  Check(handle == (counts_[KindIndex(HostCallKind::kOutputOpen)] > 0 ? first_handle_ : kNoOutputHandle),
        "OutputClose with another handle than the first (or -1 when none was opened)");
}

void HostServices::CheckNotifyLocked(int code, int value) {
  Check(counts_[KindIndex(HostCallKind::kOutputClose)] == 0, "Notify after OutputClose");
  Check(code == kNotifyInfoChanged && value == 0, "Notify with other arguments than (4, 0)");
}

int PLUGIN_CALL HostServices::OutputOpen(int rate, int channels, int zero) {
  HostServices* host = Current();
  int handle;
  {
    Locked hold(host->lock_);
    if (host->check_calls) host->CheckOpenLocked(rate, channels, zero);
    host->RecordLocked({.kind = HostCallKind::kOutputOpen, .rate = rate, .channels = channels, .zero = zero});
    // Handles go up from one open to the next, while first_handle_ keeps the first and channels_
    // follows the latest.
    handle = host->next_handle_++;
    if (host->first_handle_ == kNoOutputHandle) host->first_handle_ = handle;
    host->channels_ = channels;
  }
  if (host->on_open) host->on_open(rate, channels);
  return handle;
}

int PLUGIN_CALL HostServices::OutputWrite(int handle, OutputBlock* block) {
  HostServices* host = Current();
  {
    Locked hold(host->lock_);
    if (host->check_calls) host->CheckWriteLocked(handle, *block);
    host->RecordLocked({.kind = HostCallKind::kOutputWrite,
                        .handle = handle,
                        .position_ms = block->position_ms,
                        .length_ms = block->length_ms,
                        .byte_count = block->byte_count});
    // Copied before on_write runs, so an observer that calls Pcm finds this block in it already.
    if (host->keep_pcm) {
      const auto* bytes = static_cast<const unsigned char*>(block->pcm);
      host->pcm_.insert(host->pcm_.end(), bytes, bytes + block->byte_count);
    }
  }
  if (host->on_write) host->on_write(*block);
  return 1;
}

int PLUGIN_CALL HostServices::OutputClose(int handle) {
  HostServices* host = Current();
  {
    Locked hold(host->lock_);
    if (host->check_calls) host->CheckCloseLocked(handle);
    host->RecordLocked({.kind = HostCallKind::kOutputClose, .handle = handle});
  }
  // Set after the close is recorded, so a thread woken by WaitForClose finds it counted. on_close
  // may still be running by then.
  SetEvent(host->closed_);
  if (host->on_close) host->on_close();
  return 1;
}

int PLUGIN_CALL HostServices::Notify(int code, int value) {
  HostServices* host = Current();
  {
    Locked hold(host->lock_);
    if (host->check_calls) host->CheckNotifyLocked(code, value);
    host->RecordLocked({.kind = HostCallKind::kNotify, .code = code, .value = value});
  }
  if (host->on_notify) host->on_notify();
  return 1;
}

int PLUGIN_CALL HostServices::StreamRead(void* dest, int wanted, int* delivered) {
  HostServices* host = Current();
  // Comes before the lock, so an observer may wait here without blocking other threads, and a
  // stream or fault it sets applies to this very read.
  if (host->on_read) host->on_read();
  Locked hold(host->lock_);
  if (host->check_calls) {
    Check(wanted >= 0, "StreamRead asked for a negative count");
    Check(delivered != nullptr, "StreamRead without a place for the count");
  }
  // Numbers calls from 0 and counts failed ones too.
  if (host->read_fault_.Fails(host->read_calls_++)) return host->FailReadLocked(dest, wanted);
  const HostStreamOptions& options = host->options_;
  int64_t available = static_cast<int64_t>(host->stream_.size()) - host->position_;
  // With 100 bytes and the position at 90, a request for 64 gets 10. At the end the count is 0 and
  // the call still succeeds.
  int64_t count = wanted < available ? wanted : available;
  if (count < 0) count = 0;
  if (options.max_read_bytes > 0 && count > options.max_read_bytes) count = options.max_read_bytes;
  // Zero can mean off because xorshift never leaves a state of 0. The result lies between 1 and
  // the capped count, never 0, which would look like the end of the stream.
  if (options.short_read_seed != 0 && count > 1) {
    // xorshift64: cheap, and the same reads for the same seed.
    uint64_t& x = host->short_read_state_;
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    count = 1 + static_cast<int64_t>(x % static_cast<uint64_t>(count));
  }
  if (count > 0) {
    memcpy(dest, host->stream_.data() + host->position_, static_cast<size_t>(count));
  }
  host->position_ += count;
  host->bytes_read_ += count;
  *delivered = static_cast<int>(count);
  if (host->keep_stream_calls) {
    host->stream_calls_.push_back({.kind = StreamCallKind::kRead, .wanted = wanted, .delivered = *delivered});
  }
  return 1;
}

int PLUGIN_CALL HostServices::StreamSeek(int offset, int origin, int* position) {
  HostServices* host = Current();
  Locked hold(host->lock_);
  if (host->check_calls) {
    Check(position != nullptr, "StreamSeek without a place for the position");
    Check(origin >= 0 && origin <= 2, "StreamSeek with an unknown origin");
  }
  if (host->keep_stream_calls) host->stream_calls_.push_back({.kind = StreamCallKind::kSeek, .offset = offset, .origin = origin});
  // The fault test stands first so that seeks on an unseekable stream are counted as well.
  if (host->seek_fault_.Fails(host->seek_calls_++) || !host->options_.seekable) return 0;
  int64_t base;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = host->position_; break;
    case 2: base = static_cast<int64_t>(host->stream_.size()); break;
    default: return 0;
  }
  // Added in 64 bits, so a large offset cannot wrap. In a 100-byte stream, origin 2 with offset
  // -10 gives 90, and offset 0 gives 100, which is allowed; offset 1 is refused and the position
  // stays.
  int64_t target = base + offset;
  if (target < 0 || target > static_cast<int64_t>(host->stream_.size())) return 0;
  host->position_ = target;
  *position = static_cast<int>(target);
  return 1;
}
