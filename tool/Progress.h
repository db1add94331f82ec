// The progress line of a long build: "stringtree: N lines read" on standard
// error, rewritten in place every 2^20 lines, only when standard error is a
// terminal. A short input shows none.
#ifndef STRINGTREE_TOOL_PROGRESS_H
#define STRINGTREE_TOOL_PROGRESS_H

#include <cstdint>

namespace tool {

class Progress {
public:
  Progress();
  // Counts one line read.
  void Tick() {
    if ((++lines & kEvery) == 0 && shown) {
      Show();
    }
  }
  // Ends the line, when one was shown, with the whole count.
  void Finish();

private:
  static constexpr uint64_t kEvery = (uint64_t{1} << 20) - 1; // a mask
  void Show();
  uint64_t lines = 0;
  bool shown; // on a terminal
  bool drawn = false;
};

} // namespace tool

#endif
