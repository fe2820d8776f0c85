// Native stand-in for the Windows services declared in win32_api.h.
#include "platform/win32_api.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace {

// The kind decides what a successful wait does besides returning: it may clear an event, or join a
// thread.
enum class HandleKind { kThread, kEvent };

// Threads and events share one waitable object. A thread's object is
// referenced by its creator's handle and by the running thread, so either may
// let go first.
struct Waitable {
  HandleKind kind;
  // Guards signalled, thread and joinable once the object is shared.
  pthread_mutex_t mutex;
  pthread_cond_t changed;
  bool signalled = false;
  // When false, a successful wait on an event clears signalled again, so one SetEvent lets one
  // waiter through.
  bool manual_reset = true;
  // Starts at 2 for a thread and 1 for an event; Release deletes the object when the last one
  // goes.
  std::atomic<int> references;
  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID parameter = nullptr;
  // A thread signals just before it leaves the start routine, still inside
  // this module; until it is joined (guarded by mutex) it may be running here.
  pthread_t thread;
  bool joinable = false;
};

Waitable* NewWaitable(HandleKind kind, int references) {
  auto* w = new Waitable{.kind = kind, .references = references};
  pthread_mutex_init(&w->mutex, nullptr);
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  // WaitForSingleObject builds its deadline from CLOCK_MONOTONIC, so the condition must use that
  // clock; the default one, the wall clock, would make time-outs meaningless.
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&w->changed, &attr);
  pthread_condattr_destroy(&attr);
  return w;
}

void Release(Waitable* w) {
  // fetch_sub returns the count before the subtraction, so the caller that sees 1 held the last
  // reference and destroys the object.
  if (w->references.fetch_sub(1) == 1) {
    pthread_cond_destroy(&w->changed);
    pthread_mutex_destroy(&w->mutex);
    delete w;
  }
}

void Signal(Waitable* w) {
  pthread_mutex_lock(&w->mutex);
  w->signalled = true;
  // Every waiter is woken and checks signalled again under the mutex; with an auto-reset event the
  // first one clears it and the others go back to waiting.
  pthread_cond_broadcast(&w->changed);
  pthread_mutex_unlock(&w->mutex);
}

void* ThreadTrampoline(void* raw) {
  auto* w = static_cast<Waitable*>(raw);
  w->start(w->parameter);
  // The signal must come before the release: once this reference is gone, the creator closing its
  // handle could delete the object. The start routine's result is not kept.
  Signal(w);
  Release(w);
  return nullptr;
}

// Windows-1252 code points for bytes 0x80..0x9F; the five unassigned bytes
// map to the control characters of the same value, as Windows does.
const uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Outside 0x80..0x9F a byte equals its code point: 0xE9 stays 0x00E9, while 0x80 becomes 0x20AC
// through the table.
uint16_t Cp1252ToUnicode(unsigned char byte) {
  return (byte >= 0x80 && byte <= 0x9F) ? kCp1252High[byte - 0x80] : byte;
}

// Returns the byte, or -1 when the code page lacks the character.
int UnicodeToCp1252(uint16_t unit) {
  // Units 0x80..0x9F are left to the table search: 0x0081 is found at index 1 and gives byte 0x81,
  // but 0x0080 is not in the table and gives -1.
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return unit;
  for (int i = 0; i < 32; ++i) {
    if (kCp1252High[i] == unit) return 0x80 + i;
  }
  return -1;
}

// Decodes one UTF-8 sequence; returns its length, or 0 when it is invalid.
int DecodeUtf8(const unsigned char* s, int available, uint32_t* code_point) {
  unsigned char lead = s[0];
  int length;
  uint32_t value;
  if (lead < 0x80) { *code_point = lead; return 1; }
  // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 would pass 0x10FFFF, so
  // they are refused at once.
  if (lead >= 0xC2 && lead <= 0xDF) { length = 2; value = lead & 0x1F; }
  else if (lead >= 0xE0 && lead <= 0xEF) { length = 3; value = lead & 0x0F; }
  else if (lead >= 0xF0 && lead <= 0xF4) { length = 4; value = lead & 0x07; }
  else return 0;
  if (available < length) return 0;
  // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
  for (int i = 1; i < length; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (s[i] & 0x3F);
  }
  static const uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms, values past the Unicode range and surrogates. E0 80 80, for example,
  // decodes to 0, below the 0x800 a three-byte form must reach.
  if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  *code_point = value;
  return length;
}

