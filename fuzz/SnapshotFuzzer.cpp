// Snapshot fuzzer: an input is a tree file (TreeFileInput.h), written to a
// memory file and mapped with CStringTreeSnapshot::Open. Every query, with
// texts taken from the input and from the strings the file holds, gives an
// answer or throws FormatError (invalid_argument for a text with a NUL),
// every walk ends within a step per byte of the file, and a ranked lookup
// gives at most the k answers asked for. When Verify()
// passes, Load takes the same bytes and the loaded tree answers every query
// exactly as the snapshot did; both hold the strings, counts and values that
// a reader of the harness's own (TreeFileInput.h) finds in the file.
#include "TreeFileInput.h"
#include "support/StringTreeCheck.h"
#include "tree/FormatError.h"
#include "tree/StringTree.h"
#include "tree/StringTreeSnapshot.h"
#include "tree/support/AsciiCase.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string &what) {
  std::fprintf(stderr, "snapshot fuzzer: %s\n", what.c_str());
  std::abort();
}

// One memory file for every input: written over, then opened by its path.
class MemoryFile {
public:
  MemoryFile() : fd(::memfd_create("stringtree-fuzz", MFD_CLOEXEC)) {
    if (fd < 0) {
      Fail("memfd_create failed");
    }
    path = "/proc/self/fd/" + std::to_string(fd);
  }
  const char *Write(const std::string &bytes) {
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, bytes.data(), bytes.size(), 0) !=
            static_cast<ssize_t>(bytes.size())) {
      Fail("writing the memory file failed");
    }
    return path.c_str();
  }

private:
  int fd;
  std::string path;
};

const char kFormatError[] = "<FormatError>";
const char kNul[] = "<NUL>";
const char kNulAnswered[] = "<NUL answered>";

// The answer of one query as text; a FormatError and the refusal of a text
// with a NUL are answers too. Anything else thrown is a fault. An exact
// lookup checks a text for a NUL only on a miss, so over an unverified file
// whose labels hold one (damaged), it may answer: a wrong answer, which only
// a verified file may not give (its answers must be the tree's, which
// refuses every such text); elsewhere, answering is a fault.
template <typename Query>
std::string Ask(const std::string &text, Query &&query,
                bool unverified = false) {
  const bool nul = text.find('\0') != std::string::npos;
  try {
    std::string answer = query();
    if (nul) {
      if (!unverified) {
        Fail("a text with a NUL was not refused");
      }
      return kNulAnswered;
    }
    return answer;
  } catch (const stringtree::FormatError &) {
    return kFormatError;
  } catch (const std::invalid_argument &e) {
    if (!nul) {
      Fail(std::string("invalid_argument without a NUL: ") + e.what());
    }
    return kNul;
  } catch (const std::exception &e) {
    Fail(std::string("a query threw ") + e.what());
  }
}

std::string Row(const CStringTree::Entry &e) {
  return e.text + ':' + std::to_string(e.count) + ':' +
         std::to_string(e.value) + '\n';
}
// Reads through Text(), Count() and Value(), which copy nothing.
template <typename Iterator>
auto Row(const Iterator &it) -> decltype(it.Text(), std::string()) {
  return std::string(it.Text()) + ':' + std::to_string(it.Count()) + ':' +
         std::to_string(it.Value()) + '\n';
}

// The rows of [from, to), which must end within `bound` steps.
template <typename Iterator>
std::string Rows(Iterator from, Iterator to, size_t bound, const char *what) {
  std::string rows;
  for (size_t steps = 0; from != to; ++from) {
    if (++steps > bound) {
      Fail(std::string(what) + " does not end");
    }
    rows += Row(from);
  }
  return rows;
}

// A ranked or forgiving lookup's answer, which holds at most `k` rows.
template <typename Matches>
std::string Ranked(const Matches &matches, size_t k, const char *what) {
  if (matches.size() > k) {
    Fail(std::string(what) + " gives more than k answers");
  }
  std::string rows;
  for (const auto &m : matches) {
    rows += Row(CStringTree::Entry{m.text, m.count, m.value});
    if constexpr (std::is_same_v<std::decay_t<decltype(m)>,
                                 CStringTree::NearMatch>) {
      rows += '~' + std::to_string(m.edits) + '\n';
    }
  }
  return rows;
}

template <typename Trie>
std::string At(const Trie &trie, typename Trie::const_iterator it) {
  return it != trie.end() ? Row(it) : std::string("end");
}

