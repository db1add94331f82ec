#include "Progress.h"

#include <cinttypes>
#include <cstdio>
#include <unistd.h>

namespace tool {

Progress::Progress() : shown(isatty(STDERR_FILENO) == 1) {}

void Progress::Show() {
  std::fprintf(stderr, "\rstringtree: %" PRIu64 " lines read", lines);
  std::fflush(stderr);
  drawn = true;
}

void Progress::Finish() {
  if (drawn) {
    Show();
    std::fputc('\n', stderr);
  }
}

} // namespace tool
