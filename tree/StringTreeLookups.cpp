// The tree's ranked and forgiving lookups: each one of the searches written
// over any node view (search/Ranking.h, NearSearch.h, PatternSearch.h) with
// the tree's view.
#include "tree/StringTree.h"

#include "tree/core/TreeView.h"
#include "tree/search/NearSearch.h"
#include "tree/search/PatternSearch.h"
#include "tree/search/Ranking.h"

#include <cassert>

using namespace stringtree::detail;

// Each lookup runs a search template over core.View(), so the search itself knows nothing of how
// the tree stores its nodes. Query text passes through NoNul first, and the near lookups also pass
// their edit limit and options through CheckedNear. The ranked and near lookups return vectors of
// the tree's own result types, while Matching hands each hit to a visitor during the walk.
std::vector<CStringTree::Entry> CStringTree::TopByCount(std::string_view prefix,
                                                        size_t k) const {
  return TopRanked<Entry>(core.View(), NoNul(prefix, "CStringTree"), k,
                          RankBy::kCount);
}

std::vector<CStringTree::Entry> CStringTree::TopByValue(std::string_view prefix,
                                                        size_t k) const {
  return TopRanked<Entry>(core.View(), NoNul(prefix, "CStringTree"), k,
                          RankBy::kValue);
}

// Takes no k and does not pass on options.rankByValue, so that option has no effect here, unlike
// in CompleteNear and Suggest.
std::vector<CStringTree::NearMatch>
CStringTree::Near(std::string_view text, unsigned maxEdits,
                  NearOptions options) const {
  return NearStrings<NearMatch>(core.View(), NoNul(text, "CStringTree"),
                                CheckedNear("CStringTree::Near", maxEdits,
                                            options.transpositions,
                                            options.caseSensitive));
}

std::vector<CStringTree::NearMatch>
CStringTree::CompleteNear(std::string_view prefix, unsigned maxEdits, size_t k,
                          NearOptions options) const {
  return CompleteNearStrings<NearMatch>(
      core.View(), NoNul(prefix, "CStringTree"), k,
      CheckedNear("CStringTree::CompleteNear", maxEdits, options.transpositions,
                  options.caseSensitive, options.rankByValue));
}

std::vector<CStringTree::NearMatch>
CStringTree::Suggest(std::string_view text, unsigned maxEdits, size_t k,
                     NearOptions options) const {
  return SuggestStrings<NearMatch>(
      core.View(), NoNul(text, "CStringTree"), k,
      CheckedNear("CStringTree::Suggest", maxEdits, options.transpositions,
                  options.caseSensitive, options.rankByValue));
}

bool CStringTree::Matching(std::string_view pattern, RawVisitor visit,
                           void *context) const {
  const Pattern compiled(NoNul(pattern, "CStringTree"));
  const TreeView view = core.View();
  // Taken before the first visit, as the baseline for the check after each one.
  const uint64_t stampBefore = core.Stamp();
  return ForEachMatch(
      view, compiled, [&](const std::string &text, TreeView::Node terminal) {
        // The pointer refers to the search's own string, so a visitor that keeps the text must
        // copy it.
        const bool goOn = visit(context, text.c_str(), text.size(),
                                view.Count(terminal), view.Value(terminal));
        // Checked before control returns to the walk, so a change is caught at the visit that made
        // it; with NDEBUG defined nothing checks this.
        assert(core.Stamp() == stampBefore &&
               "ForEachMatching: the visitor changed the tree it walks");
        (void)stampBefore;
        return goOn;
      });
}
