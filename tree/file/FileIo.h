// The system side of tree files: an atomic save to a path (SaveTarget.cpp,
// TemporaryFile.*), a save to a stream (StreamSave.cpp), and reading a file
// or a stream whole (FileRead.cpp); opening a file to read and the errors
// are in FileDescriptor.h. Failures throw std::system_error naming the path.
#ifndef STRINGTREE_TREE_FILE_FILEIO_H
#define STRINGTREE_TREE_FILE_FILEIO_H

#include "tree/file/FileDescriptor.h"
#include "tree/file/FileWriter.h"

#include <functional>
#include <iosfwd>
#include <vector>

namespace stringtree::detail {

// Writes a tree file into the space it is given.
using FileProducer = std::function<void(FileSpace &space)>;

// Writes a new file beside path, flushes it to the disk and renames it over
// path, so a crash or a full disk leaves the old file whole; on failure the
// new file is removed. who names the caller in messages.
void SaveToPath(const char *path, const char *who, const FileProducer &write);
// Writes to stream and flushes it; a failed stream throws std::system_error
// with the errno the stream layer gives (a file stream's ENOSPC, EFBIG),
// else EIO. A file of more than a few megabytes is first written to an
// unnamed file in TMPDIR (or /tmp), then copied to the stream; in memory
// only where no such file can be made.
void SaveToStream(std::ostream &stream, const char *who,
                  const FileProducer &write);

// The bytes of a tree file to check, read head first: an input that does
// not begin as a tree file is read no further than its header, and one
// whose header is sound exactly to the length it gives; a byte more is put
// after them when the input goes on (a file's next byte read, a stream's
// looked at in its buffer and left there), for the checks to refuse. A
// stream is read whatever its exception mask holds; a failure of it throws
// std::system_error with the errno the stream layer gives, else EIO. From
// a path, only a regular file: a FIFO or a device is refused, not waited
// on.
std::vector<unsigned char> ReadTreeFile(const char *path, const char *who);
std::vector<unsigned char> ReadTreeStream(std::istream &in, const char *who);

} // namespace stringtree::detail

#endif
