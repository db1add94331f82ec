// The ranked and forgiving lookups that Tree and Snapshot share, bound once
// for both owners: most_common, top_by_value, near, complete_near and
// matching. Each runs with the GIL released and gives a list.
#ifndef STRINGTREE_PYTHON_LOOKUPS_H
#define STRINGTREE_PYTHON_LOOKUPS_H

#include "Casters.h"
#include "Keys.h"
#include "Owners.h"
#include "Queries.h"

#include <pybind11/pybind11.h>

#include <optional>
#include <string_view>
#include <vector>

namespace stringtree::python {

namespace py = pybind11;

// A count of answers from Python: None for every one, else an int, never
// negative (TypeError for what is not an int).
size_t AnswerCount(const py::object &k, size_t every);
// most_common's n as Counter.most_common takes it: None for every key, 0
// or a negative int for none.
size_t RankCount(const py::object &n, size_t every);
// The edits a forgiving lookup allows, 0 to 3 (ValueError otherwise).
unsigned EditsAllowed(long long maxEdits);
// A list of tuples: the key in kind, then the numbers each entry gives.
template <typename Entries, typename Numbers>
py::list Tuples(const Entries &entries, KeyKind kind, Numbers numbers) {
  py::list out(0);
  for (const auto &entry : entries) {
    // The one-element key tuple is joined to the numbers: ("cat",) + (7, 1) becomes ("cat", 7, 1).
    // This makes Python objects, so it needs the GIL and runs after the search has ended.
    out.append(py::tuple(py::make_tuple(MakeKeyObject(entry.text, kind)) +
                         numbers(entry)));
  }
  return out;
}

// Owner is a type such as TreeObject or SnapshotObject, whose Read() gives the library object. The
// methods share one order: numeric arguments are checked with the GIL held, the search runs inside
// Released and yields plain C++ results, and only then are Python objects made. The search lambdas
// take a generic source because the two owners hold different library classes; a lookup added here
// must exist in both.
template <typename Owner, typename Class> void BindLookups(Class &cls) {
  // most_common and top_by_value: the n best by count or by value.
  auto bindTop = [&cls](const char *name, bool byValue, const char *doc) {
    // byValue is captured by value because the bound function outlives this call; cls may be a
    // reference, as it is used only while binding.
    cls.def(
        name,
        [byValue](Owner &o, py::object n, std::optional<Key> prefix,
                  py::object asBytes) {
          // Bounds n by the number of keys: with 3 keys stored, None and 10 both give 3, while 0
          // and -2 give 0. Read() waits for a writer to finish and raises ValueError on a closed
          // snapshot.
          const size_t k = RankCount(n, o.Read().Size());
          // A view into the caller's str or bytes object, not a copy. The call's arguments keep
          // that object alive while the GIL is released.
          const std::string_view text = prefix ? prefix->text : "";
          const auto found = Released(o, [&](const auto &source) {
            // Both calls have to return the same type, or types with a common one, for this choice
            // to compile.
            return byValue ? source.TopByValue(text, k)
                           : source.TopByCount(text, k);
          });
          return Tuples(found, KindOf(o, prefix, asBytes),
                        [byValue](const auto &e) {
                          // Chooses between two tuples rather than two numbers, so value and count
                          // each keep their own type instead of being converted to a common one,
                          // which could change a negative count.
                          return byValue ? py::make_tuple(e.value)
                                         : py::make_tuple(e.count);
                        });
        },
        py::arg("n") = py::none(), py::kw_only(),
        py::arg("prefix") = py::none(), py::arg("bytes") = py::none(), doc);
  };
  bindTop("most_common", false,
          "The n keys (all of them for None, none for 0 or less) with the "
          "highest counts, as (key, count) pairs, highest first, as "
          "Counter.most_common gives them; ties come in the tree's order "
          "(signed byte order of the UTF-8 bytes), where Counter's come in "
          "the order keys were first counted. With prefix, only keys that "
          "begin with it. Reads only the branches that may hold an answer.");
  bindTop("top_by_value", true,
          "The n keys (all for None, none for 0 or less) with the highest "
          "values, as (key, value) pairs, highest first and ties in the "
          "tree's order; with prefix, only keys that begin with it.");
  cls.def(
         "near",
         [](Owner &o, const Key &text, long long maxEdits, bool transpositions,
            bool caseSensitive, py::object asBytes) {
           // Checked while still a signed long long, so -1 raises ValueError instead of turning
           // into a huge unsigned number; 4 is refused as well, before any search starts.
           const unsigned edits = EditsAllowed(maxEdits);
           const auto found = Released(o, [&](const auto &source) {
             // The options are filled by position and both are bools, so swapping them would still
             // compile and silently change the meaning.
             return source.Near(text.text, edits,
                                NearOptions{transpositions, caseSensitive});
           });
           // With max_edits 1, asking for "cut" when "cat" is stored gives ("cat", 1), as one byte
           // differs.
           return Tuples(found, KindOf(o, text, asBytes),
                         [](const auto &e) { return py::make_tuple(e.edits); });
         },
         py::arg("text"), py::arg("max_edits") = 1, py::kw_only(),
         py::arg("transpositions") = false, py::arg("case") = true,
         py::arg("bytes") = py::none(),
         "Every stored key within max_edits (0 to 3) edits of text, as (key, "
         "edits) pairs in the tree's order. An edit puts in, leaves out or "
         "changes one byte; with transpositions=True a swap of neighbours "
         "is one edit; case=False lets ASCII letters match either case.")
      .def(
          "complete_near",
          [](Owner &o, const Key &prefix, long long maxEdits, py::object n,
             bool transpositions, bool caseSensitive, py::object asBytes) {
            const unsigned edits = EditsAllowed(maxEdits);
            // Unlike most_common, a negative n is an error here: -1 raises ValueError rather than
            // giving an empty list. None stands for the number of keys, and the default 10 becomes
            // 4 when only 4 are stored.
            const size_t k = AnswerCount(n, o.Read().Size());
            const auto found = Released(o, [&](const auto &source) {
              return source.CompleteNear(
                  prefix.text, edits, k,
                  NearOptions{transpositions, caseSensitive});
            });
            // Two numbers per entry make triples; their order here fixes the order the caller
            // sees, count before edits.
            return Tuples(found, KindOf(o, prefix, asBytes), [](const auto &e) {
              return py::make_tuple(e.count, e.edits);
            });
          },
          py::arg("prefix"), py::arg("max_edits") = 1, py::arg("n") = 10,
          py::kw_only(), py::arg("transpositions") = false,
          py::arg("case") = true, py::arg("bytes") = py::none(),
          "Fuzzy completion: the n most counted keys (all for None) that "
          "begin with something within max_edits (0 to 3) edits of prefix, "
          "as (key, count, edits) triples, highest count first; edits is the "
          "least over the key's beginnings.")
      .def(
          "matching",
          [](Owner &o, const Key &pattern, py::object asBytes) {
            const auto found = Released(o, [&](const auto &source) {
              // Matches are gathered as C++ strings first, because no Python object may be created
              // while the GIL is released.
              std::vector<std::string> keys;
              source.ForEachMatching(pattern.text, [&](const Entry &entry) {
                // Copies the text, so the results do not depend on the tree's memory once the
                // search is over and another thread may change the tree or close the snapshot.
                keys.emplace_back(entry.text);
                return true;
              });
              return keys;
            });
            // Worked out once, with the GIL held again, since it reads the Python object passed as
            // bytes; every key in the list then has the same type.
            const KeyKind kind = KindOf(o, pattern, asBytes);
            py::list out(0);
            for (const std::string &key : found) {
              out.append(MakeKeyObject(key, kind));
            }
            return out;
          },
          py::arg("pattern"), py::kw_only(), py::arg("bytes") = py::none(),
          "The stored keys that match pattern, in the tree's order: '?' any "
          "byte, '*' any run of bytes, '[a-z]' a class, '[!a-z]' or '[^a-z]' "
          "its complement (']' first stands for itself). ValueError for an "
          "unclosed class or a reversed range.");
}

} // namespace stringtree::python

#endif