// Every answer a trie gives about text; the tree and the snapshot share
// this code, so a verified file must give the very same list.
template <typename Trie>
std::vector<std::string> Answers(const Trie &trie, const std::string &text,
                                 size_t limit, size_t bound) {
  std::vector<std::string> out;
  const auto ask = [&](auto &&query) {
    out.push_back(Ask(text, query, std::is_same_v<Trie, CStringTreeSnapshot>));
  };
  for (const bool exact : {true, false}) {
    ask([&] { return std::to_string(trie.Find(text, exact)); });
    ask([&] { return std::to_string(trie.Contains(text, exact)); });
    ask([&] {
      const auto m = trie.LongestPrefixOf(text, exact);
      return std::to_string(m.length) + ',' + std::to_string(m.count) + ',' +
             std::to_string(m.value);
    });
    // Both visitor forms, stopped after `limit` visits (0: never).
    ask([&] {
      std::string seen;
      size_t visits = 0;
      const bool done = trie.ForEachWithPrefix(
          text,
          [&](const typename Trie::Entry &e) {
            if (++visits > bound) {
              Fail("a prefix walk does not end");
            }
            seen += Row(e);
            return limit == 0 || visits < limit;
          },
          exact);
      return seen + (done ? "done" : "stopped");
    });
    ask([&] {
      std::string seen;
      size_t visits = 0;
      trie.ForEachWithPrefix(
          text,
          [&](const char *s, size_t length, int32_t count) {
            if (++visits > bound) {
              Fail("a prefix walk does not end");
            }
            seen.append(s, length) += ':' + std::to_string(count) + '\n';
            return true;
          },
          exact);
      return seen;
    });
    ask([&] {
      std::string seen;
      const auto range = trie.PrefixRange(text, exact);
      seen = Rows(range.begin(), range.end(), bound, "a prefix range");
      return seen + (range.empty() ? "empty" : "");
    });
    // Forgiving lookups within one edit, a short text only: the work grows
    // with its length.
    if (text.size() <= 8) {
      const typename Trie::NearOptions options{!exact, exact};
      ask([&] { return Ranked(trie.Near(text, 1, options), bound, "Near"); });
      ask([&] {
        return Ranked(trie.CompleteNear(text, 1, limit + 1, options), limit + 1,
                      "CompleteNear");
      });
    }
  }
  // The best-first searches over the bounds (every string below the prefix
  // in a version 1 file), k from 1 to 4.
  ask([&] {
    return Ranked(trie.TopByCount(text, limit + 1), limit + 1, "TopByCount");
  });
  ask([&] {
    return Ranked(trie.TopByValue(text, limit + 1), limit + 1, "TopByValue");
  });
  ask([&] { return std::to_string(trie.CountIgnoringCase(text)); });
  ask([&] {
    const std::optional<uint32_t> v = trie.Value(text);
    return v ? std::to_string(*v) : std::string("none");
  });
  ask([&] { return At(trie, trie.Locate(text)); });
  if (trie.Sorted()) {
    ask([&] {
      auto lower = trie.LowerBound(text);
      std::string seen = At(trie, lower);
      if (lower != trie.end()) { // and a step on from it
        seen += At(trie, ++lower);
      }
      return seen;
    });
    ask([&] {
      auto upper = trie.UpperBound(text);
      std::string seen = At(trie, upper);
      if (upper != trie.begin()) { // and a step back from it
        seen += At(trie, --upper);
      }
      return seen;
    });
  }
  return out;
}

// Both walks over the whole trie.
template <typename Trie>
std::vector<std::string> Walks(const Trie &trie, size_t bound) {
  return {Ask("",
              [&] {
                return Rows(trie.begin(), trie.end(), bound,
                            "the forward walk");
              }),
          Ask("", [&] {
            return Rows(trie.rbegin(), trie.rend(), bound, "the reverse walk");
          })};
}

// Texts to ask about: pieces of the input, and the first three strings and
// the last one the file holds, with their case flipped, halved and extended.
std::vector<std::string> Texts(const CStringTreeSnapshot &snapshot,
                               const uint8_t *data, size_t size) {
  std::vector<std::string> texts{""};
  for (size_t i = 0; i < 6 && size > 0; ++i) {
    const size_t from = data[(7 * i + 1) % size] % size;
    const size_t length =
        std::min<size_t>(data[(7 * i + 2) % size] % 24, size - from);
    texts.emplace_back(reinterpret_cast<const char *>(data) + from, length);
  }
  std::vector<std::string> stored;
  try {
    for (auto it = snapshot.begin(); it != snapshot.end() && stored.size() < 3;
         ++it) {
      stored.emplace_back(it.Text());
    }
    if (snapshot.rbegin() != snapshot.rend()) {
      stored.push_back(snapshot.rbegin()->text);
    }
  } catch (const stringtree::FormatError &) {
  }
  for (const std::string &text : stored) {
    std::string flipped = text;
    for (char &c : flipped) {
      const char lower = stringtree::AsciiToLower(c);
      c = lower != c ? lower : stringtree::AsciiToUpper(c);
    }
    texts.insert(texts.end(), {text, flipped, text.substr(0, text.size() / 2),
                               text + static_cast<char>(data[size - 1] | 1)});
  }
  return texts;
}

