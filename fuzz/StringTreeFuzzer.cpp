// Differential fuzzer: decodes its input into operations on two trees and
// checks every result against a plain map of occurrence counts, then checks
// the tree's invariants and its dumps.
#include "support/StringTreeCheck.h"
#include "support/TextTools.h"
#include "support/TreeAccess.h"
#include "tree/StringTree.h"
#include "tree/support/AsciiCase.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Bytes -> values, never reading past the end (zeros then).
class Input {
public:
  // The bytes are borrowed, not copied, so data must outlive the Input.
  Input(const uint8_t *data, size_t size) : data(data), size(size) {}
  bool Empty() const { return position >= size; }
  uint8_t Next() { return position < size ? data[position++] : 0; }

private:
  const uint8_t *data;
  size_t size;
  size_t position = 0;
};

// Few letters, both cases, high bytes and punctuation: many shared prefixes.
const char kAlphabet[] = {'a', 'b',    'A',    'B',    'i', 'n', 'I',
                          'N', '\x80', '\xE9', '\xFF', ')', ' ', 'z'};

// A drawn string holds no zero byte and no newline: neither is in kAlphabet, and other bytes pass
// through only from 0xF0 up. The c_str() calls below therefore carry the whole string, and each
// string fits on one dump line.
std::string DrawString(Input &input) {
  const uint8_t lengthByte = input.Next();
  size_t length = lengthByte % 12;
  // 250 to 255 give 1000 to 3500 letters in steps of 500, so 252 gives 2000; the other bytes give
  // 0 to 11.
  if (lengthByte >= 250) {
    length = 1000 + 500 * static_cast<size_t>(lengthByte - 250);
  }
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    // Once the input is used up the index stands in for the byte; the zeros from Next would make a
    // long string nothing but 'a'.
    const uint8_t b = input.Empty() ? static_cast<uint8_t>(i) : input.Next();
    text.push_back(b >= 0xF0 ? static_cast<char>(b)
                             : kAlphabet[b % sizeof kAlphabet]);
  }
  return text;
}

bool EqualIgnoringAsciiCase(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (stringtree::AsciiToLower(a[i]) != stringtree::AsciiToLower(b[i])) {
      return false;
    }
  }
  return true;
}

// An ordinary function, so the condition is evaluated in every build; several callers update the
// model inside it. The abort makes the fuzzer record the input as a crash.
void Require(bool condition, const char *what) {
  if (!condition) {
    std::fprintf(stderr, "mismatch: %s\n", what);
    std::abort();
  }
}

// The lines of a dump, each of which must end with a newline.
std::vector<std::string> DumpLines(const std::string &text, const char *what) {
  Require(text.empty() || text.back() == '\n', what);
  return SplitLines(text);
}

const std::string &DumpPath() {
  // Runs once per process, and the one file then serves every dump. mkstemp creates it under a
  // unique name, so fuzzers running side by side do not overwrite each other's dumps.
  static const std::string path = [] {
    // mkstemp writes the final name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/stringtree-fuzz-XXXXXX";
    const int fd = mkstemp(pattern);
    Require(fd >= 0, "temporary dump file");
    close(fd);
    return std::string(pattern);
  }();
  return path;
}

std::string RawDump(const CStringTree &tree) {
  const std::optional<std::string> dump = RawDumpThrough(tree, DumpPath());
  Require(dump.has_value(), "DumpRaw result");
  return *dump;
}

// One tree and what it must hold.
struct Subject {
  CStringTree tree{false};
  // Mirrors the mode last given to tree.SetSorting; the checks choose the expected order, or the
  // expected exception, by it.
  bool sorting = false;
  // Each count is at least 1, since strings leave as a whole through Forget or Purge and are not
  // counted down. CheckLongestPrefix relies on this.
  std::map<std::string, int32_t> counts;
  std::map<std::string, uint32_t> values; // only those set and not 0

  // A missing entry and an entry of 0 read the same, so a value never set needs no case of its
  // own.
  uint32_t ValueOf(const std::string &text) const {
    const auto it = values.find(text);
    return it != values.end() ? it->second : 0;
  }
  // Both maps must drop the string together: if it comes back it starts again with value 0, and
  // ValuesKept would look for a leftover value in a tree that no longer has the string.
  void Forget(const std::string &text) {
    counts.erase(text);
    values.erase(text);
  }

