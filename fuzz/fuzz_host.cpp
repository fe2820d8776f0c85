/*
 * Plays the host to one plug-in instance: Bind puts the static services into the instance's slots,
 * and each of them finds its object through g_host. Reads and seeks move one position over the
 * input bytes, with failures and short reads as the options ask. The output calls must come as
 * open, write, close, and their counters are never reset, so one object serves one playback. The
 * close, or the block that reaches the cap, sets the event that done() hands out.
 */
#include "fuzz/fuzz_host.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fuzz/oracle.h"
#include "playback/playback_state.h"

namespace {

// The services get no context argument: one host at a time.
FuzzHost* g_host = nullptr;

constexpr int kNotifyInfoChanged = 4;
constexpr intptr_t kUntouched = 0x5A5A5A5;

// Gives `field` itself when no terminator lies within it, so callers test for less than the
// field's size.
size_t BoundedLength(const char* text, size_t field) { return strnlen(text, field); }

}  // namespace

void FuzzFail(const char* what) {
  fprintf(stderr, "fuzz host: %s\n", what);
  abort();
}

void FuzzFailf(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  FuzzFail(text);
}

int CheckedGetInfo(PluginInstance* instance, bool read_texts) {
  StreamInfo record;
  memset(&record, 0xA5, sizeof record);  // an untouched length reads as negative
  record.reserved_20 = kUntouched;
  int result = instance->GetInfo(instance, &record);
  FuzzCheck(result == 0 || result == 1, "GetInfo returned neither 0 nor 1");
  FuzzCheck(record.reserved_20 == kUntouched, "GetInfo wrote the slot it must leave alone");
  if (result == 0) return 0;
  // The pattern left in a slot GetInfo forgot fails every check below.
  FuzzCheck(record.zero == 0, "GetInfo's first slot is not 0");
  FuzzCheck(record.stereo == 0 || record.stereo == 1, "GetInfo's stereo flag is not 0 or 1");
  FuzzCheck(record.length_ms >= 0, "GetInfo reported a negative length");
  // The addresses are compared, not the contents: the pointers must lead into this instance's own
  // state. That needs no read of the texts, so it holds even while another thread rewrites them.
  PlaybackState* state = StateOf(instance);
  FuzzCheck(record.title == state->title_text && record.audio_text == state->audio_text &&
                record.format_text == state->format_text,
            "GetInfo's text pointers are not its own fields");
  if (!read_texts) return 1;
  // Each text must end inside its field; reading all of it lets ASan check it.
  FuzzCheck(BoundedLength(record.title, 1024) < 1024, "title longer than 1023 bytes (or unterminated)");
  FuzzCheck(BoundedLength(record.audio_text, 128) < 128, "audio text runs past its field");
  FuzzCheck(BoundedLength(record.format_text, 256) < 256, "format text runs past its field");
  return 1;
}

FuzzHost::FuzzHost(const uint8_t* data, size_t size, FuzzStreamOptions options)
    : data_(data), size_(size), options_(options) {
  // Manual reset: once set, the event stays set, so a wait that starts late still returns and a
  // second SetEvent changes nothing.
  done_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (done_ == nullptr) FuzzFail("cannot create an event");
  g_host = this;
}

// The plug-in must make no more service calls by now: they would go through a null g_host.
FuzzHost::~FuzzHost() {
  g_host = nullptr;
  CloseHandle(done_);
}

void FuzzHost::Bind(PluginInstance* instance) {
  instance_ = instance;
  instance->OutputOpen = OutputOpen;
  instance->OutputWrite = OutputWrite;
  instance->OutputClose = OutputClose;
  instance->Notify = Notify;
  instance->StreamRead = StreamRead;
  instance->StreamSeek = StreamSeek;
}

int PLUGIN_CALL FuzzHost::OutputOpen(int rate, int channels, int zero) {
  FuzzHost* host = g_host;
  host->output_calls_.fetch_add(1);
  FuzzCheck(host->closes_.load() == 0, "OutputOpen after OutputClose");
  // The library keeps the rate in a long and refuses one below 1. On the
  // 32-bit target that bounds it to int; on this 64-bit build a rate of 2^31
  // or more passes the library and arrives cut to int, which the target
  // cannot see.
  FuzzCheck(rate > 0 || sizeof(long) > sizeof(int), "OutputOpen with a rate below 1");
  // OutputWrite divides by twice this count, so zero must not get past here.
  FuzzCheck(channels > 0, "OutputOpen with no channels");
  FuzzCheck(zero == 0, "OutputOpen's third argument is not 0");
  // Each open gets a new handle, 100 and then 101, but only the first is kept. A plug-in that
  // reopens and then writes to 101 is thereby caught.
  int handle = host->next_handle_++;
  if (host->opens_++ == 0) host->first_handle_ = handle;
  host->channels_ = channels;
  if (host->oracle != nullptr) host->oracle->OnOutputOpen(rate, channels);
  return handle;
}