// Stores a unit when there is room; counts it either way.
bool Put(WCHAR* dest, int dest_chars, int* count, WCHAR unit) {
  // A dest_chars of 0 is a size query: nothing is stored and dest may be null. Otherwise false
  // means the buffer is full, and the conversion gives up with 0.
  if (dest_chars != 0) {
    if (*count >= dest_chars) return false;
    dest[*count] = unit;
  }
  ++*count;
  return true;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
  // malloc(0) may return null, which a caller would take for a failed allocation.
  if (bytes == 0) bytes = 1;
  return (flags & GMEM_ZEROINIT) ? calloc(1, bytes) : malloc(bytes);
}

HGLOBAL GlobalFree(HGLOBAL memory) {
  free(memory);
  return nullptr;
}

void InitializeCriticalSection(CRITICAL_SECTION* section) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // Lets the thread that holds the section enter it again; it must leave as many times as it
  // entered.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&section->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
}

void EnterCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_lock(&section->mutex); }
void LeaveCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_unlock(&section->mutex); }
void DeleteCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_destroy(&section->mutex); }

HANDLE CreateThread(void* /*security*/, size_t stack_size, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD /*flags*/, DWORD* thread_id) {
  // One reference belongs to the returned handle, the other to the running thread, which drops it
  // in ThreadTrampoline.
  Waitable* w = NewWaitable(HandleKind::kThread, 2);
  w->start = start;
  w->parameter = parameter;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (stack_size != 0) pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread;
  // Joinable: as on Windows, a wait that succeeds means the thread has left
  // the module, which the host may unload next.
  pthread_mutex_lock(&w->mutex);
  // The new thread may finish before this call returns. Holding the mutex makes its Signal wait
  // until thread and joinable are stored, so a waiter cannot see it signalled without being able
  // to join it.
  int error = pthread_create(&thread, &attr, ThreadTrampoline, w);
  w->thread = thread;
  w->joinable = error == 0;
  pthread_mutex_unlock(&w->mutex);
  pthread_attr_destroy(&attr);
  if (error != 0) {
    // No thread exists to drop the second reference, so the count is set to 1 and Release frees
    // the object.
    w->references = 1;
    Release(w);
    return nullptr;
  }
  static std::atomic<DWORD> next_id{1};
  // The ids are a running count from 1, not the system's thread ids, and one is used up only when
  // the caller asks for it.
  if (thread_id != nullptr) *thread_id = next_id.fetch_add(1);
  return w;
}

HANDLE CreateEventA(void* /*security*/, BOOL manual_reset, BOOL initially_set,
                    const char* /*name*/) {
  Waitable* w = NewWaitable(HandleKind::kEvent, 1);
  w->manual_reset = manual_reset != FALSE;
  w->signalled = initially_set != FALSE;
  return w;
}

