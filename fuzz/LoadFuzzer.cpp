// Load fuzzer: an input is a tree file (TreeFileInput.h) given to
// CStringTree::Load. Load either throws FormatError or gives a tree that
// keeps every invariant and holds, in list order, the strings, counts and
// values that the harness's own reader finds in the file. That tree saved
// and loaded again holds the same strings, counts and values in the same
// order and shape, and saves to the same bytes. The loaded tree then takes
// changes as any other: adding under its strings and removing them keeps
// every invariant. Before and after the changes, the ranked lookups give
// the rows with the highest counts and values under a prefix, as worked out
// from the rows themselves.
#include "TreeFileInput.h"
#include "support/StringTreeCheck.h"
#include "tree/FormatError.h"
#include "tree/StringTree.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

[[noreturn]] void Fail(const char *what, const std::string &detail = "") {
  std::fprintf(stderr, "load fuzzer: %s %s\n", what, detail.c_str());
  std::abort();
}

std::string Saved(const CStringTree &tree) {
  std::ostringstream out;
  tree.Save(out);
  return out.str();
}

CStringTree LoadOrFail(const std::string &bytes, const char *what) {
  std::istringstream in(bytes);
  try {
    return CStringTree::Load(in);
  } catch (const std::exception &e) {
    Fail(what, e.what());
  }
}

void CheckOrFail(const CStringTree &tree, const char *what) {
  const std::string error = CheckInvariants(tree);
  if (!error.empty()) {
    Fail(what, error);
  }
}

using Row = std::tuple<std::string, int32_t, uint32_t>;

std::vector<Row> Rows(const CStringTree &tree) {
  std::vector<Row> rows;
  for (auto it = tree.begin(); it != tree.end(); ++it) {
    rows.emplace_back(std::string(it.Text()), it.Count(), it.Value());
  }
  return rows;
}

// The k rows under prefix with the highest counts (or values), highest
// first, ties in list order: what TopByCount (TopByValue) answers.
std::vector<Row> Top(std::vector<Row> rows, const std::string &prefix, size_t k,
                     bool byValue) {
  rows.erase(std::remove_if(rows.begin(), rows.end(),
                            [&](const Row &r) {
                              return std::get<0>(r).compare(0, prefix.size(),
                                                            prefix) != 0;
                            }),
             rows.end());
  std::stable_sort(rows.begin(), rows.end(), [&](const Row &a, const Row &b) {
    return byValue ? std::get<2>(a) > std::get<2>(b)
                   : std::get<1>(a) > std::get<1>(b);
  });
  rows.resize(std::min(rows.size(), k));
  return rows;
}

// TopByCount and TopByValue under the empty prefix and halves of the first
// strings, against Top over the tree's rows (in list order).
void CheckRanked(const CStringTree &tree, const std::vector<Row> &rows,
                 const char *what) {
  std::vector<std::string> prefixes{""};
  for (size_t i = 0; i < rows.size() && i < 3; ++i) {
    const std::string &text = std::get<0>(rows[i]);
    prefixes.push_back(text.substr(0, (text.size() + 1) / 2));
  }
  for (const std::string &prefix : prefixes) {
    for (const bool byValue : {false, true}) {
      const size_t k = 3;
      std::vector<Row> ranked;
      for (const CStringTree::Entry &e :
           byValue ? tree.TopByValue(prefix, k) : tree.TopByCount(prefix, k)) {
        ranked.emplace_back(e.text, e.count, e.value);
      }
      if (ranked != Top(rows, prefix, k, byValue)) {
        Fail(what, (byValue ? "TopByValue of \"" : "TopByCount of \"") +
                       prefix + '"');
      }
    }
  }
}

std::string TreeView(const CStringTree &tree) {
  std::ostringstream out;
  tree.DumpTree(out);
  return out.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string file = fuzzinput::TreeFile(data, size);
  std::istringstream in(file);
  std::optional<CStringTree> loaded;
  try {
    loaded.emplace(CStringTree::Load(in));
  } catch (const stringtree::FormatError &) {
    return 0;
  } catch (const std::exception &e) {
    Fail("Load threw something other than FormatError:", e.what());
  }
  const CStringTree &tree = *loaded;
  CheckOrFail(tree, "loaded tree:");
  const std::vector<Row> rows = Rows(tree);
  if (rows.size() != tree.Size()) {
    Fail("Size differs from the strings iterated");
  }
  const auto reference = fuzzinput::ReadRows(file);
  if (!reference || reference->size() != rows.size()) {
    Fail("the reference reader finds other strings");
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    const fuzzinput::Row &r = (*reference)[i];
    if (rows[i] != Row(r.text, r.count, r.value)) {
      Fail("the loaded tree differs from the reference reader's rows");
    }
  }

  CheckRanked(tree, rows, "the loaded tree's ranked lookups differ:");

  const std::string again = Saved(tree);
  const CStringTree reloaded = LoadOrFail(again, "its saved file fails:");
  CheckOrFail(reloaded, "reloaded tree:");
  if (reloaded.Sorted() != tree.Sorted() || Rows(reloaded) != rows) {
    Fail("the saved file loads to other strings, counts or values");
  }
  if (TreeView(reloaded) != TreeView(tree)) {
    Fail("the saved file loads to another shape");
  }
  if (Saved(reloaded) != again) {
    Fail("saving the reloaded tree gives other bytes");
  }
  // On threads, whether or not its branches spread over them, the same
  // bytes.
  for (const unsigned threads : {2u, 3u}) {
    std::ostringstream out;
    tree.Save(out, stringtree::SaveOptions{threads});
    if (out.str() != again) {
      Fail("saving on threads gives other bytes");
    }
  }

  // Built in bulk, the tree must still take changes: a string below each of
  // the first ones, and the first one removed.
  CStringTree changed = reloaded;
  for (size_t i = 0; i < rows.size() && i < 3; ++i) {
    const std::string longer = std::get<0>(rows[i]) + "q";
    if (changed.Contains(longer)) {
      continue; // a stored string: adding it would change its count
    }
    changed.Add(longer);
    CheckOrFail(changed, "after an Add to the loaded tree:");
    if (changed.Find(longer) == 0) {
      Fail("a string added to the loaded tree is not found");
    }
  }
  if (!rows.empty()) {
    const auto &[text, count, value] = rows.front();
    if (changed.Value(text) != value || changed.Remove(text) != count) {
      Fail("the loaded tree's first string lost its value or count");
    }
    CheckOrFail(changed, "after a Remove from the loaded tree:");
  }
  CheckRanked(changed, Rows(changed),
              "the changed tree's ranked lookups differ:");
  return 0;
}
