// Reads a file, or standard input for "-", a line at a time. Only '\n' ends
// a line; the last line needs none. It reads as much as the file gives at
// once, and hands out each line as soon as it has it, so that a reader of
// a pipe answers as the lines come.
#ifndef STRINGTREE_TOOL_LINEREADER_H
#define STRINGTREE_TOOL_LINEREADER_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tool {

// What a '\r' before a line's '\n' means.
enum class CrLf {
  Refuse, // a line read ending in '\r' is an error naming it
  Strip,  // the '\r' goes with the '\n'
  Keep,   // the '\r' is the string's last byte
};

// The option that chooses, and its value's meaning; throws UsageError for
// another word.
constexpr const char *kCrLfOption = "crlf";
CrLf ParseCrLf(const char *word);

class LineReader {
public:
  // beforeWait is called before each read that may wait for more input
  // (the answers so far go out then). Throws Failure naming the file when
  // it cannot be opened.
  explicit LineReader(const std::string &path, CrLf crlf = CrLf::Refuse,
                      std::function<void()> beforeWait = {});
  ~LineReader();
  LineReader(const LineReader &) = delete;
  LineReader &operator=(const LineReader &) = delete;

  // Reads the next line, without its '\n' (and its '\r' for CrLf::Strip);
  // false at the end of the input. Throws Failure naming the file on a read
  // error, and naming the line when it ends in '\r' and CrLf::Refuse.
  bool Next();
  // The line read, which must be a string the tree can store: throws
  // Failure naming the line when it holds a NUL byte.
  std::string_view String() const;
  // "FILE:LINE", for messages about the line read.
  std::string Where() const;
  // How the messages name the input: its path, or "standard input".
  const std::string &Name() const { return name; }
  // The bytes of the lines handed out so far, and of the whole input when
  // it is a regular file (0 otherwise).
  uint64_t Consumed() const { return consumed; }
  uint64_t Size() const { return size; }

private:
  bool ReadMore(); // false at the end of the file

  std::string name; // as messages name it
  int descriptor;
  CrLf crlf;
  uint64_t size = 0;
  std::function<void()> beforeWait;
  std::vector<char> buffer;
  size_t begin = 0;   // of the bytes not yet handed out
  size_t scanned = 0; // bytes from begin known to hold no '\n'
  size_t end = 0;     // of the bytes read
  bool atEnd = false;
  std::string_view line;
  uint64_t number = 0;
  uint64_t consumed = 0;
};

} // namespace tool

#endif
