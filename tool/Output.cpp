/*
 * Sends output to standard output by two ways: text through C's stdout, and binary data through a
 * stream buffer that writes to the descriptor directly. WriteBinary flushes stdout first, so that
 * earlier text stays ahead of the binary bytes. Failed writes end in Lost, which throws Failure.
 */
#include "Output.h"

#include "Failure.h"
#include "StandardDescriptors.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <streambuf>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace tool {

namespace {

[[noreturn]] void Lost(int error) {
  // FinishOutput passes 0, as ferror tells that a write failed but not why; EIO stands in then.
  throw Failure(std::string("standard output: ") +
                std::strerror(error != 0 ? error : EIO));
}

// Standard output, closed when the tool started, takes no answer.
void RequireStandardOutput() {
  if (StandardOutputClosed()) {
    Lost(EBADF);
  }
}

// A stream buffer over standard output's descriptor that keeps the first
// error of a write.
class DescriptorBuffer : public std::streambuf {
public:
  DescriptorBuffer() : buffer(size_t{1} << 16) {
    setp(buffer.data(), buffer.data() + buffer.size());
  }
  uint64_t written = 0;
  int error = 0;

protected:
  int_type overflow(int_type c) override {
    // Draining empties the buffer, so c has room afterwards. An eof for c asks for the drain
    // alone, and not_eof turns it into a value that means success.
    if (!Drain()) {
      return traits_type::eof();
    }
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return Drain() ? 0 : -1; }

private:
  bool Drain() {
    const char *from = pbase();
    // One write may take only some of the bytes, so the loop goes on from where it stopped. EINTR
    // tries again; another error is kept and ends the loop.
    while (error == 0 && from < pptr()) {
      const ssize_t n =
          ::write(STDOUT_FILENO, from, static_cast<size_t>(pptr() - from));
      if (n < 0 && errno != EINTR) {
        error = errno;
      } else if (n > 0) {
        from += n;
        written += static_cast<uint64_t>(n);
      }
    }
    // After an error the bytes left are dropped, and as error stays set, later drains fail without
    // writing.
    setp(buffer.data(), buffer.data() + buffer.size());
    return error == 0;
  }
  std::vector<char> buffer;
};

} // namespace

void RefuseTerminalOutput() {
  if (isatty(STDOUT_FILENO) == 1) {
    throw Failure("standard output is a terminal: a tree file is binary "
                  "(redirect it, or give -o FILE)");
  }
}

uint64_t WriteBinary(const std::function<void(std::ostream &)> &write) {
  RequireStandardOutput();
  RefuseTerminalOutput();
  Flush();
  DescriptorBuffer buffer;
  std::ostream stream(&buffer);
  try {
    // The callback must flush the stream before it returns: bytes still in the buffer then are
    // neither written nor counted.
    write(stream);
  } catch (const std::system_error &) {
    // With a write error recorded, the exception is dropped in favour of Lost, which names the
    // cause.
    if (buffer.error == 0) {
      throw;
    }
  }
  if (buffer.error != 0) {
    Lost(buffer.error);
  }
  return buffer.written;
}

void Write(std::string_view text) {
  RequireStandardOutput();
  if (!text.empty() &&
      std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
    Lost(errno);
  }
}

void WriteNumber(uint64_t number) {
  // The largest uint64_t has 20 digits, so to_chars cannot run out of room.
  char digits[24];
  const auto done = std::to_chars(digits, digits + sizeof digits, number);
  Write(std::string_view(digits, static_cast<size_t>(done.ptr - digits)));
}

void EndLine() {
  RequireStandardOutput();
  if (std::putchar('\n') == EOF) {
    Lost(errno);
  }
}

void Flush() {
  if (std::fflush(stdout) != 0) {
    Lost(errno);
  }
}

void FinishOutput() {
  Flush();
  if (std::ferror(stdout)) {
    Lost(0);
  }
}

} // namespace tool
