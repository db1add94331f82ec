// The type-erased visitor of a prefix walk, and the adapter that hands a
// walk's strings to a caller's visitor.
#ifndef STRINGTREE_TREE_SEARCH_RAWVISITOR_H
#define STRINGTREE_TREE_SEARCH_RAWVISITOR_H

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace stringtree::detail {

using RawVisitor = bool (*)(void *context, const char *text, size_t length,
                            int32_t count, uint32_t value);

// Calls walk(raw, context) with a raw visitor that calls visit(text, length,
// count), or visit(const EntryT &) with EntryT's text, count and value set,
// for each string, until it returns false; false when it did.
template <typename EntryT, typename Visitor, typename Walk>
bool VisitRaw(Visitor &visit, Walk walk) {
  constexpr bool kTakesEntry = std::is_invocable_v<Visitor &, const EntryT &>;
  constexpr bool kTakesText =
      std::is_invocable_v<Visitor &, const char *, size_t, int32_t>;
  static_assert(kTakesEntry || kTakesText,
                "ForEachWithPrefix: the visitor must be callable as "
                "visit(const char *text, size_t length, int32_t count) or "
                "visit(const stringtree::Entry &)");
  if constexpr (kTakesEntry || kTakesText) {
    using Result = std::conditional_t<
        kTakesEntry, std::invoke_result<Visitor &, const EntryT &>,
        std::invoke_result<Visitor &, const char *, size_t, int32_t>>;
    static_assert(std::is_convertible_v<typename Result::type, bool>,
                  "ForEachWithPrefix: the visitor must return bool: true to "
                  "go on, false to stop the walk");
  }
  if constexpr (kTakesEntry) {
    struct Holder { // a function name's visitor has no object address
      Visitor &visit;
      EntryT entry;
    } holder{visit, EntryT{}};
    auto call = [](void *context, const char *text, size_t length,
                   int32_t count, uint32_t value) {
      Holder &held = *static_cast<Holder *>(context);
      held.entry.text.assign(text, length);
      held.entry.count = count;
      held.entry.value = value;
      return static_cast<bool>(held.visit(std::as_const(held.entry)));
    };
    return walk(call, &holder);
  } else if constexpr (kTakesText) {
    struct Holder {
      Visitor &visit;
    } holder{visit};
    auto call = [](void *context, const char *text, size_t length,
                   int32_t count, uint32_t) {
      return static_cast<bool>(
          static_cast<Holder *>(context)->visit(text, length, count));
    };
    return walk(call, &holder);
  } else {
    return false;
  }
}

} // namespace stringtree::detail

#endif
