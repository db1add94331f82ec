// Strings that match a pattern: `?` any one byte, `*` any run of bytes (the
// empty one too), `[...]` one byte of a class (`[a-z]` a range by unsigned
// byte value, `[!...]` or `[^...]` a byte not in it, `]` first in a class
// is itself), every other byte itself.
//
// The pattern is a row of tokens; state s means "the first s tokens have
// matched the bytes so far", and a set of states is a bit set. The walk goes
// down in list order with the set each node's string leaves, a node's byte
// at a time; an empty set ends the way down. A set where only one byte can
// come next (the pattern's fixed beginning, and a fixed byte after `?`)
// takes the one child that begins with it instead of the whole list. Each
// byte costs at most the number of states, so `*` never makes the walk
// exponential; memory is a set a level of the walk.
#ifndef STRINGTREE_TREE_SEARCH_PATTERNSEARCH_H
#define STRINGTREE_TREE_SEARCH_PATTERNSEARCH_H

#include "tree/support/SmallVector.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stringtree::detail {

class Pattern {
public:
  // Throws std::invalid_argument naming the byte offset of an unclosed
  // class or a reversed range.
  explicit Pattern(std::string_view pattern) {
    for (size_t i = 0; i < pattern.size();) {
      const char c = pattern[i];
      if (c == '*') {
        tokens.push_back({kStar, 0, 0});
        ++i;
      } else if (c == '?') {
        tokens.push_back({kAny, 0, 0});
        ++i;
      } else if (c == '[') {
        i = ReadClass(pattern, i);
      } else {
        tokens.push_back({kByte, static_cast<unsigned char>(c), 0});
        ++i;
      }
    }
    words = (tokens.size() + 1 + 63) / 64;
  }

  size_t Words() const { return words; }
  // The set before any byte.
  void Start(uint64_t *set) const {
    Clear(set);
    Put(set, 0);
    Close(set);
  }
  // The set after byte b from `from`; false when it is empty.
  bool Step(const uint64_t *from, uint64_t *to, unsigned char b) const {
    Clear(to);
    for (size_t w = 0; w < words; ++w) {
      for (uint64_t bits = from[w]; bits != 0; bits &= bits - 1) {
        const size_t s = w * 64 + static_cast<size_t>(__builtin_ctzll(bits));
        if (s == tokens.size()) {
          continue; // the whole pattern matched: no byte may follow
        }
        const Token &t = tokens[s];
        if (t.kind == kStar) {
          Put(to, s);
        } else if (Takes(t, b)) {
          Put(to, s + 1);
        }
      }
    }
    Close(to);
    bool any = false;
    for (size_t w = 0; w < words; ++w) {
      any = any || to[w] != 0;
    }
    return any;
  }
  bool Accepts(const uint64_t *set) const { return Has(set, tokens.size()); }
  // True, with the byte, when the set has one state and it takes one byte.
  bool OnlyByte(const uint64_t *set, char &byte) const {
    size_t states = 0, state = 0;
    for (size_t w = 0; w < words && states < 2; ++w) {
      if (set[w] != 0) {
        states += static_cast<size_t>(__builtin_popcountll(set[w]));
        state = w * 64 + static_cast<size_t>(__builtin_ctzll(set[w]));
      }
    }
    if (states != 1 || state == tokens.size() || tokens[state].kind != kByte) {
      return false;
    }
    byte = static_cast<char>(tokens[state].byte);
    return true;
  }

private:
  enum Kind : unsigned char { kByte, kAny, kStar, kClass };
  struct Token {
    Kind kind;
    unsigned char byte;
    uint32_t set; // a class's index
  };
  struct ByteSet {
    uint64_t bits[4];
  };

