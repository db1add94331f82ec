// The size of the program's work buffers: the text of a word, its
// upper-cased copy and the random string of the benchmark.
#ifndef STRINGTREE_DRIVER_WORKBUFFER_H
#define STRINGTREE_DRIVER_WORKBUFFER_H

constexpr int kWorkBufferSize = 256; // 255 characters and the terminator

using WorkBuffer = char[kWorkBufferSize];

#endif
