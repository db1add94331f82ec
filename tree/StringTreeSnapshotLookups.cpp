// The snapshot's ranked and forgiving lookups: the tree's own searches
// (search/Ranking.h, NearSearch.h, PatternSearch.h) over the file's view.
#include "tree/StringTreeSnapshot.h"

#include "tree/file/SnapshotView.h"
#include "tree/search/NearSearch.h"
#include "tree/search/PatternSearch.h"
#include "tree/search/Ranking.h"
#include "tree/support/NoNul.h"

using namespace stringtree::detail;

namespace {

// A moved-from or empty snapshot answers as an empty tree.
template <typename Answer, typename Search>
Answer Ask(const unsigned char *bytes, const SnapshotLayout &layout,
           Search &&search) {
  if (bytes == nullptr) {
    return Answer{};
  }
  // The view is a temporary that lives until search returns, so an Answer must not keep a
  // reference to it.
  return search(SnapshotView(bytes, layout));
}

} // namespace

std::vector<CStringTreeSnapshot::Entry>
CStringTreeSnapshot::TopByCount(std::string_view prefix, size_t k) const {
  // Runs before Ask tests the mapping, so the prefix gets the same check on an empty snapshot as
  // on a mapped one.
  const std::string_view checked = NoNul(prefix);
  return Ask<std::vector<Entry>>(bytes, layout, [&](const SnapshotView &view) {
    return TopRanked<Entry>(view, checked, k, RankBy::kCount);
  });
}

std::vector<CStringTreeSnapshot::Entry>
CStringTreeSnapshot::TopByValue(std::string_view prefix, size_t k) const {
  const std::string_view checked = NoNul(prefix);
  return Ask<std::vector<Entry>>(bytes, layout, [&](const SnapshotView &view) {
    return TopRanked<Entry>(view, checked, k, RankBy::kValue);
  });
}

std::vector<CStringTreeSnapshot::NearMatch>
CStringTreeSnapshot::Near(std::string_view text, unsigned maxEdits,
                          NearOptions options) const {
  const std::string_view checked = NoNul(text);
  // The settings are also settled ahead of the mapping test, so maxEdits and the options are
  // checked even when there is nothing to search. The string names the calling method and has to
  // follow it if it is renamed.
  const NearSettings settings =
      CheckedNear("CStringTreeSnapshot::Near", maxEdits, options.transpositions,
                  options.caseSensitive);
  return Ask<std::vector<NearMatch>>(
      bytes, layout, [&](const SnapshotView &view) {
        return NearStrings<NearMatch>(view, checked, settings);
      });
}

std::vector<CStringTreeSnapshot::NearMatch>
CStringTreeSnapshot::CompleteNear(std::string_view prefix, unsigned maxEdits,
                                  size_t k, NearOptions options) const {
  const std::string_view checked = NoNul(prefix);
  const NearSettings settings =
      CheckedNear("CStringTreeSnapshot::CompleteNear", maxEdits,
                  options.transpositions, options.caseSensitive);
  return Ask<std::vector<NearMatch>>(
      bytes, layout, [&](const SnapshotView &view) {
        // Unlike Near, passes k on to the search along with the settings.
        return CompleteNearStrings<NearMatch>(view, checked, k, settings);
      });
}

bool CStringTreeSnapshot::Matching(std::string_view pattern, RawVisitor visit,
                                   void *context) const {
  const Pattern compiled(NoNul(pattern));
  // Tested here rather than through Ask, whose Answer{} would be false for a bool, and false means
  // that the visitor stopped the walk.
  if (bytes == nullptr) {
    return true; // nothing to match
  }
  const SnapshotView view(bytes, layout);
  return ForEachMatch(
      view, compiled, [&](const std::string &text, SnapshotNode terminal) {
        // Hands over a pointer into text with its length, so "tea" arrives as its characters and
        // 3. Count and value are read from the matched string's terminal, and the visitor's result
        // goes back to ForEachMatch.
        return visit(context, text.c_str(), text.size(), view.Count(terminal),
                     view.Value(terminal));
      });
}
