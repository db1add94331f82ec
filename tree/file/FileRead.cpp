// Reading a tree file whole, from a path or a stream, head first: the
// header says how much more to read.
#include "tree/file/FileConstants.h"
#include "tree/file/FileDescriptor.h"
#include "tree/file/FileIo.h"
#include "tree/file/RethrowingStream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace stringtree::detail {

namespace {

// Gives up to n bytes into `into`, 0 at the end of the input.
using ByteSource = std::function<size_t(unsigned char *into, size_t n)>;

// Appends bytes from read until bytes holds wanted of them or the input
// ends. Grows a chunk at a time, so a false length costs only what really
// arrives.
void ReadUpTo(std::vector<unsigned char> &bytes, uint64_t wanted,
              const ByteSource &read) {
  constexpr size_t kChunk = size_t{1} << 20;
  while (bytes.size() < wanted) {
    const size_t old = bytes.size();
    const size_t chunk =
        static_cast<size_t>(std::min<uint64_t>(wanted - old, kChunk));
    bytes.resize(old + chunk);
    size_t got = 0;
    while (got < chunk) {
      const size_t n = read(bytes.data() + old + got, chunk - got);
      if (n == 0) {
        break;
      }
      got += n;
    }
    bytes.resize(old + got);
    if (got < chunk) {
      return; // the input ended
    }
  }
}

// Reads the section table after the header in bytes. The file's length
// when the header and the table hold their checksum; none when either is
// damaged or the input ends inside the table.
std::optional<uint64_t> ReadSoundLength(std::vector<unsigned char> &bytes,
                                        const ByteSource &read) {
  const uint64_t sections =
      file::ReadLittle(bytes.data() + file::kSectionCountAt, 4);
  if (sections > file::kMaxSections) {
    return std::nullopt;
  }
  const size_t table = file::kHeaderSize + sections * file::kSectionEntrySize;
  ReadUpTo(bytes, table, read);
  if (bytes.size() != table ||
      file::ReadLittle(bytes.data() + file::kHeaderSumAt, 8) !=
          file::HeaderSum(bytes.data(), sections)) {
    return std::nullopt;
  }
  return file::ReadLittle(bytes.data() + file::kFileSizeAt, 8);
}

// A tree file's bytes, head first: the header, and what follows only when
// it begins as a tree file does. When the header and its section table hold
// their checksum, the file's own length bounds the read (one byte more
// shows a longer input); a damaged header leaves the whole input to the
// checks, which name what is wrong.
std::vector<unsigned char> ReadTreeBytes(const ByteSource &read) {
  std::vector<unsigned char> bytes;
  ReadUpTo(bytes, file::kHeaderSize, read);
  if (bytes.size() < file::kHeaderSize ||
      std::memcmp(bytes.data(), file::kMagic, sizeof file::kMagic) != 0) {
    return bytes; // not a tree file: nothing more is read
  }
  uint64_t wanted = UINT64_MAX; // a damaged header: the whole input
  if (const std::optional<uint64_t> size = ReadSoundLength(bytes, read)) {
    wanted = *size < UINT64_MAX ? *size + 1 : *size;
  }
  ReadUpTo(bytes, wanted, read);
  return bytes;
}

// Up to n bytes from fd into `into`, 0 at its end.
size_t ReadSome(int fd, unsigned char *into, size_t n, const char *path) {
  for (;;) {
    const ssize_t got = ::read(fd, into, n);
    if (got >= 0) {
      return static_cast<size_t>(got);
    }
    if (errno != EINTR) {
      FailWith(errno, std::string("reading ") + path);
    }
  }
}

} // namespace

std::vector<unsigned char> ReadTreeFile(const char *path, const char *who) {
  const OpenedFile file = OpenRegularFile(path, who);
  return ReadTreeBytes([&](unsigned char *into, size_t n) {
    return ReadSome(file.fd.Get(), into, n, path);
  });
}

std::vector<unsigned char> ReadTreeStream(std::istream &in, const char *who) {
  const std::string failed = std::string(who) + ": reading the stream failed";
  if (!in) { // failed already: a file that did not open, an earlier error
    FailWith(EIO, failed);
  }
  std::vector<unsigned char> bytes;
  try {
    const RethrowingStream rethrowing(in);
    bytes = ReadTreeBytes([&in](unsigned char *into, size_t n) {
      in.read(reinterpret_cast<char *>(into), static_cast<std::streamsize>(n));
      return static_cast<size_t>(in.gcount());
    });
  } catch (const std::ios::failure &) {
    FailWith(EIO, failed); // the buffer failed, having thrown nothing else
  }
  return bytes;
}

} // namespace stringtree::detail
