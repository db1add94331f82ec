// The stores the suite compares. Each does what the program's benchmark step
// does with the tree: a search for the string, then an insert that counts a
// repeat. Step returns true when the string was stored already.
#ifndef STRINGTREE_BENCH_STORES_H
#define STRINGTREE_BENCH_STORES_H

#include "tree/support/AsciiCase.h"
#include "tree/StringTree.h"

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

template <bool Sorting> struct TreeStore {
  static constexpr const char *kName =
      Sorting ? "CStringTree/sorted" : "CStringTree/unsorted";
  CStringTree tree{Sorting};
  int64_t foundTotal = 0; // keeps the search's result in use
  bool Step(const std::string &s) {
    foundTotal += tree.Find(s.c_str(), true);
    return !tree.Add(s.c_str());
  }
  bool Contains(const std::string &s) const {
    return tree.Find(s.c_str(), true) != 0;
  }
};

// What a user who wants the count writes: one call that adds and counts, as
// try_emplace does for the maps.
struct TreeTallyStore {
  static constexpr const char *kName = "CStringTree/sorted-tally";
  CStringTree tree{true};
  bool Step(const std::string &s) { return tree.Tally(s) > 1; }
  bool Contains(const std::string &s) const { return tree.Contains(s); }
};

// A std:: or absl map from string to count.
template <typename Map> struct MapStore {
  Map map;
  bool Step(const std::string &s) {
    auto it = map.find(s);
    if (it != map.end()) {
      ++it->second;
      return true;
    }
    map.emplace(s, 1);
    return false;
  }
  bool Contains(const std::string &s) const { return map.find(s) != map.end(); }
};

// The same with a single call: try_emplace finds or inserts in one lookup.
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
struct HatTrieStore {
  static constexpr const char *kName = "hat-trie";
  hattrie_t *trie = hattrie_create();
  HatTrieStore() = default;
  HatTrieStore(const HatTrieStore &) = delete;
  HatTrieStore &operator=(const HatTrieStore &) = delete;
  ~HatTrieStore() { hattrie_free(trie); }
  bool Step(const std::string &s) {
    const bool found = hattrie_tryget(trie, s.data(), s.size()) != nullptr;
    ++*hattrie_get(trie, s.data(), s.size());
    return found;
  }
  bool Contains(const std::string &s) const {
    return hattrie_tryget(trie, s.data(), s.size()) != nullptr;
  }
};
#endif

#ifdef STRINGTREE_HAVE_JUDY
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
    const bool found = JudySLGet(array, Key(s), PJE0) != nullptr;
    ++*reinterpret_cast<Word_t *>(JudySLIns(&array, Key(s), PJE0));
    return found;
  }
  bool Contains(const std::string &s) const {
    return JudySLGet(array, Key(s), PJE0) != nullptr;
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
