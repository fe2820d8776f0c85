// The few console facts the command-line tools need that differ between systems.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

// True when the stream is an interactive terminal (not a file or a pipe).
bool IsTerminal(FILE* stream);

// Bytes written to the stream go out unchanged (no line-ending translation).
void SetBinaryMode(FILE* stream);

// The width of the terminal the stream writes to, in columns; 0 when it is
// not a terminal or the width is unknown.
int TerminalColumns(FILE* stream);

// Writes UTF-8 text in the encoding the reader of the stream expects: on a
// Windows console as wide characters; elsewhere in the locale's encoding
// (on Windows: the console's output code page, or without a console UTF-8
// when the environment's locale names it, else the ANSI code page). What the
// encoding cannot hold becomes '?'.
void WriteText(FILE* stream, const std::string& utf8);

// The program's arguments as UTF-8: on Windows from the wide command line,
// so that names outside the ANSI code page survive; elsewhere as given.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// From now on the first Ctrl-C (SIGINT; on Windows the console's Ctrl-C or
// Ctrl-Break) only sets the flag that Interrupted() reads; a second one ends
// the program as usual.
void CatchInterrupt();
// True once a Ctrl-C has come since CatchInterrupt; safe on any thread.
bool Interrupted();
