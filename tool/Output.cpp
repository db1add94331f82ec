#include "Output.h"

#include "Failure.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

namespace tool {

namespace {

[[noreturn]] void Lost(int error) {
  throw Failure(std::string("standard output: ") +
                std::strerror(error != 0 ? error : EIO));
}

} // namespace

void Write(std::string_view text) {
  if (!text.empty() &&
      std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
    Lost(errno);
  }
}

void WriteNumber(uint64_t number) {
  char digits[24];
  const auto done = std::to_chars(digits, digits + sizeof digits, number);
  Write(std::string_view(digits, static_cast<size_t>(done.ptr - digits)));
}

void EndLine() {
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
