// The stores the suite compares, each counting strings as its users write
// it: Tally for the tree, ++m[s] for the maps, one JudySLIns for JudySL, one
// hattrie_get for hat-trie; the second rows (try_emplace, the program's
// Find then Add, JudySLGet then JudySLIns) are labelled. Step returns true
// when the string was stored already.
#ifndef STRINGTREE_BENCH_STORES_H
#define STRINGTREE_BENCH_STORES_H

#include "tree/StringTree.h"
#include "tree/support/AsciiCase.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#ifdef STRINGTREE_HAVE_ABSL
#include <absl/container/flat_hash_map.h>
#endif
#ifdef STRINGTREE_HAVE_HATTRIE
#include <hat-trie/hat-trie.h>
#endif
#ifdef STRINGTREE_HAVE_JUDY
#include <Judy.h>
#endif

// The tree as a user who wants the count writes it: one Tally a string, one
// descent.
template <bool Sorting> struct TreeStore {
  static constexpr const char *kName =
      Sorting ? "CStringTree/sorted" : "CStringTree/unsorted";
  CStringTree tree{Sorting};
  bool Step(const std::string &s) { return tree.Tally(s) > 1; }
  bool Contains(const std::string &s) const { return tree.Contains(s); }
};

// The tree after a bulk load as the README recommends: a Tally a string,
// then one Compact before the lookups (its searches only).
struct TreeCompactedStore : TreeStore<true> {
  static constexpr const char *kName = "CStringTree/sorted-compacted";
  void Filled() { tree.Compact(); }
};

// The console program's step: a search for the string, then an insert that
// counts a repeat (two descents).
struct TreeFindAddStore {
  static constexpr const char *kName = "CStringTree/sorted-find-add";
  CStringTree tree{true};
  int64_t foundTotal = 0; // keeps the search's result in use
  bool Step(const std::string &s) {
    foundTotal += tree.Find(s.c_str(), true);
    return !tree.Add(s.c_str());
  }
  bool Contains(const std::string &s) const {
    return tree.Find(s.c_str(), true) != 0;
  }
};

// A std:: or absl map from string to count, counted as users count:
// ++m[s].
template <typename Map> struct MapStore {
  Map map;
  bool Step(const std::string &s) { return ++map[s] > 1; }
  bool Contains(const std::string &s) const { return map.find(s) != map.end(); }
};

// The same with try_emplace, which finds or inserts in one lookup too.
template <typename Map> struct TryEmplaceStore {
  Map map;
  bool Step(const std::string &s) {
    auto [it, inserted] = map.try_emplace(s, 0);
    ++it->second;
    return !inserted;
  }
  bool Contains(const std::string &s) const { return map.find(s) != map.end(); }
};

struct SetStore : MapStore<std::map<std::string, int>> {
  static constexpr const char *kName = "std::map";
};
struct SetEmplaceStore : TryEmplaceStore<std::map<std::string, int>> {
  static constexpr const char *kName = "std::map-try_emplace";
};
struct UnorderedStore : MapStore<std::unordered_map<std::string, int>> {
  static constexpr const char *kName = "std::unordered_map";
};
struct UnorderedEmplaceStore
    : TryEmplaceStore<std::unordered_map<std::string, int>> {
  static constexpr const char *kName = "std::unordered_map-try_emplace";
};
#ifdef STRINGTREE_HAVE_ABSL
struct AbslStore : MapStore<absl::flat_hash_map<std::string, int>> {
  static constexpr const char *kName = "absl::flat_hash_map";
};
struct AbslEmplaceStore
    : TryEmplaceStore<absl::flat_hash_map<std::string, int>> {
  static constexpr const char *kName = "absl::flat_hash_map-try_emplace";
};
#endif

#ifdef STRINGTREE_HAVE_HATTRIE
// hattrie_get finds or inserts: one call counts.
struct HatTrieStore {
  static constexpr const char *kName = "hat-trie";
  hattrie_t *trie = hattrie_create();
  HatTrieStore() = default;
  HatTrieStore(const HatTrieStore &) = delete;
  HatTrieStore &operator=(const HatTrieStore &) = delete;
  ~HatTrieStore() { hattrie_free(trie); }
  bool Step(const std::string &s) {
    return ++*hattrie_get(trie, s.data(), s.size()) > 1;
  }
  bool Contains(const std::string &s) const {
    return hattrie_tryget(trie, s.data(), s.size()) != nullptr;
  }
};
#endif

#ifdef STRINGTREE_HAVE_JUDY
// JudySLIns finds or inserts: ++*(Word_t *)JudySLIns(...) is how JudySL
// counts, one descent.
struct JudyStore {
  static constexpr const char *kName = "JudySL";
  Pvoid_t array = nullptr;
  JudyStore() = default;
  JudyStore(const JudyStore &) = delete;
  JudyStore &operator=(const JudyStore &) = delete;
  ~JudyStore() { JudySLFreeArray(&array, PJE0); }
  static const uint8_t *Key(const std::string &s) {
    return reinterpret_cast<const uint8_t *>(s.c_str());
  }
  bool Step(const std::string &s) {
    return ++*reinterpret_cast<Word_t *>(JudySLIns(&array, Key(s), PJE0)) > 1;
  }
  bool Contains(const std::string &s) const {
    return JudySLGet(array, Key(s), PJE0) != nullptr;
  }
};

// What the suite once timed for JudySL: a JudySLGet before every JudySLIns,
// two descents where one does (bench/NOTES.md).
struct JudyGetInsStore : JudyStore {
  static constexpr const char *kName = "JudySL-get-ins";
  bool Step(const std::string &s) {
    const bool found = JudySLGet(array, Key(s), PJE0) != nullptr;
    ++*reinterpret_cast<Word_t *>(JudySLIns(&array, Key(s), PJE0));
    return found;
  }
};
#endif

// What a user would do without a case-insensitive search: key the map by the
// case-folded string, and fold every query.
inline std::string Folded(const std::string &s) {
  std::string folded = s;
  for (char &c : folded) {
    c = stringtree::AsciiToLower(c);
  }
  return folded;
}

#endif
