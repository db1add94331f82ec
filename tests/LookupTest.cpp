// Ranked and forgiving lookups (TopByCount, TopByValue, Near, CompleteNear,
// Suggest, ForEachMatching) against an exhaustive scan of every stored
// string, on the tree, its snapshot, a snapshot of a version 1 file (no
// bounds: walked), and a tree whose bounds went stale through removals.
#include "TreeTestSupport.h"
#include "support/StringTreeCheck.h"
#include "support/TreeAccess.h"
#include "tree/StringTreeSnapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Entry = CStringTree::Entry;
using NearMatch = CStringTree::NearMatch;
using NearOptions = CStringTree::NearOptions;
using Strings = std::vector<std::string>;

// --- The brute force.

char Lower(char c, bool caseSensitive) {
  // Only the 26 ASCII capitals fold, so 'T' (84) becomes 't' (116). A byte from 0x80 up stays as
  // it is whether char is signed or not, which makes case folding independent of the locale.
  return !caseSensitive && c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// The whole table: Levenshtein, or with transpositions the optimal string
// alignment distance.
unsigned Distance(const std::string &a, const std::string &b,
                  const NearOptions &options) {
  // d[i][j] is the distance between the first i bytes of a and the first j bytes of b. Each cell
  // needs only cells above it or to its left, so filling row by row is enough and the last cell is
  // the answer.
  const size_t n = a.size(), m = b.size();
  std::vector<std::vector<unsigned>> d(n + 1, std::vector<unsigned>(m + 1));
  // Against an empty text the distance is the length: i deletions down the first column, j
  // insertions along the first row.
  for (size_t i = 0; i <= n; ++i) {
    d[i][0] = static_cast<unsigned>(i);
  }
  for (size_t j = 0; j <= m; ++j) {
    d[0][j] = static_cast<unsigned>(j);
  }
  auto same = [&](char x, char y) {
    return Lower(x, options.caseSensitive) == Lower(y, options.caseSensitive);
  };
  for (size_t i = 1; i <= n; ++i) {
    for (size_t j = 1; j <= m; ++j) {
      // The three ways in: drop a byte of a, insert a byte of b, or pair the two bytes, which is
      // free when they are the same after folding.
      d[i][j] =
          std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                    d[i - 1][j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
      // Two neighbouring bytes swapped cost one edit instead of two: for "ab" and "ba", d[2][2]
      // falls from 2 to d[0][0] + 1 = 1. Both indexes must be past 1, since the step reaches two
      // rows and two columns back.
      if (options.transpositions && i > 1 && j > 1 &&
          same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1])) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[n][m];
}

// Every string, in list order.
template <typename Trie> std::vector<Entry> All(const Trie &trie) {
  // This order is the one that breaks ties in the ranked answers, so the vector must be passed on
  // unsorted.
  return std::vector<Entry>(trie.begin(), trie.end());
}

// Keeps the strings that begin with the prefix and ranks them by key, highest first. A string
// shorter than the prefix compares unequal and drops out; an empty prefix keeps every string.
template <typename Key>
std::vector<Entry> BruteTop(const std::vector<Entry> &all,
                            const std::string &prefix, size_t k, Key key) {
  std::vector<Entry> under;
  for (const Entry &e : all) {
    if (e.text.compare(0, prefix.size(), prefix) == 0) {
      under.push_back(e);
    }
  }
  // The sort has to be stable: strings with equal keys stay in list order, and the answers are
  // compared with that order included.
  std::stable_sort(
      under.begin(), under.end(),
      [&](const Entry &a, const Entry &b) { return key(a) > key(b); });
  // Without the min, a k above the number of matches would pad the answer with blank entries.
  under.resize(std::min(k, under.size()));
  return under;
}

// Neither ranked nor cut: the matches stay in list order, which is the order expected of Near.
std::vector<NearMatch> BruteNear(const std::vector<Entry> &all,
                                 const std::string &text, unsigned maxEdits,
                                 const NearOptions &options) {
  std::vector<NearMatch> out;
  for (const Entry &e : all) {
    const unsigned d = Distance(e.text, text, options);
    if (d <= maxEdits) {
      out.push_back({e.text, e.count, e.value, d});
    }
  }
  return out;
}

// A string qualifies when some beginning of it, the empty one and the whole string included, is
// within maxEdits of the prefix. Its edits are those of the closest beginning: for "tea" and the
// prefix "tx", both "t" and "te" are 1 away, so it gets 1.
std::vector<NearMatch> BruteCompleteNear(const std::vector<Entry> &all,
                                         const std::string &prefix,
                                         unsigned maxEdits, size_t k,
                                         const NearOptions &options) {
  std::vector<NearMatch> out;
  for (const Entry &e : all) {
    // One more than allowed stands for "no beginning is near enough" until a closer one is found.
    unsigned best = maxEdits + 1;
    // A beginning longer than the prefix by more than maxEdits needs more than maxEdits deletions
    // for its length alone, so the loop can stop there without missing a match.
    for (size_t i = 0; i <= e.text.size() && i <= prefix.size() + maxEdits;
         ++i) {
      best = std::min(best, Distance(e.text.substr(0, i), prefix, options));
    }
    if (best <= maxEdits) {
      out.push_back({e.text, e.count, e.value, best});
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [&options](const NearMatch &a, const NearMatch &b) {
                     // The edits play no part in this ranking, unlike in BruteSuggest: a frequent
                     // string two edits away comes before a rare exact one.
                     return options.rankByValue ? a.value > b.value
                                                : a.count > b.count;
                   });
  out.resize(std::min(k, out.size()));
  return out;
}

// Every string within the edits, the fewest edits first, then the highest
// count (or value), then in list order.
std::vector<NearMatch> BruteSuggest(const std::vector<Entry> &all,
                                    const std::string &text, unsigned maxEdits,
                                    size_t k, const NearOptions &options) {
  std::vector<NearMatch> out = BruteNear(all, text, maxEdits, options);
  std::stable_sort(out.begin(), out.end(),
                   [&options](const NearMatch &a, const NearMatch &b) {
                     // Count or value decides only between strings with the same number of edits.
                     if (a.edits != b.edits) {
                       return a.edits < b.edits;
                     }
                     return options.rankByValue ? a.value > b.value
                                                : a.count > b.count;
                   });
  out.resize(std::min(k, out.size()));
  return out;
}

// A glob match by a table of pattern tokens against text bytes.
bool BruteMatch(const std::string &pattern, const std::string &text) {
  // The set is filled for a class alone and the byte for a plain byte alone; the other kinds leave
  // them empty or zero.
  struct Token {
    char kind; // 'c' a byte, '?', '*', '[' a class
    std::vector<bool> set;
    char byte;
  };
  std::vector<Token> tokens;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '*' || pattern[i] == '?') {
      tokens.push_back({pattern[i], {}, 0});
    } else if (pattern[i] == '[') {
      // One flag for each byte value, indexed by the unsigned byte so that 0x80 to 0xFF land in
      // 128 to 255.
      std::vector<bool> set(256);
      size_t j = i + 1;
      const bool negated = pattern[j] == '!' || pattern[j] == '^';
      j += negated;
      // The first member is taken even if it is ']', so "[]a]" is a class of ']' and 'a'. The loop
      // relies on a closing bracket being there: pass only well-formed patterns. The malformed
      // ones are tried in the BadInput test, which does not come through here.
      for (bool first = true; first || pattern[j] != ']'; first = false) {
        unsigned lo = static_cast<unsigned char>(pattern[j]), hi = lo;
        // A '-' makes a range only with a member after it; right before the closing ']' it is a
        // plain byte. For "[a-c]" lo is 97 and hi 99, and j moves on to the 'c'.
        if (j + 2 < pattern.size() && pattern[j + 1] == '-' &&
            pattern[j + 2] != ']') {
          hi = static_cast<unsigned char>(pattern[j + 2]);
          j += 2;
        }
        for (unsigned b = lo; b <= hi; ++b) {
          set[b] = true;
        }
        ++j;
      }
      // Flipping comes after all members are in, so "[!a-c]" accepts every byte but 97 to 99.
      if (negated) {
        set.flip();
      }
      tokens.push_back({'[', set, 0});
      // j stands on the closing ']', and the outer loop's increment steps past it.
      i = j;
    } else {
      tokens.push_back({'c', {}, pattern[i]});
    }
  }
  // ok[t][j]: the first t tokens match the first j bytes.
  const size_t n = tokens.size(), m = text.size();
  // Row 0 is the empty pattern, which matches only the empty text, hence the single true cell.
  std::vector<std::vector<bool>> ok(n + 1, std::vector<bool>(m + 1));
  ok[0][0] = true;
  for (size_t t = 1; t <= n; ++t) {
    const Token &token = tokens[t - 1];
    for (size_t j = 0; j <= m; ++j) {
      // A star either takes nothing (the row above) or one byte more than it already took (the
      // cell to the left). The second needs j to run upwards, as the cell to the left belongs to
      // the same row.
      if (token.kind == '*') {
        ok[t][j] = ok[t - 1][j] || (j > 0 && ok[t][j - 1]);
        continue;
      }
      // Any other token must take a byte, so it cannot match an empty text and the cell stays
      // false.
      if (j == 0) {
        continue;
      }
      const unsigned char b = static_cast<unsigned char>(text[j - 1]);
      const bool takes = token.kind == '?' ||
                         (token.kind == 'c' && token.byte == text[j - 1]) ||
                         (token.kind == '[' && token.set[b]);
      ok[t][j] = takes && ok[t - 1][j - 1];
    }
  }
  return ok[n][m];
}

// --- The tries to ask.

struct LookupCase {
  // The name becomes part of a test name with its other characters turned into '_', so two cases
  // must still differ after that.
  const char *name;
  std::function<void(CStringTree &)> fill;
};

// Gives 1 to most letters, never an empty string. Taking the remainder of the raw mt19937 output,
// rather than using a standard distribution, yields the same strings with every standard library.
std::string Random(std::mt19937 &random, const char *alphabet, size_t most) {
  const size_t letters = std::char_traits<char>::length(alphabet);
  std::string s(1 + random() % most, ' ');
  for (char &c : s) {
    c = alphabet[random() % letters];
  }
  return s;
}

const LookupCase kCases[] = {
    {"empty", [](CStringTree &) {}},
    {"only the empty string",
     [](CStringTree &t) {
       // The empty string has no byte to branch on, yet must be counted, valued and ranked like
       // the others.
       t.Add("");
       t.Add("");
       t.SetValue("", 9);
     }},
    {"case variants",
     [](CStringTree &t) {
       for (const char *s : {"The", "the", "THE", "tHe", "then", "Then", "t",
                             "T", "theatre", "there", "three"}) {
         t.Add(s);
       }
       // The counts now differ between spellings ("Then" 3, "the" 2), while two strings share the
       // value 4, so ranking by value has a tie to break by list order.
       t.Add("the");
       t.Add("Then");
       t.Add("Then");
       t.SetValue("T", 4);
       t.SetValue("three", 4);
     }},
    {"bytes 0x80 to 0xFF",
     [](CStringTree &t) {
       std::mt19937 random(3);
       for (int b = 0x80; b < 0x100; ++b) {
         const std::string s{static_cast<char>(b), 'x',
                             static_cast<char>(0x80 + random() % 4)};
         // Runs 0 to 3 times, so some of these three-byte strings are not added at all.
         for (unsigned i = random() % 4; i-- > 0;) {
           t.Add(s);
         }
         // The two-byte beginning is stored as a string of its own, so where the longer string was
         // added too, one string ends inside the other.
         t.Assign(s.substr(0, 2), static_cast<uint32_t>(random() % 7));
       }
     }},
    {"long labels",
     [](CStringTree &t) {
       // These strings part only after 299 or 300 equal bytes, and "ab" parts from them after the
       // first byte, so long labels are split at both ends.
       t.Add(std::string(300, 'a'));
       t.Add(std::string(300, 'a') + "b");
       t.Add(std::string(299, 'a') + "c");
       t.Add(std::string(40, 'b'));
       t.Add(std::string(40, 'b'));
       t.Add("ab");
     }},
    {"deep tree",
     [](CStringTree &t) {
       // Each string is the beginning of the next, giving a chain 120 strings deep. Counts cycle
       // through 1 to 5 and values through 0 to 10: at i = 4, "abcab" is added five times and gets
       // 28 % 11 = 6.
       std::string s;
       for (int i = 0; i < 120; ++i) {
         s += static_cast<char>('a' + i % 3);
         t.Add(s);
         for (int r = i % 5; r-- > 0;) {
           t.Add(s);
         }
         t.SetValue(s, static_cast<uint32_t>(i * 7 % 11));
       }
     }},
    {"random words with repeats and values",
     [](CStringTree &t) {
       std::mt19937 random(11);
       for (int i = 0; i < 1500; ++i) {
         const std::string s = Random(random, "abcdeAB", 7);
         // About one word in eight gets up to 30 additions at once, so a few counts stand out from
         // the many low ones. The letters 'A' and 'B' also give words that differ only in case.
         for (unsigned r = 1 + (random() % 8 == 0 ? random() % 30 : 0);
              r-- > 0;) {
           t.Add(s);
         }
         if (i % 5 == 0) {
           t.SetValue(s, static_cast<uint32_t>(random() % 100));
         }
       }
     }},
};

// What each lookup answers, as text, for comparing whole answers.
std::string Show(const std::vector<Entry> &entries) {
  // One line for each entry, so a single comparison covers texts, counts, values and order, and a
  // failure prints both answers in full.
  std::ostringstream out;
  for (const Entry &e : entries) {
    out << '[' << e.text << "] " << e.count << ' ' << e.value << '\n';
  }
  return out.str();
}
std::string Show(const std::vector<NearMatch> &matches) {
  std::ostringstream out;
  for (const NearMatch &m : matches) {
    out << '[' << m.text << "] " << m.count << ' ' << m.value << " ~" << m.edits
        << '\n';
  }
  return out.str();
}

// Prefixes and texts to ask about: the stored strings, their beginnings,
// changed a little, and strings that are not there.
Strings Queries(const std::vector<Entry> &all) {
  Strings queries{"", "a", "t", "T", "the", "zz", "\x80", "ab", "abc"};
  std::mt19937 random(5);
  // The step keeps the sample to 40 strings at most, spread over the whole list: 100 strings give
  // a step of 3 and 34 samples. An empty list gives just the fixed queries.
  for (size_t i = 0; i < all.size(); i += 1 + all.size() / 40) {
    const std::string &s = all[i].text;
    queries.push_back(s);
    queries.push_back(s.substr(0, 1 + random() % 3));
    std::string changed = s;
    // An empty string has no byte to change: the remainder by zero is undefined, and substr(1)
    // would throw.
    if (!changed.empty()) {
      // The first variant is at most one substitution from the stored string; the second, with its
      // first byte dropped and an 'e' appended, at most two edits.
      changed[random() % changed.size()] = 'x';
      queries.push_back(changed);
      queries.push_back(changed.substr(1) + "e");
    }
  }
  return queries;
}

// Takes the tree and the snapshot alike, as both offer the same lookups. A failed ASSERT leaves
// only this function, not the test that called it.
template <typename Trie>
void ExpectAnswersAsTheScan(const Trie &trie, const std::vector<Entry> &all) {
  const Strings queries = Queries(all);
  for (const std::string &q : queries) {
    // The small limits make the lookup cut its answer, ties included; 100000 is more than any case
    // stores, so it asks for the full ranking.
    for (const size_t k : {size_t{1}, size_t{3}, size_t{10}, size_t{100000}}) {
      ASSERT_EQ(
          Show(trie.TopByCount(q, k)),
          Show(BruteTop(all, q, k, [](const Entry &e) { return e.count; })))
          << "TopByCount [" << q << "] " << k;
      ASSERT_EQ(
          Show(trie.TopByValue(q, k)),
          Show(BruteTop(all, q, k, [](const Entry &e) { return e.value; })))
          << "TopByValue [" << q << "] " << k;
    }
  }
  const NearOptions kOptions[] = {{false, true, false},
                                  {true, true, false},
                                  {true, false, false},
                                  {false, true, true}};
  // Only every second query is used here, because each one is compared with every stored string
  // for four sets of options and four edit limits.
  for (size_t i = 0; i < queries.size(); i += 2) {
    const std::string &q = queries[i];
    if (q.size() > 60) {
      continue; // the brute force is quadratic; long labels are below
    }
    for (const NearOptions &options : kOptions) {
      // 3 is the largest limit the lookups accept; with 0 the text must match exactly, apart from
      // case where that is ignored.
      for (unsigned d = 0; d <= 3; ++d) {
        ASSERT_EQ(Show(trie.Near(q, d, options)),
                  Show(BruteNear(all, q, d, options)))
            << "Near [" << q << "] " << d << ' ' << options.transpositions
            << options.caseSensitive;
        ASSERT_EQ(Show(trie.CompleteNear(q, d, 5, options)),
                  Show(BruteCompleteNear(all, q, d, 5, options)))
            << "CompleteNear [" << q << "] " << d << ' '
            << options.transpositions << options.caseSensitive
            << options.rankByValue;
        for (const size_t k : {size_t{0}, size_t{1}, size_t{5}}) {
          ASSERT_EQ(Show(trie.Suggest(q, d, k, options)),
                    Show(BruteSuggest(all, q, d, k, options)))
              << "Suggest [" << q << "] " << d << ' ' << k << ' '
              << options.transpositions << options.caseSensitive
              << options.rankByValue;
        }
      }
    }
  }
  // Among these, "" matches only the empty string, "[*]" a literal star, and the row of stars
  // ending in 'b' has many ways to fail on long runs of 'a'.
  for (const char *pattern :
       {"*", "", "?", "t*", "*e", "a?c*", "*[a-c]", "[!a-c]*", "[^ab]?*",
        "*a*b*", "[]a]*", "T[Hh]?", "\x80*", "*[\x80-\xff]*", "a*a*a*a*a*b",
        "???", "[*]"}) {
    std::string got;
    trie.ForEachMatching(pattern, [&](const Entry &e) {
      got += e.text + '\n';
      return true;
    });
    std::string expected;
    for (const Entry &e : all) {
      if (BruteMatch(pattern, e.text)) {
        expected += e.text + '\n';
      }
    }
    // The matches are joined in the order they were visited, so a wrong order fails as well as a
    // missing or doubled string.
    ASSERT_EQ(got, expected) << "pattern " << pattern;
  }
}

// The values index kFormNames, so both lists must be kept in the same order.
enum class Form {
  kTree,
  kSnapshot,
  kVersion2Snapshot,
  kOldSnapshot,
  kAfterRemovals
};
const char *const kFormNames[] = {"tree", "snapshot", "version2", "version1",
                                  "removed"};

class Lookups : public testing::TestWithParam<std::tuple<size_t, bool, Form>> {
};

// Removes the most frequent strings, which leaves the bounds above them
// stale, and adds a few back.
void RemoveTheMostFrequent(CStringTree &tree) {
  // The loop goes over the answer as it was before the first removal, so changing the tree does
  // not disturb it.
  for (const Entry &e : tree.TopByCount("", 5)) {
    tree.Remove(e.text);
  }
  for (const Entry &e : tree.TopByCount("t", 2)) {
    // Removing drops the whole count, so the string comes back with count 1, far below what the
    // bounds above it may still hold.
    tree.Remove(e.text);
    tree.Add(e.text);
  }
}

TEST_P(Lookups, AnswerAsAScanOfEveryString) {
  const auto [which, sorted, form] = GetParam();
  CStringTree tree(sorted);
  kCases[which].fill(tree);
  if (form == Form::kAfterRemovals) {
    RemoveTheMostFrequent(tree);
  }
  // Checked before any question is asked, so a broken tree is reported as such and not as a wrong
  // answer.
  ASSERT_EQ(CheckInvariants(tree), "");
  const std::vector<Entry> all = All(tree);
  if (form == Form::kTree || form == Form::kAfterRemovals) {
    ExpectAnswersAsTheScan(tree, all);
    return;
  }
  const TempDir dir;
  // The folder is declared before the snapshot and so is destroyed after it, when the file is no
  // longer in use.
  const std::string path = (dir.Path() / "t.tree").string();
  if (form == Form::kOldSnapshot) {
    WriteFile(path, TreeAccess::FileWithoutBounds(tree));
  } else if (form == Form::kVersion2Snapshot) {
    WriteFile(path, TreeAccess::FileOfVersion2(tree));
  } else {
    tree.Save(path.c_str());
  }
  const CStringTreeSnapshot snapshot = CStringTreeSnapshot::Open(path.c_str());
  snapshot.Verify();
  // Makes sure the file really has the version this form is meant to try; otherwise the older
  // formats could go untested unnoticed.
  EXPECT_EQ(snapshot.Describe().major, form == Form::kOldSnapshot        ? 1
                                       : form == Form::kVersion2Snapshot ? 2
                                                                         : 3);
  ExpectAnswersAsTheScan(snapshot, all);
  // A tree loaded from either version has exact bounds again.
  const CStringTree loaded = CStringTree::Load(path.c_str());
  EXPECT_EQ(CheckInvariants(loaded), "");
  EXPECT_EQ(Show(loaded.TopByCount("", 7)), Show(tree.TopByCount("", 7)));
}

// Seven cases, two sort settings and five forms make 70 tests. The range follows the size of
// kCases, so a new case joins in by itself.
INSTANTIATE_TEST_SUITE_P(
    Sets, Lookups,
    testing::Combine(testing::Range<size_t>(0, std::size(kCases)),
                     testing::Bool(),
                     testing::Values(Form::kTree, Form::kSnapshot,
                                     Form::kVersion2Snapshot,
                                     Form::kOldSnapshot, Form::kAfterRemovals)),
    [](const testing::TestParamInfo<Lookups::ParamType> &info) {
      std::string name = kCases[std::get<0>(info.param)].name;
      for (char &c : name) {
        // Test names may not hold spaces: "long labels" becomes "long_labels". The cast matters
        // because isalnum is undefined for negative values.
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      }
      return name + (std::get<1>(info.param) ? "_sorted_" : "_unsorted_") +
             kFormNames[static_cast<int>(std::get<2>(info.param))];
    });

// --- Bounds.

// After the top strings go, the bounds above them stay where they were: the
// answers are the remaining strings' all the same.
TEST(Bounds, AStaleBoundStillGivesTheRightAnswer) {
  CStringTree tree;
  for (int i = 0; i < 50; ++i) {
    tree.Add("tea");
  }
  // "toe" makes "t" a branch above "te"; without it both letters would share one label, and the
  // node looked up below would not exist.
  AddAll(tree, {"tec", "ten", "ten", "tent", "toe"});
  tree.Remove("tea");
  const CStringTreeNode *te = NodeAt(tree, {"t", "e"});
  ASSERT_NE(te, nullptr);
  // Stale: nothing below counts 50 any more (and a raise sets a bound a
  // little above the count that made it).
  EXPECT_GE(te->count, 50);
  // "tec", "tent" and "toe" all count 1, so list order decides which of them follows "ten".
  EXPECT_EQ(Show(tree.TopByCount("t", 2)), "[ten] 2 0\n[tec] 1 0\n");
  EXPECT_EQ(Show(tree.TopByCount("te", 5)),
            "[ten] 2 0\n[tec] 1 0\n[tent] 1 0\n");
  // A copy keeps the bounds as they are; a saved file has exact ones.
  const CStringTree copy(tree);
  EXPECT_EQ(NodeAt(copy, {"t", "e"})->count, te->count);
  std::stringstream file;
  tree.Save(file);
  const CStringTree loaded = CStringTree::Load(file);
  // The exact bound is the count of "ten", the highest one left below "te".
  EXPECT_EQ(NodeAt(loaded, {"t", "e"})->count, 2);
}

TEST(Bounds, AddTallyAssignAndSetValueRaiseThemOnAnyDepth) {
  CStringTree tree;
  std::string deep;
  // Gives "ax", "abx", "abax" and so on, each parting from the chain one level deeper than the
  // last.
  for (int i = 0; i < 100; ++i) { // deeper than the way an insertion keeps
    deep += static_cast<char>('a' + i % 2);
    tree.Add(deep + "x");
  }
  for (int i = 0; i < 3; ++i) {
    // Together with the first Add this makes a count of 4, the only one above 1 and at the very
    // bottom.
    tree.Tally(deep + "x");
  }
  tree.Assign(deep + "y", 70);
  // Values are raised near the root and through an iterator as well, each one above the last, so
  // every call has a bound to raise.
  tree.SetValue("ax", 80);
  auto it = tree.Locate("abx");
  ASSERT_NE(it, tree.end());
  tree.SetValue(it, 90);
  EXPECT_EQ(CheckInvariants(tree), "");
  EXPECT_EQ(tree.TopByCount("", 1).front().text, deep + "x");
  EXPECT_EQ(Show(tree.TopByValue("a", 3)),
            "[abx] 1 90\n[ax] 1 80\n[" + deep + "y] 1 70\n");
  tree.SetValue(deep + "x", 95); // raises branches above those it kept
  EXPECT_EQ(CheckInvariants(tree), "");
  EXPECT_EQ(Show(tree.TopByValue("", 1)), "[" + deep + "x] 4 95\n");
}

// --- Bad input.

TEST(BadInput, IsAnsweredAsTheHeaderSays) {
  CStringTree tree;
  AddAll(tree, {"a", "ab", "b"});
  const TempDir dir;
  const std::string path = (dir.Path() / "b.tree").string();
  tree.Save(path.c_str());
  const CStringTreeSnapshot snapshot = CStringTreeSnapshot::Open(path.c_str());
  // A snapshot that opened no file answers as an empty one, but it still refuses a bad argument:
  // the edit limit is checked even with nothing to search.
  const CStringTreeSnapshot empty;
  EXPECT_TRUE(tree.TopByCount("", 0).empty());
  EXPECT_TRUE(snapshot.TopByValue("a", 0).empty());
  EXPECT_TRUE(tree.CompleteNear("a", 1, 0).empty());
  EXPECT_THROW(tree.Near("a", 4), std::invalid_argument);
  EXPECT_THROW(snapshot.Near("a", 4), std::invalid_argument);
  EXPECT_THROW(tree.CompleteNear("a", 7, 3), std::invalid_argument);
  EXPECT_THROW(empty.CompleteNear("a", 4, 3), std::invalid_argument);
  // The length is given because a plain literal would end at the zero byte and pass as "a".
  EXPECT_THROW(tree.TopByCount(std::string_view("a\0b", 3), 1),
               std::invalid_argument);
  EXPECT_TRUE(empty.TopByCount("", 5).empty());
  EXPECT_TRUE(empty.Near("a", 1).empty());
  auto never = [](const Entry &) { return true; };
  // The byte reported is where the open bracket stands, not where the pattern ends: 2 for "ab[cd".
  // In "x[]" the ']' counts as a member, so the class is still open. A reversed range is reported
  // at its first byte.
  const struct {
    const char *pattern;
    const char *message;
  } kMalformed[] = {
      {"ab[cd", "unclosed '[' at byte 2"},   {"[", "unclosed '[' at byte 0"},
      {"x[]", "unclosed '[' at byte 1"},     {"*[!", "unclosed '[' at byte 1"},
      {"[z-a]", "reversed range at byte 1"},
  };
  for (const auto &bad : kMalformed) {
    for (const bool onSnapshot : {false, true}) {
      try {
        onSnapshot ? snapshot.ForEachMatching(bad.pattern, never)
                   : tree.ForEachMatching(bad.pattern, never);
        ADD_FAILURE() << bad.pattern << " was taken";
      } catch (const std::invalid_argument &e) {
        EXPECT_NE(std::string(e.what()).find(bad.message), std::string::npos)
            << e.what();
      }
    }
  }
}

// A text far longer than any string: the rows stay as deep as the walk,
// and the one long string near it is found.
TEST(BadInput, ALongTextIsFoundWithinItsEdits) {
  // The expected answers are worked out by hand, since the full distance table would need about
  // 2^40 cells. The stored string is one 'q' shorter than the text, hence one edit; "q" and "qq"
  // are far too short to be near.
  CStringTree tree;
  const std::string longText(1 << 20, 'q');
  tree.Add(longText.substr(1));
  AddAll(tree, {"q", "qq", "r"});
  const std::vector<NearMatch> near = tree.Near(longText, 2);
  ASSERT_EQ(near.size(), 1u);
  EXPECT_EQ(near[0].edits, 1u);
  EXPECT_EQ(tree.CompleteNear(longText, 1, 3).size(), 1u);
  EXPECT_TRUE(tree.Near(std::string(1 << 20, 'z'), 3).empty());
}

// The visitor stops a pattern walk as it stops a prefix walk.
TEST(Patterns, AVisitorStopsTheWalkAndTakesTextOrEntries) {
  // "bat" leaves one string seen, so the visitor goes on; "bet" makes two, it returns false, and
  // the walk reports that it was stopped.
  CStringTree tree;
  AddAll(tree, {"bat", "bet", "bit", "but"});
  Strings seen;
  EXPECT_FALSE(tree.ForEachMatching(
      "b?t", [&](const char *text, size_t length, int32_t) {
        seen.emplace_back(text, length);
        return seen.size() < 2;
      }));
  EXPECT_EQ(seen, (Strings{"bat", "bet"}));
  // The class shuts out "bat" and "bet", so only the two strings not yet seen are appended, and
  // true says that the walk ran to its end.
  EXPECT_TRUE(tree.ForEachMatching("b[!ae]t", [&](const Entry &e) {
    seen.push_back(e.text);
    return true;
  }));
  EXPECT_EQ(seen, (Strings{"bat", "bet", "bit", "but"}));
}

} // namespace
