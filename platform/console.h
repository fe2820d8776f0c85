// The few console facts the command-line tools need that differ between systems.
#pragma once

#include <stdio.h>

// True when the stream is an interactive terminal (not a file or a pipe).
bool IsTerminal(FILE* stream);

// Bytes written to the stream go out unchanged (no line-ending translation).
void SetBinaryMode(FILE* stream);
