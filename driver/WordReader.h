// The optional word file: opened only when it is a regular file, and read as
// whitespace-separated words the way "%s" reads them, but never past the
// buffer: a word longer than 255 bytes is cut to its first 255 bytes and the
// rest of it is skipped.
#ifndef STRINGTREE_DRIVER_WORDREADER_H
#define STRINGTREE_DRIVER_WORDREADER_H

#include "driver/WorkBuffer.h"

#include <cstdio>

// Opens name for reading when it is a regular file or a link to one. A
// missing file is null without a word; anything else that cannot be read as
// words (a directory, a FIFO, a device, a file without read access) is null
// with a one-line note on standard error. Never blocks on a FIFO. Throws
// std::bad_alloc when there is no memory for the stream.
FILE *OpenWordFile(const char *name);

// Reads the next word into buffer, NUL-terminated. False at the end of the
// file or on a read error (std::ferror tells which), when no word was read.
bool ReadWord(FILE *file, WorkBuffer &buffer);

#endif
