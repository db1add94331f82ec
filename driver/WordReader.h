// Reads whitespace-separated words from a C stdio stream, the way "%s" does,
// but never past the buffer: a word longer than 255 bytes is cut to its first
// 255 bytes and the rest of it is skipped.
#ifndef STRINGTREE_DRIVER_WORDREADER_H
#define STRINGTREE_DRIVER_WORDREADER_H

#include "driver/SelfCheck.h"

#include <cstdio>

// Reads the next word into buffer, NUL-terminated. False at the end of the
// file or on a read error, when no word was read.
bool ReadWord(FILE *file, char (&buffer)[kWorkBufferSize]);

#endif
