// Ranked answers: the k strings with the highest scores (counts or values)
// in the subtrees given, highest first, ties in list order.
//
// A best-first search. Subtrees wait in a heap ordered by their bound (the
// view's CountBound or ValueBound: no string below scores higher) and then by
// list order; the first one comes out, a terminal as the next answer, a
// branch as its children. Everything still waiting scores no higher, and a
// tie in the heap is a tie in list order, so answers come out in order and
// the search ends at the k-th. A branch's children are ranked among
// themselves when it comes out, and only the best of them waits in the
// heap: each one that comes out lets the next in, so the heap holds one
// entry for each branch taken apart, not one for each child. List order is kept
// as each subtree's place in its parent's list and its parent: two compare
// where their ways part. A view without bounds (a file of an older version) is
// walked instead, keeping the k best so far.
#ifndef STRINGTREE_TREE_SEARCH_RANKING_H
#define STRINGTREE_TREE_SEARCH_RANKING_H

#include "tree/search/Descent.h"
#include "tree/search/Match.h"
#include "tree/search/Traversal.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stringtree::detail {

enum class RankBy { kCount, kValue };

template <typename View> class Ranking {
public:
  using Node = typename View::Node;

  Ranking(const View &trieView, RankBy rankBy) : view(trieView), by(rankBy) {
    items.reserve(kFirstItems);
  }

  // A subtree, or a terminal, to rank: text is the string down to it (its
  // own label included), listPlaces its depth list places from the root
  // (which order the subtrees given), and mark comes back with each string
  // below it. Subtrees given lie apart, none inside another.
  void Add(Node node, std::string_view text, const unsigned char *listPlaces,
           size_t depth, unsigned mark) {
    Given given{places.size(), depth, texts.size(), text.size(), mark};
    places.insert(places.end(), listPlaces, listPlaces + depth);
    texts.append(text);
    Item item = MakeItem(node, kNone, kNone, 0, 0, gifts.size());
    gifts.push_back(given);
    if (node == view.Root()) {
      item.terminal = false;
      item.score = UINT64_MAX; // taken first: the root has no bound
    }
    Push(item);
  }

  // Calls found(text, terminal, mark) for the k best, best first.
  template <typename Found> void Take(size_t k, Found &&found) {
    if (!view.HasBounds()) {
      TakeByWalk(k, found);
      return;
    }
    std::string text;
    for (size_t taken = 0; taken < k && !heap.empty();) {
      std::pop_heap(heap.begin(), heap.end(), Worse());
      const size_t i = heap.back().item;
      heap.pop_back();
      if (items[i].after != kNone) {
        Wait(items[i].after);
      }
      if (items[i].terminal) {
        Spell(i, text);
        found(std::as_const(text), items[i].node, gifts[items[i].gift].mark);
        ++taken;
      } else {
        Expand(i);
      }
    }
  }

private:
  static constexpr size_t kNone = SIZE_MAX;
  // Room for the items of a typical search (a few dozen lists taken apart)
  // before the first growth.
  static constexpr size_t kFirstItems = 1024;
  // A subtree given, with its list places from the root and its string.
  struct Given {
    size_t placesAt, depth;
    size_t textAt, textLength;
    unsigned mark;
  };
  // A subtree found below one given: its list place in its parent's list
  // and its parent item keep its order, so that memory stays a few words a
  // node whatever the depth.
  struct Item {
    Node node;
    uint64_t score; // a terminal's count or value, a branch's bound
    size_t parent;  // the item it came out of, or kNone for one given
    size_t jump;    // an ancestor further up (below), or kNone
    size_t gift;    // the subtree given it lies in
    size_t depth;   // below that subtree
    size_t after;   // the sibling ranked next after it, or kNone
    unsigned place; // in its parent's list
    bool terminal;
  };

  uint64_t Score(Node node, bool terminal) const {
    if (by == RankBy::kCount) {
      return static_cast<uint64_t>(terminal ? view.Count(node)
                                            : view.CountBound(node));
    }
    return terminal ? view.Value(node) : view.ValueBound(node);
  }
  // An item for node below parent (kNone for one given), whose jump and
  // depth its siblings share.
  Item MakeItem(Node node, size_t parent, size_t jump, size_t depth,
                unsigned place, size_t gift) const {
    const bool terminal = !view.HasChildren(node);
    return {
        node,    Score(node, terminal), parent, jump, gift, depth, kNone, place,
        terminal};
  }
  // Jump pointers: each item's jump is its parent or, when the parent's
  // two jumps span equal depths, the one two jumps up; so any ancestor is
  // O(log depth) steps away, at one word an item, and the jumps of two
  // items at one depth reach equal depths.
  size_t JumpFor(size_t parent) const {
    if (parent == kNone) {
      return kNone;
    }
    const size_t up = items[parent].jump;
    if (up != kNone && items[up].jump != kNone &&
        items[parent].depth - items[up].depth ==
            items[up].depth - items[items[up].jump].depth) {
      return items[up].jump;
    }
    return parent;
  }
  size_t AncestorAt(size_t i, size_t depth) const {
    while (items[i].depth > depth) {
      const size_t up = items[i].jump;
      i = up != kNone && items[up].depth >= depth ? up : items[i].parent;
    }
    return i;
  }
  bool GivenEarlier(size_t a, size_t b) const {
    const Given &x = gifts[a], &y = gifts[b];
    const size_t n = std::min(x.depth, y.depth);
    const int order =
        n != 0 ? std::memcmp(&places[x.placesAt], &places[y.placesAt], n) : 0;
    return order != 0 ? order < 0 : x.depth < y.depth;
  }
  // List order of two subtrees apart: by the subtrees given they lie in,
  // or by the places where their ways from it part.
  bool Earlier(size_t a, size_t b) const {
    if (items[a].gift != items[b].gift) {
      return GivenEarlier(items[a].gift, items[b].gift);
    }
    a = AncestorAt(a, items[b].depth);
    b = AncestorAt(b, items[a].depth);
    while (items[a].parent != items[b].parent) {
      const bool apart = items[a].jump != items[b].jump;
      a = apart ? items[a].jump : items[a].parent;
      b = apart ? items[b].jump : items[b].parent;
    }
    return items[a].place < items[b].place;
  }
  auto Worse() const {
    return [this](const Waiting &a, const Waiting &b) {
      return a.score != b.score ? a.score < b.score : Earlier(b.item, a.item);
    };
  }
  void Push(const Item &item) {
    items.push_back(item);
    Wait(items.size() - 1);
  }
  void Wait(size_t i) {
    heap.push_back({items[i].score, i});
    std::push_heap(heap.begin(), heap.end(), Worse());
  }
  // The string of item i into text: its subtree's given string, then the
  // labels on the way down from it.
  void Spell(size_t i, std::string &text) {
    way.clear();
    for (size_t at = i; items[at].parent != kNone; at = items[at].parent) {
      way.push_back(at);
    }
    const Given &given = gifts[items[i].gift];
    text.assign(texts, given.textAt, given.textLength);
    for (size_t k = way.size(); k-- > 0;) {
      if (const auto label = view.Label(items[way[k]].node)) {
        AppendLabel(text, label);
      }
    }
  }
  // A branch out of the heap: its children ranked, highest score first and
  // ties in list order, each item naming the next; the first one waits.
  void Expand(size_t i) {
    const Node node = items[i].node;
    const size_t jump = JumpFor(i), gift = items[i].gift;
    const size_t depth = items[i].depth + 1;
    ranked.clear();
    unsigned place = 0;
    for (Node child = view.First(node); child;
         child = view.Next(node, child), ++place) {
      items.push_back(MakeItem(child, i, jump, depth, place, gift));
      const uint64_t score = items.back().score;
      size_t at = ranked.size(); // at most 256: insertion, keeping ties
      ranked.push_back(items.size() - 1);
      for (; at > 0 && items[ranked[at - 1]].score < score; --at) {
        ranked[at] = ranked[at - 1];
      }
      ranked[at] = items.size() - 1;
    }
    for (size_t c = 0; c + 1 < ranked.size(); ++c) {
      items[ranked[c]].after = ranked[c + 1];
    }
    if (!ranked.empty()) {
      Wait(ranked.front());
    }
  }

  // Without bounds: every string below the subtrees given, in list order,
  // the k best kept in a heap whose top is the worst of them.
  template <typename Found> void TakeByWalk(size_t k, Found &found) {
    struct Kept {
      uint64_t score;
      size_t order;
      std::string text;
      Node node;
      unsigned mark;
    };
    auto better = [](const Kept &a, const Kept &b) {
      return a.score != b.score ? a.score > b.score : a.order < b.order;
    };
    std::vector<size_t> given(items.size()); // only given ones so far
    for (size_t i = 0; i < given.size(); ++i) {
      given[i] = i;
    }
    std::sort(given.begin(), given.end(), [this](size_t a, size_t b) {
      return GivenEarlier(items[a].gift, items[b].gift);
    });
    std::vector<Kept> kept;
    size_t order = 0;
    std::string text;
    for (const size_t i : given) {
      const Given &gift = gifts[items[i].gift];
      text.assign(texts, gift.textAt, gift.textLength);
      auto offer = [&](const std::string &s, Node terminal) {
        Kept candidate{Score(terminal, true), order++, {}, terminal, gift.mark};
        if (kept.size() == k && !better(candidate, kept.front())) {
          return true;
        }
        candidate.text = s;
        if (kept.size() == k) {
          std::pop_heap(kept.begin(), kept.end(), better);
          kept.back() = std::move(candidate);
        } else {
          kept.push_back(std::move(candidate));
        }
        std::push_heap(kept.begin(), kept.end(), better);
        return true;
      };
      if (view.HasChildren(items[i].node) || items[i].node == view.Root()) {
        SpellStrings(view, items[i].node, text, offer);
      } else {
        offer(text, items[i].node);
      }
    }
    std::sort(kept.begin(), kept.end(), better);
    for (const Kept &entry : kept) {
      found(entry.text, entry.node, entry.mark);
    }
  }

  View view;
  RankBy by;
  std::vector<Item> items;
  // The items waiting, with their scores at hand for the heap's compares.
  struct Waiting {
    uint64_t score;
    size_t item;
  };
  std::vector<Waiting> heap;
  std::vector<Given> gifts;
  std::vector<unsigned char> places; // of the subtrees given
  std::string texts;                 // of the subtrees given
  std::vector<size_t> way;           // Spell's
  std::vector<size_t> ranked;        // Expand's
};

// The k strings that begin with prefix with the highest counts (or values),
// highest first, ties in list order, as Result{text, count, value}.
template <typename Result, typename View>
std::vector<Result> TopRanked(const View &view, std::string_view prefix,
                              size_t k, RankBy by) {
  using Node = typename View::Node;
  std::vector<Result> out;
  if (k == 0) {
    return out;
  }
  Node last{};
  size_t lastLength = 0;
  const Covered<Node> covered =
      FollowWholeLabels(view, prefix, [&](Node node, size_t length) {
        last = node;
        lastLength = length;
      });
  if (!covered.top) {
    return out;
  }
  std::string text(prefix.substr(0, lastLength));
  if (!(last == covered.top)) { // the prefix ends inside top's label
    AppendLabel(text, view.Label(covered.top));
  }
  Ranking<View> ranking(view, by);
  ranking.Add(covered.top, text, nullptr, 0, 0);
  ranking.Take(k, [&](const std::string &s, Node terminal, unsigned) {
    out.push_back(Result{s, view.Count(terminal), view.Value(terminal)});
  });
  return out;
}

} // namespace stringtree::detail

#endif
