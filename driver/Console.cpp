/*
 * Writes console lines and keeps the first output failure until the program asks for it.
 */
#include "driver/Console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

// Kept apart from failureError, since a write can fail with errno at 0.
bool failed = false;
int failureError = 0;

void CheckStream(std::ostream &out) {
  if (!out) {
    NoteOutputFailure(errno);
  }
}

} // namespace

void EndLine(std::ostream &out) {
  out << '\n' << std::flush;
  CheckStream(out);
}

void PrintLine(const char *text, const char *subject, const char *tail) {
  std::cout << text << subject << tail;
  EndLine(std::cout);
}

void PrintBlankLine() { EndLine(std::cout); }

void NoteOutputFailure(int error) {
  // A failed stream stays failed and reports again at each later line; only the first errno is
  // kept.
  if (!failed) {
    failureError = error;
  }
  failed = true;
}

bool OutputFailed() {
  std::cout.flush();
  CheckStream(std::cout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    NoteOutputFailure(errno);
  }
  return failed;
}

const char *OutputFailureReason() {
  return failureError != 0 ? std::strerror(failureError) : "write error";
}