  // Iteration shows the raw dump's strings, counts and values, and the same
  // backwards.
  void CheckIteration() const {
    const std::vector<std::string> lines = CheckedDump();
    std::vector<std::string> seen;
    for (const CStringTree::Entry &entry : tree) {
      seen.emplace_back(entry.text);
      Require(entry.count == counts.at(seen.back()), "iterator count");
      Require(entry.value == ValueOf(seen.back()), "iterator value");
    }
    Require(seen == lines, "iteration order");
    std::vector<std::string> back;
    // end() must not be dereferenced, so the step back comes before the read; an empty tree skips
    // the loop.
    for (auto it = tree.end(); it != tree.begin();) {
      --it;
      back.emplace_back(it->text);
    }
    std::reverse(back.begin(), back.end());
    Require(back == lines, "backward iteration order");
    std::vector<std::string> reversed;
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
      reversed.push_back((*it).text);
    }
    // The form of std::equal that takes both ends also fails when the lengths differ.
    Require(std::equal(reversed.rbegin(), reversed.rend(), lines.begin(),
                       lines.end()),
            "reverse iterators");
  }

  // The model's bounds in signed order.
  void CheckBounds(const std::string &text) const {
    // Without sorting the call has to refuse with a logic_error; another kind of exception is not
    // caught and ends the run.
    if (!sorting) {
      bool threw = false;
      try {
        tree.LowerBound(text);
      } catch (const std::logic_error &) {
        threw = true;
      }
      Require(threw, "LowerBound without sorting throws");
      return;
    }
    std::vector<std::string> ordered;
    for (const auto &entry : counts) {
      ordered.push_back(entry.first);
    }
    // The map's keys come in std::string order, which compares bytes as unsigned and puts 'a'
    // before '\xE9'. As a signed char '\xE9' is -23 and 'a' is 97, so the keys have to be sorted
    // again.
    std::sort(ordered.begin(), ordered.end(), SignedLess());
    const auto lower =
        std::lower_bound(ordered.begin(), ordered.end(), text, SignedLess());
    const auto upper =
        std::upper_bound(ordered.begin(), ordered.end(), text, SignedLess());
    const auto lo = tree.LowerBound(text);
    const auto up = tree.UpperBound(text);
    // Both sides must be at their end together, and they are dereferenced only when neither is.
    Require((lo == tree.end()) == (lower == ordered.end()) &&
                (lo == tree.end() || lo->text == *lower),
            "LowerBound");
    Require((up == tree.end()) == (upper == ordered.end()) &&
                (up == tree.end() || up->text == *upper),
            "UpperBound");
  }

  // The walk with pointer and length is the reference here, itself checked against the model by
  // CheckPrefixWalk; the range and the Entry visitor must give the same strings in the same order.
  void CheckPrefixRange(const std::string &prefix, bool caseSensitive) const {
    std::vector<std::string> walked, ranged;
    tree.ForEachWithPrefix(
        prefix.c_str(),
        [&walked](const char *text, size_t length, int32_t) {
          walked.emplace_back(text, length);
          return true;
        },
        caseSensitive);
    for (const CStringTree::Entry &entry :
         tree.PrefixRange(prefix, caseSensitive)) {
      ranged.emplace_back(entry.text);
    }
    Require(ranged == walked, "PrefixRange");
    std::vector<std::string> entries;
    tree.ForEachWithPrefix(
        prefix,
        [&](const CStringTree::Entry &entry) {
          Require(entry.count == counts.at(entry.text) &&
                      entry.value == ValueOf(entry.text),
                  "Entry visitor's count and value");
          entries.push_back(entry.text);
          return true;
        },
        caseSensitive);
    Require(entries == walked, "Entry visitor");
  }

  // The longest stored prefix; among equals, the first in list order.
  void CheckLongestPrefix(const std::string &text, bool caseSensitive) const {
    size_t length = 0;
    int32_t count = 0;
    uint32_t value = 0;
    for (const std::string &stored : CheckedDump()) {
      const bool prefix =
          stored.size() <= text.size() &&
          (caseSensitive
               ? text.compare(0, stored.size(), stored) == 0
               : EqualIgnoringAsciiCase(text.substr(0, stored.size()), stored));
      // count is 0 until something matches, which lets a stored empty string in although its
      // length is not greater than 0. The strict comparison keeps the first of equally long
      // matches, as when "ab" and "AB" both match "abz" without case.
      if (prefix && (count == 0 || stored.size() > length)) {
        length = stored.size();
        count = counts.at(stored);
        value = ValueOf(stored);
      }
    }
    const CStringTree::PrefixMatch match =
        tree.LongestPrefixOf(text, caseSensitive);
    Require(match.length == length && match.count == count, "LongestPrefixOf");
    Require(match.value == value, "LongestPrefixOf value");
  }

  // Stored strings in the raw dump's order, checked against the model.
  std::vector<std::string> CheckedDump() const {
    std::vector<std::string> lines =
        DumpLines(RawDump(tree), "raw dump lines end with a newline");
    // Sorting a copy compares the contents whatever order the tree keeps, and a string dumped
    // twice fails too.
    std::vector<std::string> sorted = lines;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> expected;
    for (const auto &entry : counts) {
      expected.push_back(entry.first);
    }
    Require(sorted == expected, "raw dump holds the stored strings");
    // Without sorting the model cannot predict the order; the other checks then take the dump's
    // own order as the one to match.
    if (sorting) {
      std::vector<std::string> inOrder = expected;
      std::sort(inOrder.begin(), inOrder.end(), SignedLess());
      Require(lines == inOrder, "sorted raw dump order");
    }
    return lines;
  }

  // The backtracking search returns the first match in list order, which is
  // the raw dump's order; with sorting on, that is signed byte order.
  int32_t ExpectedCaseless(const std::string &text) const {
    // With sorting on, the model alone gives the answer: of "ab" and "AB" the second wins, as 'A'
    // is 65 and 'a' is 97.
    if (sorting) {
      const std::string *first = nullptr;
      for (const auto &[stored, count] : counts) {
        if (EqualIgnoringAsciiCase(stored, text) &&
            (first == nullptr || SignedLess()(stored, *first))) {
          first = &stored;
        }
      }
      return first != nullptr ? counts.at(*first) : 0;
    }
    for (const std::string &stored : CheckedDump()) {
      if (EqualIgnoringAsciiCase(stored, text)) {
        return counts.at(stored);
      }
    }
    return 0;
  }

  // The walk visits the stored strings that begin with prefix, in raw dump
  // order, with their counts; a visitor that stops after `limit` visits
  // (0: never) sees exactly the first ones.
  void CheckPrefixWalk(const std::string &prefix, bool caseSensitive,
                       size_t limit) const {
    std::vector<std::string> expected;
    for (const std::string &stored : CheckedDump()) {
      if (stored.size() >= prefix.size() &&
          (caseSensitive ? stored.compare(0, prefix.size(), prefix) == 0
                         : EqualIgnoringAsciiCase(
                               stored.substr(0, prefix.size()), prefix))) {
        expected.push_back(stored);
      }
    }
    std::vector<std::string> seen;
    const bool finished = tree.ForEachWithPrefix(
        prefix.c_str(),
        [&](const char *text, size_t length, int32_t count) {
          seen.emplace_back(text, length);
          // The text must have its zero byte exactly at length, so that reading it as a C string
          // gives the same result.
          Require(std::strlen(text) == length, "walk text length");
          Require(counts.count(seen.back()) == 1 &&
                      counts.at(seen.back()) == count,
                  "walk count");
          return limit == 0 || seen.size() < limit;
        },
        caseSensitive);
    // Equality counts as stopped: with a limit of 3 and three matches the third visit returns
    // false, and the walk must report that although nothing was left to visit.
    if (limit != 0 && expected.size() >= limit) {
      expected.resize(limit);
      Require(!finished, "walk stopped early");
    } else {
      Require(finished, "walk finished");
    }
    Require(seen == expected, "walk strings and order");
  }

  void CheckMemory() const {
    // Each node of an allocated block is either in use or free, so the two figures must add up to
    // the blocks' capacity.
    const CStringTree::MemoryUse use = tree.Memory();
    Require(use.nodesInUse + use.nodesFree ==
                use.blocks * TreeAccess::kBlockNodes,
            "memory figure nodes");
  }

  void CheckTreeView() const {
    std::ostringstream out;
    tree.DumpTree(out);
    const std::vector<std::string> lines =
        DumpLines(out.str(), "tree view lines end with a newline");
    Require(!lines.empty() && lines[0] == "+-<NULL>", "tree view root line");
    size_t terminals = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
      // Drawn strings hold neither '+' nor '-', so the first "+-" is the branch mark. A level is
      // two columns wide, and a line below the root is indented by at least one level.
      const size_t plus = lines[i].find("+-");
      Require(plus != std::string::npos && plus >= 2 && plus % 2 == 0,
              "tree view indentation");
      const std::string label = lines[i].substr(plus + 2);
      // A next line without a mark gives npos, which counts as deeper; the next pass then rejects
      // that line.
      const bool nextIsDeeper =
          i + 1 < lines.size() && lines[i + 1].find("+-") > plus;
      // A string ends at a "<NULL>" line or at a line with nothing below it, so these lines number
      // the distinct strings, not their occurrences.
      if (label == "<NULL>" || !nextIsDeeper) {
        ++terminals;
      }
    }
    Require(terminals == counts.size(), "tree view terminal count");
  }
};