int PLUGIN_CALL FuzzHost::OutputWrite(int handle, OutputBlock* block) {
  FuzzHost* host = g_host;
  host->output_calls_.fetch_add(1);
  FuzzCheck(host->closes_.load() == 0, "OutputWrite after OutputClose");
  // Before an open first_handle_ is -1 and channels_ is 0: a write to handle -1 would pass the
  // next check and then divide by zero.
  FuzzCheck(host->opens_ > 0, "OutputWrite before any OutputOpen");
  FuzzCheck(handle == host->first_handle_, "OutputWrite to another handle than the first");
  FuzzCheck(block->byte_count >= 1 && block->byte_count <= 32768, "block size out of range");
  // With two channels a frame is 4 bytes: 4096 passes, 4098 does not.
  FuzzCheck(block->byte_count % (2 * host->channels_) == 0, "block is not whole 16-bit frames");
  FuzzCheck(block->length_ms >= 0, "negative stream length in a block");
  // A host reads the whole block: so does this one, cheaply.
  const auto* pcm = static_cast<const uint8_t*>(block->pcm);
  uint32_t sum = host->checksum_;
  // One byte in 64, then the last one, which the step usually misses: 4096 bytes are read at 0, 64
  // and so on to 4032, then at 4095. A block shorter than its count can so be noticed at its end.
  for (int i = 0; i < block->byte_count; i += 64) sum = sum * 31 + pcm[i];
  host->checksum_ = sum + pcm[block->byte_count - 1];
  if (host->oracle != nullptr) host->oracle->OnBlock(*block);
  int index = host->blocks_.fetch_add(1);
  if (host->on_block != nullptr) host->on_block(host->hook_context, index);
  // Equality sets the event once, at index 255 for a cap of 256. Later blocks are still accepted,
  // and the hook has run before the waiter wakes.
  if (index + 1 == host->block_cap) SetEvent(host->done_);
  return 1;
}

int PLUGIN_CALL FuzzHost::OutputClose(int handle) {
  FuzzHost* host = g_host;
  host->output_calls_.fetch_add(1);
  // fetch_add gives the count before this call: 0 for the first close, 1 for a second.
  FuzzCheck(host->closes_.fetch_add(1) == 0, "a second OutputClose");
  FuzzCheck(handle == (host->opens_ > 0 ? host->first_handle_ : -1),
            "OutputClose with another handle than the first (or -1 when none was opened)");
  if (host->oracle != nullptr) host->oracle->OnOutputClose();
  SetEvent(host->done_);
  return 1;
}

int PLUGIN_CALL FuzzHost::Notify(int code, int value) {
  FuzzHost* host = g_host;
  host->output_calls_.fetch_add(1);
  FuzzCheck(host->closes_.load() == 0, "Notify after OutputClose");
  FuzzCheck(code == kNotifyInfoChanged && value == 0, "Notify with other arguments than (4, 0)");
  // The host asks at once, on the decoding thread: the lock is re-entrant.
  FuzzCheck(CheckedGetInfo(host->instance_) == 1, "no stream information right after Notify");
  return 1;
}

int PLUGIN_CALL FuzzHost::StreamRead(void* dest, int wanted, int* delivered) {
  FuzzHost* host = g_host;
  FuzzCheck(wanted >= 0, "StreamRead asked for a negative count");
  FuzzCheck(delivered != nullptr, "StreamRead without a place for the count");
  // At the end of the stream the count is 0 and the call still succeeds; a return of 0 means a
  // failed read, and leaves *delivered unwritten.
  int64_t count = static_cast<int64_t>(host->size_) - host->position_;
  if (count > wanted) count = wanted;
  if (count < 0) count = 0;
  if (host->options_.max_read_bytes > 0 && count > host->options_.max_read_bytes) {
    count = host->options_.max_read_bytes;
  }
  if (host->options_.fail_reads_after >= 0) {
    // The limit counts bytes handed out, including those read again after a seek. With a limit of
    // 150 and 100 delivered, a read of 80 is cut to 50, and the next that would deliver anything
    // fails.
    int64_t left = host->options_.fail_reads_after - host->delivered_;
    if (left <= 0 && count > 0) return 0;
    if (count > left) count = left;
  }
  if (count > 0) memcpy(dest, host->data_ + host->position_, static_cast<size_t>(count));
  host->position_ += count;
  host->delivered_ += count;
  *delivered = static_cast<int>(count);
  return 1;
}

int PLUGIN_CALL FuzzHost::StreamSeek(int offset, int origin, int* position) {
  FuzzHost* host = g_host;
  FuzzCheck(position != nullptr, "StreamSeek without a place for the position");
  if (!host->options_.seekable || host->fail_seeks_.load()) return 0;
  int64_t base;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = host->position_; break;
    case 2: base = static_cast<int64_t>(host->size_); break;
    default: FuzzFail("StreamSeek with an unknown origin");
  }
  // Summed in 64 bits, so no offset can overflow. The end itself is a valid target: in 1000 bytes,
  // origin 2 with offset 0 gives 1000, while offset 1 is refused and leaves the position as it
  // was.
  int64_t target = base + offset;
  if (target < 0 || target > static_cast<int64_t>(host->size_)) return 0;
  host->position_ = target;
  *position = static_cast<int>(target);
  return 1;
}
