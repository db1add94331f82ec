// Removal: unlinks a string's terminal node and restores the compressed
// shape around it, so the tree looks as if the string had never been added.
#include "tree/core/TreeCore.h"

#include "tree/core/TreeView.h"
#include "tree/search/Descent.h"
#include "tree/search/Match.h"
#include "tree/search/Traversal.h"

namespace stringtree::detail {

int32_t TreeCore::Remove(std::string_view text) {
  const Descent<const Node *> found =
      DescendExactly(View(), text, [](const Node *) {});
  if (found.terminal == nullptr) {
    return 0;
  }
  const int32_t count = found.terminal->count;
  RemoveTerminal(found.parent, found.terminal);
  return count;
}

const CStringTreeNode *TreeCore::RemoveTerminal(const Node *parent,
                                                const Node *terminal) {
  const Node *absorbed = DetachSubtree(Own(parent), Own(terminal));
  --stringCount;
  Changed();
  return absorbed;
}

// The cases, with the list of top's parent P after top is unlinked:
//
// clang-format off
//   P -> [<NULL> (n, v)]        P becomes a leaf with the marker's count and
//                               value:  "in" -> [<NULL> (2, v)]  =>  "in" (2, v)
//   P -> [x (n, v) -> K]        P merges with its only child:
//                               "in" -> [sane (n, v) -> K]  =>  "insane" (n, v) -> K
//   anything else               P stays as it is (so does the root always)
// clang-format on
//
// The merged label is the only heap request, and it is made before anything
// changes.
const CStringTreeNode *TreeCore::DetachSubtree(Node *parent, Node *top) {
  Node *only =
      parent != root ? ChildLists::OnlyOtherChild(parent, top) : nullptr;
  const CStringTreeLabel merged =
      only != nullptr && !only->label.Empty()
          ? lists.LabelFor(parent->label.Text(), only->label.Text())
          : CStringTreeLabel{0};
  lists.Unlink(parent, top);
  if (only != nullptr) {
    lists.AbsorbOnlyChild(parent, only, merged);
    parent->count = only->count;
    parent->userValue = only->userValue;
    ReleaseNode(only);
  }
  FreeSubtree(top);
  return only;
}

// The strings under a prefix are the subtree of the one node where the
// prefix runs out; it goes as a whole. The way down keeps no stack, so
// memory beyond the tree's does not grow with the prefix's depth.
size_t TreeCore::RemovePrefix(std::string_view prefix) {
  const TreeView view = View();
  const Covered<const Node *> found =
      FollowWholeLabels(view, prefix, [](const Node *, size_t) {});
  const Node *top = found.top;
  const Node *parent = found.parent;
  if (top == nullptr) {
    return 0;
  }
  if (top == root) {
    const size_t removed = stringCount;
    ReleaseChildrenOfRoot();
    return removed;
  }
  size_t removed = view.HasChildren(top) ? 0 : 1;
  ForEachBelow(view, top, [&](const Node *node, size_t) {
    removed += view.Label(node) == nullptr || !view.HasChildren(node);
  });
  DetachSubtree(Own(parent), Own(top));
  stringCount -= removed;
  Changed();
  return removed;
}

void TreeCore::ReleaseChildrenOfRoot() noexcept {
  while (Node *child = root->child) {
    root->child = child->next;
    FreeSubtree(child);
  }
  lists.Clear();
  stringCount = 0;
  Changed();
}

} // namespace stringtree::detail
