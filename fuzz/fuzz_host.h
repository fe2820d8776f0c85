// A cheap host for the fuzz target: the six services over one in-memory
// stream, checking on every call what a host relies on. A broken promise
// aborts, which libFuzzer reports as a crash with the input that caused it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include "plugin/host_interface.h"

class Oracle;

struct FuzzStreamOptions {
  bool seekable = true;
  int64_t fail_reads_after = -1;  // reads fail once this many bytes went out (-1: never)
  int max_read_bytes = 0;         // 0: as many as asked
};

// Called on the decoding thread from inside OutputWrite, after block `index`
// (0-based) of the current playback.
typedef void (*BlockHook)(void* context, int index);

class FuzzHost {
 public:
  FuzzHost(const uint8_t* data, size_t size, FuzzStreamOptions options);
  ~FuzzHost();
  FuzzHost(const FuzzHost&) = delete;
  FuzzHost& operator=(const FuzzHost&) = delete;

  void Bind(PluginInstance* instance);
  void FailSeeks() { fail_seeks_.store(true); }

  // Set once OutputClose arrived or `block_cap` blocks were written.
  HANDLE done() const { return done_; }
  int block_cap = 256;
  BlockHook on_block = nullptr;
  void* hook_context = nullptr;
  // Follows every output call, before the hook (null: none).
  Oracle* oracle = nullptr;

  int closes() const { return closes_.load(); }
  int output_calls() const { return output_calls_.load(); }
  int blocks() const { return blocks_.load(); }

 private:
  static int PLUGIN_CALL OutputOpen(int rate, int channels, int zero);
  static int PLUGIN_CALL OutputWrite(int handle, OutputBlock* block);
  static int PLUGIN_CALL OutputClose(int handle);
  static int PLUGIN_CALL Notify(int code, int value);
  static int PLUGIN_CALL StreamRead(void* dest, int wanted, int* delivered);
  static int PLUGIN_CALL StreamSeek(int offset, int origin, int* position);

  PluginInstance* instance_ = nullptr;
  const uint8_t* data_;
  size_t size_;
  FuzzStreamOptions options_;
  int64_t position_ = 0;
  int64_t delivered_ = 0;
  std::atomic<bool> fail_seeks_{false};
  HANDLE done_;
  // Only the decoding thread writes these, the main thread reads them after
  // Close has joined it; atomics keep that visible without a lock.
  std::atomic<int> output_calls_{0};
  std::atomic<int> closes_{0};
  std::atomic<int> blocks_{0};
  int first_handle_ = -1;
  int opens_ = 0;
  int channels_ = 0;
  uint32_t checksum_ = 0;
  int next_handle_ = 100;
};

// GetInfo with the record checked; returns its result. The texts live in
// the instance and every GetInfo rewrites them, so they are read only when
// no other thread may call GetInfo at the same time.
int CheckedGetInfo(PluginInstance* instance, bool read_texts = true);

// Prints the broken promise and aborts.
[[noreturn]] void FuzzFail(const char* what);
[[noreturn]] void FuzzFailf(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void FuzzCheck(bool ok, const char* what) {
  if (!ok) FuzzFail(what);
}