std::string Facts(const CStringTreeSnapshot &snapshot) {
  const CStringTreeSnapshot::Facts facts = snapshot.Describe();
  if (facts.bytes != snapshot.Bytes() || facts.strings != snapshot.Size() ||
      facts.sorted != snapshot.Sorted() || facts.sections.empty()) {
    Fail("Describe disagrees with the snapshot");
  }
  std::ostringstream out;
  out << facts.major << '.' << facts.minor << ' ' << facts.strings << ' '
      << facts.nodes << ' ' << facts.longest << ' ' << facts.counts
      << facts.values << facts.sorted;
  for (const auto &s : facts.sections) {
    out << ' ' << s.name << ':' << s.kind << '@' << s.offset << '+' << s.size;
  }
  return out.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static MemoryFile memory;
  const std::string file = fuzzinput::TreeFile(data, size);
  const char *path = memory.Write(file);
  std::optional<CStringTreeSnapshot> opened;
  try {
    opened.emplace(CStringTreeSnapshot::Open(path));
  } catch (const stringtree::FormatError &) {
    return 0;
  } catch (const std::exception &e) {
    Fail(std::string("Open threw ") + e.what());
  }
  // A moved snapshot is the one that answers.
  const CStringTreeSnapshot snapshot = std::move(*opened);
  opened.reset();
  Facts(snapshot);

  const size_t bound = file.size() + 1; // a step per byte at most
  const size_t limit = size > 0 ? data[size / 2] % 4 : 0;
  const std::vector<std::string> texts = Texts(snapshot, data, size);
  std::vector<std::vector<std::string>> answers;
  for (const std::string &text : texts) {
    answers.push_back(Answers(snapshot, text, limit, bound));
  }
  const std::vector<std::string> walks = Walks(snapshot, bound);
  if (!snapshot.Sorted()) {
    bool refused = false;
    try {
      snapshot.LowerBound("a");
    } catch (const std::logic_error &) {
      refused = true;
    }
    if (!refused) {
      Fail("LowerBound of a file saved unsorted was not refused");
    }
  }

  try {
    snapshot.Verify();
  } catch (const stringtree::FormatError &) {
    return 0;
  } catch (const std::exception &e) {
    Fail(std::string("Verify threw ") + e.what());
  }

  // A verified file: Load takes it, and the tree answers as the snapshot.
  std::istringstream in(file);
  std::optional<CStringTree> loaded;
  try {
    loaded.emplace(CStringTree::Load(in));
  } catch (const std::exception &e) {
    Fail(std::string("Verify passed but Load threw ") + e.what());
  }
  const CStringTree &tree = *loaded;
  const std::string error = CheckInvariants(tree);
  if (!error.empty()) {
    Fail("loaded tree: " + error);
  }
  if (tree.Size() != snapshot.Size() || tree.Sorted() != snapshot.Sorted()) {
    Fail("the tree's size or mode differs from the snapshot's");
  }
  if (Walks(tree, bound) != walks) {
    Fail("the walks differ");
  }
  // And both read the records as the format's own description does.
  const auto rows = fuzzinput::ReadRows(file);
  if (!rows) {
    Fail("the reference reader cannot read a verified file");
  }
  std::string expected;
  for (const fuzzinput::Row &row : *rows) {
    expected += Row(CStringTree::Entry{row.text, row.count, row.value});
    if (snapshot.Find(row.text) != row.count ||
        snapshot.Value(row.text) != row.value) {
      Fail("a stored string's count or value differs from the reference's");
    }
  }
  if (walks[0] != expected) {
    Fail("the walk differs from the reference reader's rows");
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::vector<std::string> expected =
        Answers(tree, texts[i], limit, bound);
    for (const std::string &answer : answers[i]) {
      if (answer == kFormatError) {
        Fail("a verified file gave a FormatError");
      }
    }
    if (expected != answers[i]) {
      std::string detail = "answers differ for text of " +
                           std::to_string(texts[i].size()) + " bytes:";
      for (size_t j = 0; j < expected.size(); ++j) {
        if (j < answers[i].size() && expected[j] != answers[i][j]) {
          detail += "\n#" + std::to_string(j) + " tree: " + expected[j] +
                    "\n   snapshot: " + answers[i][j];
        }
      }
      Fail(detail);
    }
  }
  return 0;
}
