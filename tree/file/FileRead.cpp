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
// Whether the input goes on after the bytes taken from it.
using EndProbe = std::function<bool()>;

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
// their checksum, exactly the file's own length is read, and a byte put
// after it when the input goes on, for the checks to refuse; a damaged
// header leaves the whole input to the checks, which name what is wrong.
std::vector<unsigned char> ReadTreeBytes(const ByteSource &read,
                                         const EndProbe &goesOn) {
  std::vector<unsigned char> bytes;
  ReadUpTo(bytes, file::kHeaderSize, read);
  if (bytes.size() < file::kHeaderSize ||
      std::memcmp(bytes.data(), file::kMagic, sizeof file::kMagic) != 0) {
    return bytes; // not a tree file: nothing more is read
  }
  const std::optional<uint64_t> size = ReadSoundLength(bytes, read);
  if (!size) {
    ReadUpTo(bytes, UINT64_MAX, read);
    return bytes;
  }
  ReadUpTo(bytes, *size, read);
  if (bytes.size() == *size && goesOn()) {
    bytes.push_back(0); // stands for what follows
  }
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
  const int fd = file.fd.Get();
  const auto read = [&](unsigned char *into, size_t n) {
    return ReadSome(fd, into, n, path);
  };
  const auto goesOn = [&] {
    unsigned char next = 0;
    return ReadSome(fd, &next, 1, path) != 0;
  };
  return ReadTreeBytes(read, goesOn);
}

// The stream reads exactly the file's length; that more follows is seen
// through its buffer, which takes nothing and leaves the stream's state as
// it is (a read past the end would set failbit, which the caller's mask may
// make throw). Each read clears errno first, for RunOnStream to find the
// cause of a failure there.
std::vector<unsigned char> ReadTreeStream(std::istream &in, const char *who) {
  const std::string failed = std::string(who) + ": reading the stream failed";
  if (!in) { // failed already: a file that did not open, an earlier error
    FailWith(EIO, failed);
  }
  const auto read = [&in](unsigned char *into, size_t n) {
    errno = 0;
    in.read(reinterpret_cast<char *>(into), static_cast<std::streamsize>(n));
    return static_cast<size_t>(in.gcount());
  };
  const auto goesOn = [&in] {
    errno = 0;
    using Traits = std::istream::traits_type;
    return !Traits::eq_int_type(in.rdbuf()->sgetc(), Traits::eof());
  };
  std::vector<unsigned char> bytes;
  RunOnStream(in, failed, [&] {
    bytes = ReadTreeBytes(read, goesOn);
    return true; // a short input is the checks' to name
  });
  return bytes;
}

} // namespace stringtree::detail