void CheckInvariantsOrDie(const Subject &subject) {
  const std::string error = CheckInvariants(subject.tree);
  if (!error.empty()) {
    std::fprintf(stderr, "invariant: %s\n", error.c_str());
    std::abort();
  }
}

// One handler per operation: each draws what it needs from the input, runs
// the operation on s.tree and checks the result against the model.
using Operation = void (*)(Subject &s, Input &input);

// A stored string picked by the input; s.counts must not be empty.
std::string StoredString(const Subject &s, Input &input) {
  auto it = s.counts.begin();
  std::advance(it, input.Next() % s.counts.size());
  return it->first;
}

// A drawn string, or often one that is stored.
std::string DrawTarget(const Subject &s, Input &input) {
  // The string is drawn even if a stored one replaces it, and the deciding byte is read only when
  // something is stored, so the bytes used depend on the model's state.
  std::string text = DrawString(input);
  if (!s.counts.empty() && (input.Next() & 1)) {
    text = StoredString(s, input);
  }
  return text;
}

void Add(Subject &s, Input &input) {
  const std::string text = DrawString(input);
  const bool added = s.tree.Add(text.c_str());
  // operator[] starts a missing count at 0, so the old count is 0 just when the string is new; the
  // same expression leaves the model one higher.
  Require(added == (s.counts[text]++ == 0), "Add result");
  CheckInvariantsOrDie(s);
}

