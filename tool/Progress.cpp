/*
 * Draws a progress line on standard error. Tick passes every 1024th line of a phase to Check,
 * which asks the clock whether a showing is due; Show composes the text and Draw puts it out. The
 * first drawing sets shown, after which Phase, EndPhase and Announce draw too, even when progress
 * was not asked for.
 */
#include "Progress.h"

#include <cinttypes>
#include <cstdio>
#include <unistd.h>

namespace tool {

namespace {

using Seconds = std::chrono::duration<double>;
constexpr Seconds kFirstAfter{1.0}; // on a terminal, unasked
constexpr Seconds kEvery{0.25};     // between showings on a terminal
constexpr Seconds kEveryOffTerminal{2.0};

// A count with a unit: 950, 12.3k, 4.56M.
std::string Short(double count) {
  char text[32];
  // The unit changes at the limits themselves: 9999 stays whole, while 10000 becomes 10.0k and
  // 1000000 becomes 1.00M.
  if (count < 1e4) {
    std::snprintf(text, sizeof text, "%.0f", count);
  } else if (count < 1e6) {
    std::snprintf(text, sizeof text, "%.1fk", count / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.2fM", count / 1e6);
  }
  return text;
}

} // namespace

Progress::Progress(bool showAlways, bool quiet)
    : enabled(!quiet), always(showAlways),
      terminal(isatty(STDERR_FILENO) == 1) {
  // Quiet wins over always, and off a terminal progress has to be asked for.
  enabled = enabled && (always || terminal);
}

Progress::~Progress() {
  if (terminal && width != 0) {
    std::fputc('\n', stderr);
  }
}

void Progress::Phase(std::string name, uint64_t bytes) {
  phase = std::move(name);
  size = bytes;
  lines = 0;
  phaseStarted = Clock::now();
  if (enabled && (always || shown)) {
    Show(0);
  }
}

void Progress::EndPhase(uint64_t done) {
  if (enabled && shown) {
    Show(done);
  }
}

void Progress::Announce(const std::string &what) {
  phase.clear();
  if (enabled && (always || shown)) {
    Draw("stringtree: " + what);
  }
}

void Progress::Check(uint64_t done) {
  const Clock::time_point now = Clock::now();
  const Seconds every = terminal ? kEvery : kEveryOffTerminal;
  // The first showing is timed from construction, not from the phase, so several short phases
  // together can reach the second. Later ones are timed from the last drawing.
  if (shown ? now - lastShown >= every
            : (always || now - started >= kFirstAfter)) {
    Show(done);
  }
}

void Progress::Show(uint64_t done) {
  lastShown = Clock::now();
  std::string line = "stringtree: " + phase + ": " +
                     Short(static_cast<double>(lines)) + " lines";
  // An unknown size leaves the percentage out, which also avoids dividing by zero.
  if (size != 0) {
    char percent[16];
    std::snprintf(percent, sizeof percent, ", %.0f%%",
                  100.0 * static_cast<double>(done) /
                      static_cast<double>(size));
    line += percent;
  }
  const double seconds = Seconds(lastShown - phaseStarted).count();
  if (seconds > 0 && lines != 0) {
    line += ", " + Short(static_cast<double>(lines) / seconds) + " lines/s";
  }
  Draw(std::move(line));
}

void Progress::Draw(std::string line) {
  lastShown = Clock::now();
  if (terminal) {
    const size_t length = line.size();
    // Spaces cover what a longer line left behind: after 40 characters, a line of 34 gets 6. The
    // width keeps the length without them.
    line.append(width > length ? width - length : 0, ' ');
    width = length;
    std::fprintf(stderr, "\r%s", line.c_str());
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  std::fflush(stderr);
  shown = true;
}

void Progress::Clear() {
  if (terminal && width != 0) {
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(width), "");
    // A width of 0 also keeps the destructor from ending a line that is no longer there.
    width = 0;
  }
}

} // namespace tool
