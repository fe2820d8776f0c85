#include "platform/console.h"

#include <unistd.h>

bool IsTerminal(FILE* stream) { return isatty(fileno(stream)) != 0; }

// POSIX streams never translate line endings.
void SetBinaryMode(FILE*) {}