void Tally(Subject &s, Input &input) {
  const std::string text = DrawString(input);
  Require(s.tree.Tally(text) == ++s.counts[text], "Tally result");
  CheckInvariantsOrDie(s);
}

void FindExact(Subject &s, Input &input) {
  const std::string text = DrawString(input);
  // Uses find because operator[] would insert a zero count and upset the Size check that follows
  // each operation.
  const auto it = s.counts.find(text);
  Require(s.tree.Find(text.c_str(), true) ==
              (it != s.counts.end() ? it->second : 0),
          "exact Find");
  Require(s.tree.Contains(text) == (it != s.counts.end()), "Contains");
  const auto at = s.tree.Locate(text);
  Require(it != s.counts.end()
              ? at != s.tree.end() && at.Text() == text &&
                    at.Count() == it->second && at.Value() == s.ValueOf(text)
              : at == s.tree.end(),
          "Locate");
}

void FindCaseless(Subject &s, Input &input) {
  const std::string text = DrawString(input);
  Require(s.tree.Find(text.c_str(), false) == s.ExpectedCaseless(text),
          "caseless Find");
}

// A stored string again, with its case changed.
void AddCaseVariant(Subject &s, Input &input) {
  if (s.counts.empty()) {
    return;
  }
  std::string text = StoredString(s, input);
  // Each character uses one input byte, and an odd one raises it to upper case: "ab" with bytes 1
  // and 0 becomes "Ab".
  for (char &c : text) {
    c = (input.Next() & 1) ? stringtree::AsciiToUpper(c) : c;
  }
  // Comes before the Add, so that the lookup is also tried while this spelling may not be stored
  // itself.
  Require(s.tree.Find(text.c_str(), false) == s.ExpectedCaseless(text),
          "caseless Find of a stored string");
  const bool added = s.tree.Add(text.c_str());
  Require(added == (s.counts[text]++ == 0), "Add of a case variant");
}

void SetSorting(Subject &s, Input &input) {
  s.sorting = input.Next() & 1;
  s.tree.SetSorting(s.sorting);
  CheckInvariantsOrDie(s);
}

void Purge(Subject &s, Input &) {
  // s.sorting is left alone, so the later checks expect the tree to keep its mode through a purge.
  s.tree.Purge();
  s.counts.clear();
  s.values.clear();
  CheckInvariantsOrDie(s);
  Require(s.tree.Find("", true) == 0, "empty after Purge");
}

void DumpRaw(Subject &s, Input &) { s.CheckedDump(); }

