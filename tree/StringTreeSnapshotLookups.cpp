// The snapshot's ranked and forgiving lookups: the tree's own searches
// (search/Ranking.h, NearSearch.h, PatternSearch.h) over the file's view,
// an empty snapshot's included.
#include "tree/StringTreeSnapshot.h"

#include "tree/file/SnapshotView.h"
#include "tree/search/NearSearch.h"
#include "tree/search/PatternSearch.h"
#include "tree/search/Ranking.h"
#include "tree/support/NoNul.h"

using namespace stringtree::detail;

namespace {

// Goes to NoNul with each text, prefix and pattern below. The three edit-distance lookups also
// give CheckedNear their full method name.
constexpr char kClass[] = "CStringTreeSnapshot";

} // namespace

std::vector<CStringTreeSnapshot::Entry>
CStringTreeSnapshot::TopByCount(std::string_view prefix, size_t k) const {
  // The view is built anew for each call from bytes and layout. No test for an unmapped snapshot
  // is needed, since bytes then points to an empty tree's records.
  return TopRanked<Entry>(SnapshotView(bytes, layout), NoNul(prefix, kClass), k,
                          RankBy::kCount);
}

std::vector<CStringTreeSnapshot::Entry>
CStringTreeSnapshot::TopByValue(std::string_view prefix, size_t k) const {
  // Differs from TopByCount only in the RankBy key.
  return TopRanked<Entry>(SnapshotView(bytes, layout), NoNul(prefix, kClass), k,
                          RankBy::kValue);
}

std::vector<CStringTreeSnapshot::NearMatch>
CStringTreeSnapshot::Near(std::string_view text, unsigned maxEdits,
                          NearOptions options) const {
  // options.rankByValue is not passed on here, so setting it does not change what Near asks for;
  // CompleteNear and Suggest do pass it.
  return NearStrings<NearMatch>(
      SnapshotView(bytes, layout), NoNul(text, kClass),
      CheckedNear("CStringTreeSnapshot::Near", maxEdits, options.transpositions,
                  options.caseSensitive));
}

std::vector<CStringTreeSnapshot::NearMatch>
CStringTreeSnapshot::CompleteNear(std::string_view prefix, unsigned maxEdits,
                                  size_t k, NearOptions options) const {
  return CompleteNearStrings<NearMatch>(
      SnapshotView(bytes, layout), NoNul(prefix, kClass), k,
      CheckedNear("CStringTreeSnapshot::CompleteNear", maxEdits,
                  options.transpositions, options.caseSensitive,
                  options.rankByValue));
}

std::vector<CStringTreeSnapshot::NearMatch>
CStringTreeSnapshot::Suggest(std::string_view text, unsigned maxEdits, size_t k,
                             NearOptions options) const {
  return SuggestStrings<NearMatch>(
      SnapshotView(bytes, layout), NoNul(text, kClass), k,
      CheckedNear("CStringTreeSnapshot::Suggest", maxEdits,
                  options.transpositions, options.caseSensitive,
                  options.rankByValue));
}

// ForEachMatching comes here through VisitRaw, which turns the caller's visitor into a raw
// function and its context. This body therefore need not be a template, and the public header does
// without PatternSearch.h.
bool CStringTreeSnapshot::Matching(std::string_view pattern, RawVisitor visit,
                                   void *context) const {
  const Pattern compiled(NoNul(pattern, kClass));
  const SnapshotView view(bytes, layout);
  return ForEachMatch(
      view, compiled, [&](const std::string &text, SnapshotNode terminal) {
        // The visitor's answer goes back to ForEachMatch unchanged, false being the request to
        // stop. Count and value are read from the file through the match's terminal record.
        return visit(context, text.c_str(), text.size(), view.Count(terminal),
                     view.Value(terminal));
      });
}