  [[noreturn]] static void Malformed(const char *what, size_t at) {
    throw std::invalid_argument("ForEachMatching: " + std::string(what) +
                                " at byte " + std::to_string(at));
  }
  // The class at pattern[open] == '['; returns where the pattern goes on.
  size_t ReadClass(std::string_view pattern, size_t open) {
    ByteSet set{{0, 0, 0, 0}};
    size_t i = open + 1;
    const bool negated =
        i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
    i += negated ? 1 : 0;
    bool first = true;
    for (;; first = false) {
      if (i >= pattern.size()) {
        Malformed("unclosed '['", open);
      }
      if (pattern[i] == ']' && !first) {
        break;
      }
      const unsigned char low = static_cast<unsigned char>(pattern[i]);
      unsigned char high = low;
      if (i + 2 < pattern.size() && pattern[i + 1] == '-' &&
          pattern[i + 2] != ']') {
        high = static_cast<unsigned char>(pattern[i + 2]);
        if (high < low) {
          Malformed("reversed range", i);
        }
        i += 3;
      } else {
        ++i;
      }
      for (unsigned b = low; b <= high; ++b) {
        set.bits[b >> 6] |= uint64_t{1} << (b & 63);
      }
    }
    if (negated) {
      for (uint64_t &w : set.bits) {
        w = ~w;
      }
    }
    tokens.push_back({kClass, 0, static_cast<uint32_t>(sets.size())});
    sets.push_back(set);
    return i + 1;
  }
  bool Takes(const Token &t, unsigned char b) const {
    switch (t.kind) {
    case kByte:
      return t.byte == b;
    case kClass:
      return (sets[t.set].bits[b >> 6] >> (b & 63) & 1) != 0;
    default:
      return true; // ?
    }
  }
  void Clear(uint64_t *set) const {
    for (size_t w = 0; w < words; ++w) {
      set[w] = 0;
    }
  }
  static void Put(uint64_t *set, size_t s) {
    set[s / 64] |= uint64_t{1} << (s % 64);
  }
  static bool Has(const uint64_t *set, size_t s) {
    return (set[s / 64] >> (s % 64) & 1) != 0;
  }
  // A `*` may match nothing: the state after it comes with it.
  void Close(uint64_t *set) const {
    for (size_t w = 0; w < words; ++w) {
      for (uint64_t bits = set[w]; bits != 0; bits &= bits - 1) {
        const size_t s = w * 64 + static_cast<size_t>(__builtin_ctzll(bits));
        if (s < tokens.size() && tokens[s].kind == kStar) {
          Put(set, s + 1);
          if ((s + 1) / 64 == w) {
            bits |= uint64_t{1} << ((s + 1) % 64);
          }
        }
      }
    }
  }

  std::vector<Token> tokens;
  std::vector<ByteSet> sets;
  size_t words = 1;
};

// Calls found(text, terminal) for every stored string that matches
// pattern, in list order, until it returns false; false when it did.
template <typename View, typename Found>
bool ForEachMatch(const View &view, const Pattern &pattern, Found &&found) {
  using Node = typename View::Node;
  struct Frame {
    Node parent;
    Node next;
    size_t length; // of the string down to parent
    bool single;   // next is the only child that can match
  };
  const size_t words = pattern.Words();
  std::vector<uint64_t> sets(words); // a frame's set each, then two to step
  std::vector<uint64_t> scratch(2 * words);
  SmallVector<Frame, 32> frames;
  std::string text;
  auto enter = [&](Node node, const uint64_t *set) {
    sets.resize((frames.size() + 1) * words);
    std::copy(set, set + words,
              sets.end() - static_cast<std::ptrdiff_t>(words));
    char byte = 0;
    const bool single = pattern.OnlyByte(set, byte);
    frames.push_back({node, single ? view.Child(node, byte) : view.First(node),
                      text.size(), single});
  };
  pattern.Start(scratch.data());
  sets.clear();
  enter(view.Root(), scratch.data());
  while (!frames.empty()) {
    Frame &frame = frames.back();
    if (!frame.next) {
      frames.pop_back();
      sets.resize(frames.size() * words);
      continue;
    }
    const Node node = frame.next;
    frame.next = frame.single ? Node{} : view.Next(frame.parent, node);
    text.resize(frame.length);
    const uint64_t *set = &sets[(frames.size() - 1) * words];
    const auto label = view.Label(node);
    if (!label) { // an end marker
      if (pattern.Accepts(set) && !found(std::as_const(text), node)) {
        return false;
      }
      continue;
    }
    bool alive = true;
    size_t side = 0;
    for (size_t i = 0; alive && label[i] != '\0'; ++i) {
      uint64_t *to = &scratch[side * words];
      alive = pattern.Step(set, to, static_cast<unsigned char>(label[i]));
      text.push_back(label[i]);
      set = to;
      side ^= 1;
    }
    if (!alive) {
      continue;
    }
    if (!view.HasChildren(node)) {
      if (pattern.Accepts(set) && !found(std::as_const(text), node)) {
        return false;
      }
      continue;
    }
    enter(node, set);
  }
  return true;
}

} // namespace stringtree::detail

#endif