void DumpTree(Subject &s, Input &) { s.CheckTreeView(); }

void Remove(Subject &s, Input &input) {
  const std::string text = DrawTarget(s, input);
  const auto it = s.counts.find(text);
  // Copied now because Forget erases the entry that it points to.
  const int32_t expected = it != s.counts.end() ? it->second : 0;
  Require(s.tree.Remove(text.c_str()) == expected, "Remove result");
  s.Forget(text);
  CheckInvariantsOrDie(s);
}

void WalkExact(Subject &s, Input &input) {
  const std::string prefix = DrawString(input);
  s.CheckPrefixWalk(prefix, true, input.Next() % 8);
}

void WalkCaseless(Subject &s, Input &input) {
  const std::string prefix = DrawString(input);
  s.CheckPrefixWalk(prefix, false, input.Next() % 8);
}

void Iterate(Subject &s, Input &) { s.CheckIteration(); }

void Bounds(Subject &s, Input &input) { s.CheckBounds(DrawString(input)); }

// The k strings under prefix with the highest scores, highest first, ties
// in list order: the tree's own iteration order, stably sorted.
std::vector<stringtree::Entry> ExpectedTop(const Subject &s,
                                           const std::string &prefix, size_t k,
                                           bool byValue) {
  std::vector<stringtree::Entry> under;
  for (auto it = s.tree.begin(); it != s.tree.end(); ++it) {
    if (it.Text().substr(0, prefix.size()) == prefix) {
      under.push_back({std::string(it.Text()), it.Count(), it.Value()});
    }
  }
  // Stability keeps ties in list order: counts 2, 5, 2 with k = 2 give the 5 and then the first 2.
  std::stable_sort(under.begin(), under.end(),
                   [byValue](const auto &a, const auto &b) {
                     return byValue ? a.value > b.value : a.count > b.count;
                   });
  under.resize(std::min(under.size(), k));
  return under;
}

void PrefixRange(Subject &s, Input &input) {
  const std::string prefix = DrawString(input);
  s.CheckPrefixRange(prefix, input.Next() & 1);
  // The ranked lookups of the same prefix, whatever removals left of the
  // bounds (k from the prefix, so the input decodes as it did).
  const size_t k = 1 + prefix.size() % 4;
  Require(s.tree.TopByCount(prefix, k) == ExpectedTop(s, prefix, k, false),
          "TopByCount");
  Require(s.tree.TopByValue(prefix, k) == ExpectedTop(s, prefix, k, true),
          "TopByValue");
}

// Erase at some position, in list order.
void Erase(Subject &s, Input &input) {
  if (s.counts.empty()) {
    return;
  }
  const std::vector<std::string> lines = s.CheckedDump();
  // lines is not empty here, since CheckedDump has matched it against the counts tested above.
  const size_t at = input.Next() % lines.size();
  const size_t span = input.Next() % 4; // 1: one string, else a range
  // The range is cut at the end: of 5 strings, position 4 and span 3 erase just the last one. Span
  // 0 is an empty range, which must erase nothing and return the same position.
  const size_t last = std::min(lines.size(), at + span);
  auto it = s.tree.begin();
  std::advance(it, static_cast<long>(at));
  Require(it->text == lines[at], "iterator position");
  auto past = it;
  std::advance(past, static_cast<long>(last - at));
  const auto next = span == 1 ? s.tree.Erase(it) : s.tree.Erase(it, past);
  const size_t gone = span == 1 ? at + 1 : last;
  for (size_t i = at; i < gone; ++i) {
    s.Forget(lines[i]);
  }
  Require(gone < lines.size()
              ? next != s.tree.end() && next.Text() == lines[gone]
              : next == s.tree.end(),
          "Erase returns the next string");
  CheckInvariantsOrDie(s);
}

void RemovePrefix(Subject &s, Input &input) {
  const std::string prefix = DrawString(input);
  // Collected first because Forget erases from the map that this loop walks.
  std::vector<std::string> doomed;
  for (const auto &entry : s.counts) {
    if (entry.first.compare(0, prefix.size(), prefix) == 0) {
      doomed.push_back(entry.first);
    }
  }
  Require(s.tree.RemovePrefix(prefix) == doomed.size(), "RemovePrefix");
  for (const std::string &text : doomed) {
    s.Forget(text);
  }
  CheckInvariantsOrDie(s);
}

