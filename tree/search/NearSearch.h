// Strings within a few edits of a text: Near (the whole string within
// maxEdits) and CompleteNear (the string begins with something within
// maxEdits, ranked by count), one walk for both.
//
// The walk keeps one row of the edit distance table per byte of the string
// on the way down: row i holds the distances between the string's first i
// bytes and the text's first j, for j within maxEdits of i only (a cell
// further off is more than maxEdits anyway), each capped at maxEdits + 1.
// A row whose every cell is over maxEdits ends the way down: no string
// below can come back within it. The rows live on a stack, so memory is the
// depth walked times a few words, whatever the text's length or the number
// of nodes; the walk keeps its places on a stack of its own.
#ifndef STRINGTREE_TREE_SEARCH_NEARSEARCH_H
#define STRINGTREE_TREE_SEARCH_NEARSEARCH_H

#include "tree/search/Match.h"
#include "tree/search/Ranking.h"
#include "tree/support/AsciiCase.h"
#include "tree/support/SmallVector.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace stringtree::detail {

constexpr unsigned kMostEdits = 3;

struct NearSettings {
  unsigned maxEdits;
  bool transpositions; // two neighbouring bytes swapped: one edit
  bool caseSensitive;  // else ASCII letters match either case
  RankBy rankBy;       // what ranks the answers of CompleteNear and Suggest
};

// The settings, once maxEdits is known to be at most kMostEdits.
inline NearSettings CheckedNear(const char *call, unsigned maxEdits,
                                bool transpositions, bool caseSensitive,
                                bool rankByValue = false) {
  if (maxEdits > kMostEdits) {
    throw std::invalid_argument(std::string(call) + ": maxEdits above 3 (got " +
                                std::to_string(maxEdits) + ")");
  }
  return {maxEdits, transpositions, caseSensitive,
          rankByValue ? RankBy::kValue : RankBy::kCount};
}

// The banded rows of the distance table down one path (above). A row's
// 2 * maxEdits + 1 cells (at most 7) are the bytes of one word, cell c in
// byte c, so that a row is worked out for all its cells at once:
//
//   cell c of row i:  the string's first i bytes against the text's first
//                     j = i + c - maxEdits bytes (over when j < 0 or j > m)
//   from row i - 1:   cell c + substitution (text byte j - 1 against b),
//                     cell c + 1, plus one (b left out)
//   from row i:       cell c - 1, plus one (a text byte put in): a scan
//                     of three shifts, each doubling the cells it spans
//
// Every cell is at most maxEdits + 1 (4) before an addition, so no byte
// ever reaches 128 and bytes compare without borrowing from each other.
class EditRows {
public:
  EditRows(std::string_view target, const NearSettings &settings)
      : text(target), edits(settings.maxEdits), width(2 * edits + 1),
        over(static_cast<unsigned char>(edits + 1)), overs(over * kOnes),
        transpositions(settings.transpositions),
        caseSensitive(settings.caseSensitive) {
    padded.assign(kPad, '\0'); // never a string's byte: strings hold no NUL
    uint64_t cells = 0;
    for (size_t c = 0; c < sizeof(uint64_t); ++c) {
      const long long j = static_cast<long long>(c) - edits;
      const uint64_t v =
          c >= width || j < 0 || j > Length() ? over : static_cast<uint64_t>(j);
      cells |= v << 8 * c;
    }
    rows.push_back({cells, 0, // the least cell: j = 0
                    Length() <= edits ? static_cast<unsigned char>(Length())
                                      : over}); // the empty string's
  }

