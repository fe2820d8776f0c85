#include "platform/console.h"

#include <fcntl.h>
#include <io.h>

bool IsTerminal(FILE* stream) { return _isatty(_fileno(stream)) != 0; }

void SetBinaryMode(FILE* stream) { _setmode(_fileno(stream), _O_BINARY); }
