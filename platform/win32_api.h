// The Windows services the plug-in and its test host call.
//
// On Windows this is <windows.h> itself. On the native build it is a small
// stand-in of our own that gives the same calls the behaviour the code relies
// on: fixed or zero-filled allocation, a re-entrant critical section, threads
// and events that can be waited for with a time-out, the ANSI text helpers,
// wsprintfA with its 1024-byte limit, _strnicmp, and UTF-8 <-> ANSI
// conversion (the stand-in's ANSI code page is Windows-1252).
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <string.h>
#else

#include <stddef.h>
#include <stdint.h>

#include <pthread.h>

#define __cdecl  // NOLINT(bugprone-reserved-identifier): the Windows name the shared code spells
#define WINAPI

typedef int BOOL;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef void* HANDLE;
typedef void* HGLOBAL;
typedef void* LPVOID;
typedef uint16_t WCHAR;
typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);

#define TRUE 1
#define FALSE 0

#define GMEM_FIXED 0x0000u
#define GMEM_ZEROINIT 0x0040u
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

#define CP_ACP 0u
#define CP_UTF8 65001u
#define MB_ERR_INVALID_CHARS 0x00000008u

struct CRITICAL_SECTION {
  pthread_mutex_t mutex;
};

HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
HGLOBAL GlobalFree(HGLOBAL memory);  // NULL on success

void InitializeCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);

// stack_size is the whole stack, as with this flag on Windows, given or not.
constexpr DWORD STACK_SIZE_PARAM_IS_A_RESERVATION = 0x00010000;
HANDLE CreateThread(void* security, size_t stack_size, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, DWORD* thread_id);
HANDLE CreateEventA(void* security, BOOL manual_reset, BOOL initially_set, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Threads are signalled once they have ended; events while they are set.
DWORD WaitForSingleObject(HANDLE object, DWORD timeout_ms);
BOOL CloseHandle(HANDLE object);
void Sleep(DWORD ms);
DWORD GetTickCount(void);

char* lstrcpynA(char* dest, const char* source, int max_chars);
int wsprintfA(char* dest, const char* format, ...) __attribute__((format(printf, 2, 3)));
// NOLINTNEXTLINE(bugprone-reserved-identifier): the C runtime name the shared code calls on Windows
int _strnicmp(const char* a, const char* b, size_t count);

// The stand-in's ANSI code page has one byte per character.
inline BOOL IsDBCSLeadByte(unsigned char) { return FALSE; }
int MultiByteToWideChar(UINT code_page, DWORD flags, const char* source, int source_bytes,
                        WCHAR* dest, int dest_chars);
int WideCharToMultiByte(UINT code_page, DWORD flags, const WCHAR* source, int source_chars,
                        char* dest, int dest_bytes, const char* default_char,
                        BOOL* used_default);

#endif
