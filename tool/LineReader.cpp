/*
 * Splits a descriptor's bytes into lines through one growing buffer. Next looks for '\n' among the
 * bytes between begin and end, and calls ReadMore only when they hold none. ReadMore moves the
 * unfinished line to the front and may reallocate the buffer, so a line's view holds only until
 * the following call of Next.
 */
#include "LineReader.h"

#include "Arguments.h"
#include "Failure.h"
#include "StandardDescriptors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tool {

namespace {

constexpr size_t kFirstBuffer = size_t{1} << 16;

bool IsStandardInput(const std::string &path) { return path == "-"; }

std::string ErrorOf(const std::string &name, int error) {
  return name + ": " + std::strerror(error);
}

} // namespace

CrLf ParseCrLf(const char *word) {
  // The order must match the words below, since ParseChoice's result indexes this array.
  static const CrLf kModes[] = {CrLf::Refuse, CrLf::Strip, CrLf::Keep};
  return kModes[ParseChoice(kCrLfOption, word, {"refuse", "strip", "keep"})];
}

LineReader::LineReader(const std::string &path, CrLf lineEnds,
                       std::function<void()> onWait)
    : name(IsStandardInput(path) ? "standard input" : path),
      descriptor(IsStandardInput(path)
                     ? STDIN_FILENO
                     : ::open(path.c_str(), O_RDONLY | O_CLOEXEC)),
      crlf(lineEnds), beforeWait(std::move(onWait)), buffer(kFirstBuffer) {
  if (descriptor < 0) {
    throw Failure(ErrorOf(name, errno));
  }
  if (IsStandardInput(path) && StandardInputClosed()) {
    throw Failure(ErrorOf(name, EBADF));
  }
  struct stat facts {};
  if (::fstat(descriptor, &facts) == 0 && S_ISREG(facts.st_mode)) {
    size = static_cast<uint64_t>(facts.st_size);
  }
}

LineReader::~LineReader() {
  // Standard input was not opened here, so it is not closed here.
  if (descriptor != STDIN_FILENO) {
    ::close(descriptor);
  }
}

bool LineReader::Next() {
  for (;;) {
    const char *from = buffer.data() + begin;
    // The search starts after the bytes already scanned, so a long line that comes in pieces is
    // not searched again from its start. With "ab" read first and "c\n" after it, scanned is 2,
    // the length comes to 3, and begin and consumed move on by 4.
    const void *newline =
        std::memchr(from + scanned, '\n', end - begin - scanned);
    if (newline != nullptr) {
      const auto length =
          static_cast<size_t>(static_cast<const char *>(newline) - from);
      line = std::string_view(from, length);
      begin += length + 1;
      consumed += length + 1;
      break;
    }
    scanned = end - begin;
    // Testing atEnd first avoids another read after the end was seen.
    if (atEnd || !ReadMore()) {
      if (begin == end) {
        return false;
      }
      // The last line, with no '\n' after it.
      line = std::string_view(buffer.data() + begin, end - begin);
      consumed += end - begin;
      begin = end;
      break;
    }
  }
  scanned = 0;
  ++number;
  // This also covers a last line without '\n'. The number is already raised, so Where names this
  // line.
  if (!line.empty() && line.back() == '\r') {
    if (crlf == CrLf::Refuse) {
      throw Failure(Where() + ": the line ends in '\\r' (a CRLF line end): "
                              "--crlf strip drops it, --crlf keep stores it");
    }
    if (crlf == CrLf::Strip) {
      line.remove_suffix(1);
    }
  }
  return true;
}

bool LineReader::ReadMore() {
  // Keep the unfinished line at the front, and make room after it.
  std::memmove(buffer.data(), buffer.data() + begin, end - begin);
  end -= begin;
  begin = 0;
  // Only a line that fills the whole buffer doubles it, from 65536 bytes to 131072 the first time.
  // The read thus has room for at least one byte, and a result of 0 means the end of the input.
  if (end == buffer.size()) {
    buffer.resize(buffer.size() * 2);
  }
  if (beforeWait) {
    beforeWait();
  }
  ssize_t got;
  do {
    got = ::read(descriptor, buffer.data() + end, buffer.size() - end);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    throw Failure(ErrorOf(name, errno));
  }
  atEnd = got == 0;
  end += static_cast<size_t>(got);
  return !atEnd;
}

std::string_view LineReader::String() const {
  if (line.find('\0') != std::string_view::npos) {
    throw Failure(Where() + ": a string cannot hold a NUL byte");
  }
  return line;
}

std::string LineReader::Where() const {
  return name + ":" + std::to_string(number);
}

} // namespace tool