  size_t Depth() const { return bytes.size(); }
  const std::string &Bytes() const { return bytes; }
  // Back to the rows of the string's first depth bytes. The rows keep
  // their room, so going down again makes no heap request.
  void PopTo(size_t depth) { bytes.resize(depth); }
  // Row Depth() + 1, for the string's next byte b.
  void Push(char b) {
    bytes.push_back(b);
    const size_t i = bytes.size();
    if (rows.size() <= i) {
      rows.resize(std::max(rows.size() * 2, i + 1));
    }
    const char key = Key(b);
    const uint64_t up = rows[i - 1].cells;
    // Cell c's text byte j - 1 is padded[kPad + i - edits - 1 + c].
    const size_t at = kPad + i - edits - 1;
    Reach(at + sizeof(uint64_t));
    const char *window = padded.data() + at;
    const uint64_t here = Load(window);
    uint64_t v = Min(up + ((Equal(here, key) ^ kHigh) >> 7),
                     ((up >> 8) | uint64_t{over} << 56) + kOnes);
    if (transpositions && i >= 2) { // b and the byte before it swapped
      const uint64_t swapped =
          Equal(Load(window - 1), key) & Equal(here, Key(bytes[i - 2]));
      const uint64_t chosen = (swapped >> 7) * 0xFF;
      v = Min(v, ((rows[i - 2].cells + kOnes) & chosen) | (kLow & ~chosen));
    }
    const uint64_t valid = ValidCells(i);
    v = Within(Min(v, overs), valid);
    v = Min(v, (v << 8 | over) + kOnes); // a text byte put in
    v = Min(v, (v << 16 | (overs & 0xFFFF)) + 2 * kOnes);
    v = Min(v, (v << 32 | (overs & 0xFFFFFFFF)) + 4 * kOnes);
    v = Within(Min(v, overs), valid);
    uint64_t least = Min(v, v >> 32);
    least = Min(least, least >> 16);
    least = Min(least, least >> 8);
    Row &row = rows[i];
    row.cells = v;
    row.least = static_cast<unsigned char>(least & 0xFF);
    row.best = std::min(rows[i - 1].best, Cell(i, Length()));
  }
  // The distance between the string so far and the whole text (capped).
  unsigned Distance() const { return Cell(Depth(), Length()); }
  // No cell of the last row within maxEdits: nothing below can be.
  bool Hopeless() const { return rows[Depth()].least > edits; }
  // The least distance between a prefix of the string so far and the text.
  unsigned BestPrefix() const { return rows[Depth()].best; }

private:
  static constexpr uint64_t kOnes = 0x0101010101010101;
  static constexpr uint64_t kHigh = 0x8080808080808080;
  static constexpr uint64_t kLow = 0x7F7F7F7F7F7F7F7F;
  static constexpr size_t kPad = 8; // zero bytes before the text
  struct Row {
    uint64_t cells;
    unsigned char least; // of the cells
    unsigned char best;  // the least last cell of this row and those above
  };

  static uint64_t Load(const char *at) {
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
  }
  // 0x80 in each byte of word that equals key, 0 in the others.
  static uint64_t Equal(uint64_t word, char key) {
    const uint64_t x = word ^ (static_cast<unsigned char>(key) * kOnes);
    return ~(((x & kLow) + kLow) | x | kLow);
  }
  // The lesser of each pair of bytes, both below 128.
  static uint64_t Min(uint64_t a, uint64_t b) {
#if defined(__SSE2__)
    return static_cast<uint64_t>(_mm_cvtsi128_si64(
        _mm_min_epu8(_mm_cvtsi64_si128(static_cast<long long>(a)),
                     _mm_cvtsi64_si128(static_cast<long long>(b)))));
#else
    const uint64_t pick = ((((a | kHigh) - b) & kHigh) >> 7) * 0xFF;
    return (b & pick) | (a & ~pick);
#endif
  }
  // The bytes of row i whose j lies in 0..m.
  uint64_t ValidCells(size_t i) const {
    const long long shift = static_cast<long long>(i) - edits; // j - c
    const long long first = std::max<long long>(0, -shift);
    const long long last =
        std::min(static_cast<long long>(width) - 1, Length() - shift);
    if (last < first) {
      return 0;
    }
    return (~uint64_t{0} << 8 * first) & (~uint64_t{0} >> 8 * (7 - last));
  }
  // The text's keys in padded up to index end, zero past the text: copied
  // as the walk goes down, so that memory follows the depth walked, not the
  // text's length.
  void Reach(size_t end) {
    while (padded.size() < end) {
      const size_t t = padded.size() - kPad;
      padded.push_back(t < text.size() ? Key(text[t]) : '\0');
    }
  }
  uint64_t Within(uint64_t cells, uint64_t valid) const {
    return (cells & valid) | (overs & ~valid);
  }
  char Key(char byte) const {
    return caseSensitive ? byte : AsciiToLower(byte);
  }
  long long Length() const { return static_cast<long long>(text.size()); }
  unsigned char Cell(size_t i, long long j) const {
    const long long c = j - static_cast<long long>(i) + edits;
    return c < 0 || c >= static_cast<long long>(width)
               ? over
               : static_cast<unsigned char>(rows[i].cells >> 8 * c);
  }

  std::string_view text;
  unsigned edits;
  size_t width; // cells a row
  unsigned char over;
  uint64_t overs; // over in every byte
  bool transpositions, caseSensitive;
  std::string padded; // zero bytes, then the text's keys as far as needed
  std::vector<Row> rows;
  std::string bytes;
};

