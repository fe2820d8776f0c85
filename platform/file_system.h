// Files by UTF-8 name, and the facts about them the command-line tools need
// that differ between systems. On Windows the names go to the wide calls, so
// that names outside the ANSI code page work.
#pragma once

#include <stdio.h>

#include <string>

// fopen with a UTF-8 name.
FILE* OpenFile(const std::string& path, const char* mode);
// remove() with a UTF-8 name; true when the file is gone.
bool RemoveFile(const std::string& path);
// True when the path names a directory.
bool IsDirectory(const std::string& path);
// True when both paths name one existing file, however spelled (links,
// relative and absolute names, case on Windows).
bool SameFile(const std::string& a, const std::string& b);
// True when the stream is a regular file, at its start, that may be sought
// in and written at any place: not opened for appending (on Windows, where
// that cannot be asked: an empty file).
bool CanRewriteFromStart(FILE* stream);
// The directory of the running program, with a trailing separator; empty
// when unknown.
std::string ProgramDirectory();
