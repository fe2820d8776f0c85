/*
 * Passes UTF-8 names to the wide Windows file calls and brings the program's path back as UTF-8.
 * Paths go through Widen first. SameFile compares what IdentityOf reads from an opened handle, so
 * the spelling of a path plays no part. CanRewriteFromStart works on the handle beneath a C stream
 * instead of a name.
 */
#include "platform/file_system.h"

#include <io.h>
#include <windows.h>

namespace {

std::wstring Widen(const std::string& utf8) {
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], n);
  // The count included the terminator, which must not stay in the string as a character of its
  // own.
  wide.resize(static_cast<size_t>(n - 1));
  return wide;
}

// The volume and file index that name a file whatever the path.
bool IdentityOf(const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
  // Access 0 asks for attributes only, the full sharing flags tolerate other users of the file,
  // and backup semantics let a directory be opened too.
  HANDLE file = CreateFileW(Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = GetFileInformationByHandle(file, info) != 0;
  CloseHandle(file);
  return ok;
}

}  // namespace

FILE* OpenFile(const std::string& path, const char* mode) {
  return _wfopen(Widen(path).c_str(), Widen(mode).c_str());
}

bool RemoveFile(const std::string& path) { return DeleteFileW(Widen(path).c_str()) != 0; }

bool IsDirectory(const std::string& path) {
  DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool SameFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION first, second;
  return IdentityOf(a, &first) && IdentityOf(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

bool CanRewriteFromStart(FILE* stream) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) return false;
  // Whether the handle appends cannot be asked (Wine grants the same access
  // either way); an empty file at its start is one made for this output.
  LARGE_INTEGER zero{}, at{}, size{};
  return SetFilePointerEx(handle, zero, &at, FILE_CURRENT) != 0 && at.QuadPart == 0 &&
         GetFileSizeEx(handle, &size) != 0 && size.QuadPart == 0;
}

std::string ProgramDirectory() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A return of MAX_PATH means the path was cut short, so it counts as unknown.
  if (n == 0 || n >= MAX_PATH) return std::string();
  std::wstring wide(path, n);
  size_t slash = wide.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return std::string();
  wide.resize(slash + 1);
  int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &text[0], bytes, nullptr, nullptr);
  // Length -1 counted the terminator as well; it is dropped here.
  text.resize(static_cast<size_t>(bytes - 1));
  return text;
}