// Walks the trie in list order down every path the rows allow. Calls
// terminal(node, places, depth) for each terminal reached with its rows
// whole, and cut(node, places, depth, parentLength) for each node whose
// label the rows gave up in (rows.Bytes() then holds the string above node
// and part of node's label) and, with stopAtExact, for each branch below
// which no prefix can come closer (a prefix of its string equals the text).
// places are the node's list places from the root.
template <typename View, typename Terminal, typename Cut>
void WalkNear(const View &view, EditRows &rows, bool stopAtExact,
              Terminal &&terminal, Cut &&cut) {
  using Node = typename View::Node;
  struct Frame {
    Node parent;
    Node next;
    size_t length; // of the string down to parent
    unsigned place;
  };
  SmallVector<Frame, 32> frames;
  SmallVector<unsigned char, 64> places;
  frames.push_back({view.Root(), view.First(view.Root()), 0, 0});
  while (!frames.empty()) {
    Frame &frame = frames.back();
    if (!frame.next) {
      frames.pop_back();
      continue;
    }
    const Node node = frame.next;
    frame.next = view.Next(frame.parent, node);
    const size_t length = frame.length;
    const unsigned place = std::min(frame.place++, 255u);
    places.Truncate(frames.size() - 1);
    places.push_back(static_cast<unsigned char>(place));
    rows.PopTo(length);
    const auto label = view.Label(node);
    if (!label) { // an end marker
      terminal(node, places.data(), places.size());
      continue;
    }
    bool given = false;
    for (size_t i = 0; label[i] != '\0'; ++i) {
      rows.Push(label[i]);
      if (rows.Hopeless()) {
        given = true;
        break;
      }
    }
    if (given ||
        (stopAtExact && rows.BestPrefix() == 0 && view.HasChildren(node))) {
      cut(node, places.data(), places.size(), length);
    } else if (!view.HasChildren(node)) {
      terminal(node, places.data(), places.size());
    } else {
      frames.push_back({node, view.First(node), rows.Depth(), 0});
    }
  }
}

// Every stored string within settings.maxEdits of text, in list order, as
// Match{text, count, value, edits}.
template <typename Match, typename View>
std::vector<Match> NearStrings(const View &view, std::string_view text,
                               const NearSettings &settings) {
  using Node = typename View::Node;
  std::vector<Match> out;
  EditRows rows(text, settings);
  WalkNear(
      view, rows, false,
      [&](Node node, const unsigned char *, size_t) {
        const unsigned edits = rows.Distance();
        if (edits <= settings.maxEdits) {
          out.push_back(
              Match{rows.Bytes(), view.Count(node), view.Value(node), edits});
        }
      },
      [](Node, const unsigned char *, size_t, size_t) {});
  return out;
}

// The k strings with the highest counts that begin with something within
// settings.maxEdits of prefix, highest first, ties in list order; edits is
// the least distance of any of a string's prefixes. The walk finds where
// that least distance is settled: a terminal it reaches, or a subtree below
// the point where the rows give up; those go to a best-first ranking.
template <typename Match, typename View>
std::vector<Match> CompleteNearStrings(const View &view,
                                       std::string_view prefix, size_t k,
                                       const NearSettings &settings) {
  using Node = typename View::Node;
  std::vector<Match> out;
  if (k == 0) {
    return out;
  }
  EditRows rows(prefix, settings);
  Ranking<View> ranking(view, settings.rankBy);
  std::string text;
  WalkNear(
      view, rows, true,
      [&](Node node, const unsigned char *places, size_t depth) {
        if (rows.BestPrefix() <= settings.maxEdits) {
          ranking.Add(node, rows.Bytes(), places, depth, rows.BestPrefix());
        }
      },
      [&](Node node, const unsigned char *places, size_t depth,
          size_t parentLength) {
        if (rows.BestPrefix() <= settings.maxEdits) {
          text.assign(rows.Bytes(), 0, parentLength);
          AppendLabel(text, view.Label(node));
          ranking.Add(node, text, places, depth, rows.BestPrefix());
        }
      });
  ranking.Take(k, [&](const std::string &s, Node terminal, unsigned edits) {
    out.push_back(Match{s, view.Count(terminal), view.Value(terminal), edits});
  });
  return out;
}

// The k best strings within settings.maxEdits of text: the fewest edits
// first, then the highest count (or value), then list order. It asks for
// the strings 0 edits away, then 1, and so on, and stops once it holds k:
// none further away ranks above them, so a stored word, or a word one edit
// from k of them, costs the walks of 0 and 1 edits.
template <typename Match, typename View>
std::vector<Match> SuggestStrings(const View &view, std::string_view text,
                                  size_t k, const NearSettings &settings) {
  std::vector<Match> out;
  for (unsigned edits = 0; edits <= settings.maxEdits && out.size() < k;
       ++edits) {
    NearSettings within = settings;
    within.maxEdits = edits;
    std::vector<Match> found = NearStrings<Match>(view, text, within);
    const auto closer =
        std::remove_if(found.begin(), found.end(), [edits](const Match &m) {
          return m.edits != edits;
        }); // had them
    found.erase(closer, found.end());
    std::stable_sort(found.begin(), found.end(),
                     [&settings](const Match &a, const Match &b) {
                       return settings.rankBy == RankBy::kCount
                                  ? a.count > b.count
                                  : a.value > b.value;
                     });
    for (size_t i = 0; i < found.size() && out.size() < k; ++i) {
      out.push_back(std::move(found[i]));
    }
  }
  return out;
}

} // namespace stringtree::detail

#endif
