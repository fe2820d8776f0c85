// A host player's services over an in-memory stream, recording every call,
// and on request checking at every call what a player relies on.
//
// The services get no context argument, so one HostServices object at a
// time is the host of the process: making a second while one exists aborts.
// The decoding thread calls the output services with the plug-in's lock
// held; observers run there too.
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

#include "host/locked.h"
#include "plugin/host_interface.h"

struct HostStreamOptions {
  bool seekable = true;
  // At most this many bytes per read (0: as many as asked).
  int max_read_bytes = 0;
  // Non-zero: each read delivers from 1 byte to what it may, at random, the
  // same for the same seed.
  uint64_t short_read_seed = 0;
};

// Which calls of one stream service fail: the one numbered `call`, counted
// from 0 as ReadCalls (SeekCalls) counts them, or with `onward` that one and
// every call after it. The default fails none.
struct StreamFault {
  int64_t call = -1;
  bool onward = false;

  static StreamFault At(int64_t call) { return {call, false}; }
  static StreamFault From(int64_t call) { return {call, true}; }
  bool Fails(int64_t number) const { return call >= 0 && (number == call || (onward && number > call)); }
};

// What the first OutputOpen of a playback returns; each later one returns
// the next number.
constexpr int kFirstOutputHandle = 100;

enum class HostCallKind { kOutputOpen, kOutputWrite, kOutputClose, kNotify };

// One call of an output service with its arguments; the fields of the other
// kinds stay 0.
struct HostCall {
  HostCallKind kind;
  int rate = 0;         // OutputOpen
  int channels = 0;     // OutputOpen
  int zero = 0;         // OutputOpen's third argument
  int handle = 0;       // OutputWrite, OutputClose
  int position_ms = 0;  // OutputWrite
  int length_ms = 0;    // OutputWrite
  int byte_count = 0;   // OutputWrite
  int code = 0;         // Notify
  int value = 0;        // Notify
};

enum class StreamCallKind { kRead, kSeek };

// One call of a stream service with its arguments; the fields of the other
// kind stay 0.
struct StreamCall {
  StreamCallKind kind;
  int wanted = 0;     // StreamRead: bytes asked for
  int delivered = 0;  // StreamRead: bytes delivered, -1 when the read failed
  int offset = 0;     // StreamSeek
  int origin = 0;     // StreamSeek
};

class HostServices {
 public:
  // Aborts while another one exists.
  HostServices();
  ~HostServices();
  HostServices(const HostServices&) = delete;
  HostServices& operator=(const HostServices&) = delete;

  // Writes the six services into the host's slots of the record.
  void Bind(PluginInstance* instance);
  // A new stream, read from its start; the faults below stay as they are.
  void SetStream(std::vector<unsigned char> bytes, HostStreamOptions options = {});
  // The StreamRead (StreamSeek) calls that fail from now on, in place of the
  // fault set before; it stays until replaced (ResetRecords only starts the
  // count of calls again). A failed read scribbles over its destination and
  // moves the position on; a failed seek moves nothing.
  void FailReads(StreamFault fault);
  void FailSeeks(StreamFault fault);

  // True once OutputClose has been called since the last ResetRecords.
  bool WaitForClose(DWORD timeout_ms);

  // Run inside the services, on the calling (decoding) thread.
  std::function<void(const OutputBlock&)> on_write;
  std::function<void()> on_notify;
  std::function<void(int rate, int channels)> on_open;
  std::function<void()> on_close;  // after the closed event is set
  std::function<void()> on_read;   // first thing in every StreamRead
  bool keep_pcm = true;
  // False: the output calls are counted (CountOf, CallCount) but not kept
  // (Calls is empty), which costs nothing per block.
  bool keep_calls = true;
  // True: the stream calls are kept too (StreamCalls), for the suites that
  // check what the adaptor asks of the host. Off by default: a stream read a
  // byte at a time makes a call per byte.
  bool keep_stream_calls = false;
  // True: every service checks its arguments and the order of the calls of
  // one playback (one OutputClose, nothing after it, blocks of whole frames
  // to the first handle, ...) and reads each block; a broken promise prints
  // what broke and aborts, which a fuzzer reports with its input.
  bool check_calls = false;

  std::vector<HostCall> Calls();
  std::vector<StreamCall> StreamCalls();
  std::vector<unsigned char> Pcm();
  int CountOf(HostCallKind kind);
  // Output calls and notifications, of every kind.
  int CallCount();
  int64_t ReadCalls();
  int64_t SeekCalls();
  // What the successful reads delivered, in bytes.
  int64_t BytesRead();
  void ResetRecords();

 private:
  static HostServices* Current();
  static int PLUGIN_CALL OutputOpen(int rate, int channels, int zero);
  static int PLUGIN_CALL OutputWrite(int handle, OutputBlock* block);
  static int PLUGIN_CALL OutputClose(int handle);
  static int PLUGIN_CALL Notify(int code, int value);
  static int PLUGIN_CALL StreamRead(void* dest, int wanted, int* delivered);
  static int PLUGIN_CALL StreamSeek(int offset, int origin, int* position);

  // A copy of one of the fields below, taken under the lock.
  template <typename T>
  T CopyUnderLock(const T& field);
  // With the lock held.
  void RecordLocked(const HostCall& call);
  // A failed StreamRead: recorded, and like a failing host it scribbles over
  // the destination and moves its position on.
  int FailReadLocked(void* dest, int wanted);
  void CheckOpenLocked(int rate, int channels, int zero);
  void CheckWriteLocked(int handle, const OutputBlock& block);
  void CheckCloseLocked(int handle);
  void CheckNotifyLocked(int code, int value);

  HostLock lock_;          // guards everything below
  HANDLE closed_;          // manual-reset event, set by OutputClose
  std::vector<unsigned char> stream_;
  HostStreamOptions options_;
  int64_t position_ = 0;
  StreamFault read_fault_;
  StreamFault seek_fault_;
  uint64_t short_read_state_ = 0;
  int next_handle_ = kFirstOutputHandle;
  int64_t read_calls_ = 0;
  int64_t seek_calls_ = 0;
  int64_t bytes_read_ = 0;
  int counts_[4] = {};  // per HostCallKind
  int first_handle_ = kNoOutputHandle;
  int channels_ = 0;    // of the last OutputOpen
  uint32_t block_sum_ = 0;
  std::vector<HostCall> calls_;
  std::vector<StreamCall> stream_calls_;
  std::vector<unsigned char> pcm_;
};

