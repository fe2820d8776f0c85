/*
 * Answers questions about files through stat, descriptor flags and /proc, taking names as the
 * bytes given.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

FILE* OpenFile(const std::string& path, const char* mode) { return fopen(path.c_str(), mode); }

bool RemoveFile(const std::string& path) { return remove(path.c_str()) == 0; }

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  // A device and inode pair identifies a file; stat follows links, so a link matches its target.
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool CanRewriteFromStart(FILE* stream) {
  int fd = fileno(stream);
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_APPEND) != 0) return false;
  return lseek(fd, 0, SEEK_CUR) == 0;
}

std::string ProgramDirectory() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  // readlink adds no terminator, so its count alone gives the length.
  std::string text(path, static_cast<size_t>(n));
  size_t slash = text.rfind('/');
  // Keeping the slash turns /opt/bin/tool into /opt/bin/ for the caller.
  return slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
}