void LongestPrefix(Subject &s, Input &input) {
  const std::string text = DrawString(input);
  s.CheckLongestPrefix(text, input.Next() & 1);
}

// SetValue and Value, often of a stored string.
void SetValue(Subject &s, Input &input) {
  const std::string text = DrawTarget(s, input);
  // Repeats the drawn byte in all four bytes, 0x2C becoming 0x2C2C2C2C, so that the full 32 bits
  // are used.
  const uint32_t value = input.Next() * 0x01010101u;
  const bool stored = s.counts.count(text) != 0;
  // This bit equals the low bit of the drawn byte, so odd bytes take the iterator overload. For a
  // missing string Locate gives end(), and SetValue must return false for it.
  const bool byIterator = (value & 0x100) != 0;
  Require((byIterator ? s.tree.SetValue(s.tree.Locate(text), value)
                      : s.tree.SetValue(text, value)) == stored,
          "SetValue result");
  if (stored) {
    s.values[text] = value;
    Require(s.tree.Value(text) == value, "Value");
  } else {
    Require(!s.tree.Value(text).has_value(), "Value of a missing string");
  }
}

void CountIgnoringCase(Subject &s, Input &input) {
  const std::string text = DrawString(input);
  int64_t total = 0;
  for (const auto &[stored, count] : s.counts) {
    total += EqualIgnoringAsciiCase(stored, text) ? count : 0;
  }
  Require(s.tree.CountIgnoringCase(text) == total, "CountIgnoringCase");
}

// A view-taking Add, a tree moved out and back, and a copy put back.
void AddViewAndMove(Subject &s, Input &input) {
  const std::string text = DrawString(input);
  Require(s.tree.Add(std::string_view(text)) == (s.counts[text]++ == 0),
          "Add of a view");
  CStringTree moved(std::move(s.tree));
  // The moved-from tree must stay usable: it is asked for its size here and assigned to next.
  Require(s.tree.Size() == 0, "moved-from tree is empty");
  s.tree = std::move(moved);
  CheckInvariantsOrDie(s);
  const CStringTree copy(s.tree);
  Require(RawDump(copy) == RawDump(s.tree) && copy.Size() == s.tree.Size(),
          "copy");
  // Later operations work on the contents that went through the copy, so a mistake in copying can
  // still show up in them.
  s.tree = copy;
  CheckInvariantsOrDie(s);
}

// Values must have followed every change of shape, and a Compact.
void ValuesKept(Subject &s, Input &) {
  const std::string before = RawDump(s.tree);
  s.tree.Compact();
  Require(RawDump(s.tree) == before, "the raw dump after Compact");
  CheckInvariantsOrDie(s);
  for (const auto &[text, value] : s.values) {
    Require(s.tree.Value(text) == value, "value kept");
  }
}

// Indexed by an operation byte modulo its size; Add or Tally comes twice as
// often as the others.
const Operation kOperations[] = {
    Add,
    Tally,
    FindExact,
    FindCaseless,
    AddCaseVariant,
    SetSorting,
    Purge,
    DumpRaw,
    DumpTree,
    Remove,
    WalkExact,
    WalkCaseless,
    Iterate,
    Bounds,
    PrefixRange,
    Erase,
    RemovePrefix,
    LongestPrefix,
    SetValue,
    CountIgnoringCase,
    AddViewAndMove,
    ValuesKept,
};
// The seed corpus is written for this many operations.
static_assert(std::size(kOperations) == 22);

// Looks up every stored string and checks the memory figures, which the single operations do not
// do.
void CheckFinal(const Subject &s) {
  CheckInvariantsOrDie(s);
  for (const auto &[text, count] : s.counts) {
    Require(s.tree.Find(text.c_str(), true) == count, "final counts");
  }
  s.CheckedDump();
  s.CheckTreeView();
  s.CheckMemory();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input input(data, size);
  // Fresh trees for each input, so a failing input can be replayed alone.
  Subject subjects[2];
  while (!input.Empty()) {
    const uint8_t op = input.Next();
    // The top bit picks the tree, and the whole byte modulo 22 the operation: 149 means the second
    // tree and entry 17, LongestPrefix. The order of kOperations is therefore part of the input
    // encoding.
    Subject &s = subjects[op >> 7];
    kOperations[op % std::size(kOperations)](s, input);
    // Size counts distinct strings, not occurrences.
    Require(s.tree.Size() == s.counts.size(), "Size");
  }
  for (const Subject &s : subjects) {
    CheckFinal(s);
  }
  return 0;
}
