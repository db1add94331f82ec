// The progress of a long build on standard error: the phase (which input is
// read, or the save), the lines read, the rate and, for a regular file, how
// much of it is read. On a terminal it appears once a build has run a
// second and is rewritten in place a few times a second; asked for, it
// appears from the start, and off a terminal each showing is a line.
#ifndef STRINGTREE_TOOL_PROGRESS_H
#define STRINGTREE_TOOL_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <string>

namespace tool {

class Progress {
public:
  // always: from the start, even off a terminal. quiet: never.
  Progress(bool always, bool quiet);
  // Ends a line left on a terminal, so that an error after it has its own.
  ~Progress();
  Progress(const Progress &) = delete;
  Progress &operator=(const Progress &) = delete;
  // Begins a phase: reading the input name, of size bytes (0: unknown).
  void Phase(std::string name, uint64_t size);
  // Counts one line read, done being the bytes of the phase read so far.
  void Tick(uint64_t done) {
    if ((++lines & kCheckMask) == 0 && enabled) {
      Check(done);
    }
  }
  // Ends the phase, showing its end when anything was shown.
  void EndPhase(uint64_t done);
  // Begins a phase that counts nothing ("saving OUT"), shown when anything
  // was shown before.
  void Announce(const std::string &what);
  // Takes the line off a terminal, so a report can take its place.
  void Clear();

private:
  using Clock = std::chrono::steady_clock;
  static constexpr uint64_t kCheckMask = 1023; // the clock is read rarely
  void Check(uint64_t done);
  void Show(uint64_t done);
  void Draw(std::string line);

  bool enabled;
  bool always;
  bool terminal;
  Clock::time_point started = Clock::now();
  Clock::time_point phaseStarted = started;
  Clock::time_point lastShown{};
  bool shown = false; // anything, in any phase
  size_t width = 0;   // of the line now on the terminal
  std::string phase;
  uint64_t size = 0;
  uint64_t lines = 0;
};

} // namespace tool

#endif
