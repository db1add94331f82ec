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
// depth walked times 2 * maxEdits + 1 bytes, whatever the text's length or
// the number of nodes; the walk keeps its places on a stack of its own.
#ifndef STRINGTREE_TREE_SEARCH_NEARSEARCH_H
#define STRINGTREE_TREE_SEARCH_NEARSEARCH_H

#include "tree/search/Match.h"
#include "tree/search/Ranking.h"
#include "tree/support/AsciiCase.h"
#include "tree/support/SmallVector.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace stringtree::detail {

constexpr unsigned kMostEdits = 3;

struct NearSettings {
  unsigned maxEdits;
  bool transpositions; // two neighbouring bytes swapped: one edit
  bool caseSensitive;  // else ASCII letters match either case
};

// The settings, once maxEdits is known to be at most kMostEdits.
inline NearSettings CheckedNear(const char *call, unsigned maxEdits,
                                bool transpositions, bool caseSensitive) {
  if (maxEdits > kMostEdits) {
    throw std::invalid_argument(std::string(call) + ": maxEdits above 3 (got " +
                                std::to_string(maxEdits) + ")");
  }
  return {maxEdits, transpositions, caseSensitive};
}

// The banded rows of the distance table down one path (above).
class EditRows {
public:
  EditRows(std::string_view target, const NearSettings &settings)
      : text(target), edits(settings.maxEdits), width(2 * edits + 1),
        stride(width + 2), over(static_cast<unsigned char>(edits + 1)),
        transpositions(settings.transpositions),
        caseSensitive(settings.caseSensitive) {
    cells.resize(stride);
    unsigned char *row = cells.data();
    for (size_t c = 0; c < width; ++c) {
      const long long j = static_cast<long long>(c) - edits;
      row[c] = j < 0 || j > Length() ? over : static_cast<unsigned char>(j);
    }
    row[width] = 0; // the least cell: j = 0
    row[width + 1] = Length() <= edits ? static_cast<unsigned char>(Length())
                                       : over; // the empty string's
  }

  size_t Depth() const { return bytes.size(); }
  const std::string &Bytes() const { return bytes; }
  // Back to the rows of the string's first depth bytes. The cells keep
  // their room, so going down again makes no heap request.
  void PopTo(size_t depth) { bytes.resize(depth); }
  // Row Depth() + 1, for the string's next byte b.
  void Push(char b) {
    bytes.push_back(b);
    const size_t i = bytes.size();
    if (cells.size() < (i + 1) * stride) {
      cells.resize(std::max(cells.size() * 2, (i + 1) * stride));
    }
    unsigned char *row = &cells[i * stride];
    const unsigned char *up = row - stride;
    const unsigned char *up2 = i >= 2 ? up - stride : nullptr;
    unsigned char least = over;
    for (size_t c = 0; c < width; ++c) {
      const long long j = static_cast<long long>(i + c) - edits;
      unsigned v = over;
      if (j >= 0 && j <= Length()) {
        if (j >= 1) {
          v = std::min<unsigned>(v, up[c] + (Same(b, At(j - 1)) ? 0u : 1u));
        }
        if (c + 1 < width) {
          v = std::min<unsigned>(v, up[c + 1] + 1u); // b left out
        }
        if (c >= 1) {
          v = std::min<unsigned>(v, row[c - 1] + 1u); // a text byte put in
        }
        if (transpositions && up2 != nullptr && j >= 2 && Same(b, At(j - 2)) &&
            Same(bytes[i - 2], At(j - 1))) {
          v = std::min<unsigned>(v, up2[c] + 1u);
        }
      }
      row[c] = static_cast<unsigned char>(std::min<unsigned>(v, over));
      least = std::min(least, row[c]);
    }
    row[width] = least;
    row[width + 1] = std::min(up[width + 1], Cell(i, Length()));
  }
  // The distance between the string so far and the whole text (capped).
  unsigned Distance() const { return Cell(Depth(), Length()); }
  // No cell of the last row within maxEdits: nothing below can be.
  bool Hopeless() const { return Row(Depth())[width] > edits; }
  // The least distance between a prefix of the string so far and the text.
  unsigned BestPrefix() const { return Row(Depth())[width + 1]; }
  unsigned MaxEdits() const { return edits; }

private:
  long long Length() const { return static_cast<long long>(text.size()); }
  char At(long long j) const { return text[static_cast<size_t>(j)]; }
  bool Same(char a, char b) const {
    return caseSensitive ? a == b : AsciiToLower(a) == AsciiToLower(b);
  }
  const unsigned char *Row(size_t i) const { return &cells[i * stride]; }
  unsigned char Cell(size_t i, long long j) const {
    const long long c = j - static_cast<long long>(i) + edits;
    return c < 0 || c >= static_cast<long long>(width) ? over : Row(i)[c];
  }

  std::string_view text;
  unsigned edits;
  size_t width;  // cells a row
  size_t stride; // the cells, the least of them, the best prefix so far
  unsigned char over;
  bool transpositions, caseSensitive;
  std::vector<unsigned char> cells;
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
  Ranking<View> ranking(view, RankBy::kCount);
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

} // namespace stringtree::detail

#endif