BOOL SetEvent(HANDLE event) {
  if (event == nullptr) return FALSE;
  Signal(static_cast<Waitable*>(event));
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  if (event == nullptr) return FALSE;
  auto* w = static_cast<Waitable*>(event);
  pthread_mutex_lock(&w->mutex);
  w->signalled = false;
  pthread_mutex_unlock(&w->mutex);
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD timeout_ms) {
  if (object == nullptr) return WAIT_FAILED;
  auto* w = static_cast<Waitable*>(object);
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  if (timeout_ms != INFINITE) {
    // The deadline is absolute, so waking early does not lengthen the wait. With 1500 ms and
    // tv_nsec at 700000000, the sum is 1200000000 ns; the carry leaves 200000000 and moves tv_sec
    // on by 2 in all.
    deadline.tv_sec += timeout_ms / 1000;
    deadline.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
  }
  pthread_mutex_lock(&w->mutex);
  // The loop absorbs spurious wake-ups. An object already signalled skips it, so a time-out of 0
  // works as a poll.
  while (!w->signalled) {
    if (timeout_ms == INFINITE) {
      pthread_cond_wait(&w->changed, &w->mutex);
    } else if (pthread_cond_timedwait(&w->changed, &w->mutex, &deadline) == ETIMEDOUT) {
      break;
    }
  }
  // Copied because the next step may clear the field, while the return value still has to report
  // success.
  bool signalled = w->signalled;
  if (signalled && w->kind == HandleKind::kEvent && !w->manual_reset) w->signalled = false;
  if (signalled && w->kind == HandleKind::kThread && w->joinable) {
    // Joining under the mutex cannot deadlock: the thread gave the mutex up at the end of Signal,
    // and its Release does not lock it. Clearing joinable keeps a second wait from joining again.
    pthread_join(w->thread, nullptr);  // it has signalled: only its return is left
    w->joinable = false;
  }
  pthread_mutex_unlock(&w->mutex);
  return signalled ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL CloseHandle(HANDLE object) {
  if (object == nullptr) return FALSE;
  auto* w = static_cast<Waitable*>(object);
  if (w->kind == HandleKind::kThread) {
    pthread_mutex_lock(&w->mutex);
    // A thread nobody joined is detached, so that the system reclaims it when it ends. One already
    // joined by a wait must not be touched again.
    if (w->joinable) pthread_detach(w->thread);
    w->joinable = false;
    pthread_mutex_unlock(&w->mutex);
  }
  // A thread still running keeps its own reference, so the object outlives this handle.
  Release(w);
  return TRUE;
}

void Sleep(DWORD ms) {
  timespec pause{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // An interrupted nanosleep writes the time left into pause, so the next round sleeps only the
  // remainder.
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

DWORD GetTickCount(void) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The cast wraps to 0 after about 49.7 days; unsigned subtraction of two readings still gives
  // the right interval across one wrap.
  return static_cast<DWORD>(now.tv_sec * 1000u + now.tv_nsec / 1000000);
}

char* lstrcpynA(char* dest, const char* source, int max_chars) {
  // max_chars counts the terminator: 4 with "hello" stores "hel". At 0 or below dest is left
  // untouched.
  if (max_chars <= 0) return dest;
  int i = 0;
  for (; i < max_chars - 1 && source[i] != '\0'; ++i) dest[i] = source[i];
  dest[i] = '\0';
  return dest;
}

int wsprintfA(char* dest, const char* format, ...) {
  // The Windows formatter never writes more than 1024 bytes.
  enum { kLimit = 1024 };
  va_list args;
  va_start(args, format);
  int wanted = vsnprintf(dest, kLimit, format, args);
  va_end(args);
  if (wanted < 0) {
    dest[0] = '\0';
    return 0;
  }
  // vsnprintf returns the length the full text would have, so 2000 is reported as the 1023
  // characters actually stored before the terminator.
  return wanted < kLimit ? wanted : kLimit - 1;
}

int _strnicmp(const char* a, const char* b, size_t count) { return strncasecmp(a, b, count); }

int MultiByteToWideChar(UINT code_page, DWORD flags, const char* source, int source_bytes,
                        WCHAR* dest, int dest_chars) {
  if (source == nullptr || dest_chars < 0) return 0;
  // A negative length means terminated text; the terminator is converted and counted too, so "ab"
  // gives 3.
  if (source_bytes < 0) source_bytes = static_cast<int>(strlen(source)) + 1;
  const auto* s = reinterpret_cast<const unsigned char*>(source);
  int count = 0;
  for (int i = 0; i < source_bytes;) {
    // Every code page other than CP_UTF8 is treated as Windows-1252, one byte to one unit.
    if (code_page != CP_UTF8) {
      if (!Put(dest, dest_chars, &count, Cp1252ToUnicode(s[i]))) return 0;
      ++i;
      continue;
    }
    uint32_t code_point;
    int used = DecodeUtf8(s + i, source_bytes - i, &code_point);
    if (used == 0) {
      // Strict callers get 0 for the whole text; for others the bad byte alone becomes 0xFFFD and
      // decoding resumes at the next byte.
      if (flags & MB_ERR_INVALID_CHARS) return 0;
      code_point = 0xFFFD;
      used = 1;
    }
    i += used;
    if (code_point >= 0x10000) {
      // Splits the character into a surrogate pair: 0x1F600 leaves 0xF600, which gives 0xD83D here
      // and 0xDE00 for the shared Put below.
      code_point -= 0x10000;
      if (!Put(dest, dest_chars, &count, static_cast<WCHAR>(0xD800 + (code_point >> 10)))) return 0;
      code_point = 0xDC00 + (code_point & 0x3FF);
    }
    if (!Put(dest, dest_chars, &count, static_cast<WCHAR>(code_point))) return 0;
  }
  return count;
}

int WideCharToMultiByte(UINT code_page, DWORD /*flags*/, const WCHAR* source, int source_chars,
                        char* dest, int dest_bytes, const char* default_char,
                        BOOL* used_default) {
  if (source == nullptr || dest_bytes < 0) return 0;
  if (source_chars < 0) {
    source_chars = 0;
    while (source[source_chars] != 0) ++source_chars;
    ++source_chars;
  }
  if (used_default != nullptr) *used_default = FALSE;
  int count = 0;
  auto put = [&](unsigned char byte) {
    // As in Put, a size of 0 only counts the bytes and never touches dest.
    if (dest_bytes != 0) {
      if (count >= dest_bytes) return false;
      dest[count] = static_cast<char>(byte);
    }
    ++count;
    return true;
  };
  for (int i = 0; i < source_chars; ++i) {
    uint32_t unit = source[i];
    if (code_page == CP_UTF8) {
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < source_chars &&
          source[i + 1] >= 0xDC00 && source[i + 1] <= 0xDFFF) {
        // Joins the pair again and steps over its second half: 0xD83D and 0xDE00 give 0x1F600.
        unit = 0x10000 + ((unit - 0xD800) << 10) + (source[++i] - 0xDC00);
      }
      bool ok;
      // The && chain stops at the first byte that does not fit, and the call then returns 0,
      // though bytes stored earlier remain in dest. 0x20AC becomes E2 82 AC.
      if (unit < 0x80) ok = put(static_cast<unsigned char>(unit));
      else if (unit < 0x800) ok = put(0xC0 | (unit >> 6)) && put(0x80 | (unit & 0x3F));
      else if (unit < 0x10000) ok = put(0xE0 | (unit >> 12)) && put(0x80 | ((unit >> 6) & 0x3F)) &&
                                    put(0x80 | (unit & 0x3F));
      else ok = put(0xF0 | (unit >> 18)) && put(0x80 | ((unit >> 12) & 0x3F)) &&
                put(0x80 | ((unit >> 6) & 0x3F)) && put(0x80 | (unit & 0x3F));
      if (!ok) return 0;
      continue;
    }
    int byte = UnicodeToCp1252(static_cast<uint16_t>(unit));
    if (byte < 0) {
      // A surrogate pair is one character: one default character stands for it.
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < source_chars &&
          source[i + 1] >= 0xDC00 && source[i + 1] <= 0xDFFF) {
        ++i;
      }
      // Only the first byte of default_char is used, and '?' stands in when it is null.
      byte = default_char != nullptr ? static_cast<unsigned char>(*default_char) : '?';
      if (used_default != nullptr) *used_default = TRUE;
    }
    if (!put(static_cast<unsigned char>(byte))) return 0;
  }
  return count;
}
