// plughost's texts: UTF-8 inside the program, the plug-in's ANSI texts
// converted at the boundary, and everything printed in the encoding the
// reader of the stream expects (platform/console.h).
#pragma once

#include <stdio.h>

#include <string>

// The plug-in's texts are in the ANSI code page (Windows-1252 on the native build).
std::string AnsiToUtf8(const std::string& ansi);
// The name as an ANSI program sees it, '?' for what the code page cannot hold.
std::string Utf8ToAnsi(const std::string& utf8);

// Writes the UTF-8 text and flushes.
void Print(FILE* stream, const std::string& utf8);
