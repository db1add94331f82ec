// Merge: another tree's strings added to this one, the other tree's nodes
// linked in where they stand.
//
// Two walks over the part of the two trees that overlaps. The plan reads
// both trees and makes everything the relinking will need: the nodes of
// splits and of leaves that gain children, the labels of split heads too
// long for a label word, the indexes of lists that grow past their index's
// room, and the stack of the walk. Nothing is left that can fail then: the
// relinking takes the other tree's pool blocks and label storage in and
// walks the same part again, linking every subtree of the other tree that
// has no counterpart here as it stands. So a std::bad_alloc comes only from
// the plan, before anything changed.
//
// A frame of either walk is a resident node, whose list takes incoming
// nodes, and the incoming nodes still to take: a whole list of the other
// side, or one node. A node is resident in one frame at most, so what the
// plan made for a node is found by the node, whatever order the relinking
// takes the lists in (it sorts the other tree's lists first when this tree
// is sorted and the other is not). A frame's resident side is this tree or
// the other: when an incoming node spells a prefix of a resident's label,
// the incoming node takes the resident's place and the resident goes on
// below it, into the incoming node's list.
#include "tree/core/TreeCore.h"

#include "tree/core/Bounds.h"
#include "tree/core/ChildIndex.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace stringtree::detail {

namespace {

using Node = CStringTreeNode;
using Label = CStringTreeLabel;

// How an incoming label stands to a resident one that begins with the same
// byte: both end after `common` bytes (the same string); only the resident
// ends (the incoming node goes on below it); only the incoming one ends
// (the resident goes on below it); or they part.
enum class Fork { kSame, kBelowResident, kBelowIncoming, kApart };
struct Meeting {
  Fork fork;
  size_t common;
};

Meeting Meet(const char *resident, const char *incoming) {
  size_t i = 0;
  while (resident[i] != '\0' && resident[i] == incoming[i]) {
    ++i;
  }
  if (resident[i] == '\0') {
    return {incoming[i] == '\0' ? Fork::kSame : Fork::kBelowResident, i};
  }
  return {incoming[i] == '\0' ? Fork::kBelowIncoming : Fork::kApart, i};
}

// Counts stop at INT32_MAX rather than overflow, as Tally's do.
int32_t Sum(int32_t a, int32_t b) {
  const int64_t sum = int64_t{a} + b;
  return sum < INT32_MAX ? static_cast<int32_t>(sum) : INT32_MAX;
}

// The labelled children of node's list (one that is not the root's).
size_t LabelledChildren(const Node *node) {
  if (const ChildIndex *index = ChildLists::IndexOf(node)) {
    return index->size;
  }
  size_t labelled = 0;
  for (const Node *child = node->child; child != nullptr; child = child->next) {
    labelled += !child->label.Empty();
  }
  return labelled;
}

template <typename Made>
Made Take(std::vector<std::pair<const Node *, Made>> &made, const Node *node) {
  const auto at =
      std::lower_bound(made.begin(), made.end(), node,
                       [](const std::pair<const Node *, Made> &entry,
                          const Node *key) { return entry.first < key; });
  if (at == made.end() || at->first != node) {
    return Made{};
  }
  return std::exchange(at->second, Made{});
}

} // namespace

class TreeCore::MergePlan {
public:
  MergePlan(TreeCore &into, TreeCore &from) : core(into), other(from) {}
  ~MergePlan();
  MergePlan(const MergePlan &) = delete;
  MergePlan &operator=(const MergePlan &) = delete;

  // The first walk: reads both trees and makes what Relink needs. Throws
  // std::bad_alloc, having changed no string of either tree.
  void Make();
  // The second walk, which cannot fail.
  void Relink() noexcept;

private:
  struct Frame {
    Node *resident;       // the node whose list takes the incoming nodes
    Node *item;           // the next incoming node, null when none is left
    size_t offset;        // (plan) bytes of item's label spelled already
    size_t added;         // (plan) labelled children the list gains
    bool single;          // (plan) item is the frame's one incoming node
    bool residentIsOther; // the resident side is the other tree
  };

  void Push(const Frame &frame) {
    frames.push_back(frame);
    depth = std::max(depth, frames.size());
  }
  void PlanItem(Frame &frame, const Node *item, size_t offset);
  void PlanIndex(const Frame &frame);

  void Place(Node *parent, Node *item, bool residentIsOther) noexcept;
  void PlaceSame(Node *parent, Node *child, Node *item,
                 bool residentIsOther) noexcept;
  void TakeMarker(Node *parent, Node *marker, bool residentIsOther) noexcept;
  void GainChildren(Node *leaf, Node *below) noexcept;
  void Enter(Node *resident, Node *items, bool residentIsOther) noexcept;
  Node *Reserved() noexcept;
  void RaiseBy(Node *parent, const Node *node) const noexcept {
    if (parent != core.root) {
      RaiseCountBound(parent, node->count);
      RaiseValueBound(parent, node->userValue);
    }
  }
  // into takes the string that a resident and an incoming terminal both
  // store: the counts added, the other tree's value.
  static void Combine(Node *into, const Node *resident, const Node *incoming,
                      bool residentIsOther) noexcept {
    const int32_t count = Sum(resident->count, incoming->count);
    const uint32_t value =
        residentIsOther ? resident->userValue : incoming->userValue;
    into->count = count;
    into->userValue = value;
  }

  TreeCore &core;
  TreeCore &other;
  std::vector<Frame> frames; // the plan's stack, then the relinking's
  size_t depth = 0;          // the most frames the walks hold at once
  size_t nodes = 0;          // new nodes the relinking links
  size_t common = 0;         // strings both trees hold
  // Made by the plan, each for the node that takes it: the head labels of
  // the splits of resident nodes, the indexes of resident lists.
  std::vector<std::pair<const Node *, Label>> heads;
  std::vector<std::pair<const Node *, ChildIndex *>> indexes;
  Node *reserved = nullptr; // the new nodes, linked through next
};

TreeCore::MergePlan::~MergePlan() {
  for (const auto &head : heads) {
    core.lists.ReleaseLabel(head.second);
  }
  for (const auto &index : indexes) {
    if (index.second != nullptr) {
      ChildIndex::Destroy(index.second);
    }
  }
  while (Node *node = reserved) {
    reserved = node->next;
    core.pool.Free(node);
  }
}

void TreeCore::MergePlan::Make() {
  Push({core.root, other.root->child, 0, 0, false, false});
  while (!frames.empty()) {
    Frame &frame = frames.back();
    const Node *item = frame.item;
    if (item == nullptr) {
      PlanIndex(frame);
      frames.pop_back();
      continue;
    }
    const size_t offset = frame.offset;
    frame.item = frame.single ? nullptr : item->next;
    PlanItem(frame, item, offset); // may push: frame is not used after it
  }
  const auto byNode = [](const auto &a, const auto &b) {
    return a.first < b.first;
  };
  std::sort(heads.begin(), heads.end(), byNode);
  std::sort(indexes.begin(), indexes.end(), byNode);
  frames.reserve(depth); // the relinking's frames nest as the plan's do
  if (nodes != 0) {
    NodePool::Batch batch(core.pool);
    reserved = batch.TakeList(nodes);
  }
}

// What taking item (its first `offset` bytes spelled above) into frame's
// list will make.
void TreeCore::MergePlan::PlanItem(Frame &frame, const Node *item,
                                   size_t offset) {
  const char *incoming = item->label.Text();
  if (incoming == nullptr) {
    return; // an end marker is linked or counted in
  }
  incoming += offset;
  const bool residentIsOther = frame.residentIsOther;
  const ChildLists &residentLists = residentIsOther ? other.lists : core.lists;
  Node *child = residentLists.Find(frame.resident, incoming[0]);
  if (child == nullptr) {
    ++frame.added;
    return;
  }
  const char *own = child->label.Text();
  const Meeting meeting = Meet(own, incoming);
  switch (meeting.fork) {
  case Fork::kSame:
    if (child->child != nullptr && item->child != nullptr) {
      Push({child, item->child, 0, 0, false, residentIsOther});
    }
    break;
  case Fork::kBelowResident:
    if (child->child != nullptr) {
      Push({child, Own(item), offset + meeting.common, 0, true,
            residentIsOther});
    } else {
      ++nodes; // the leaf's end marker
    }
    break;
  case Fork::kBelowIncoming:
    if (item->child != nullptr) {
      Push({Own(item), child, meeting.common, 0, true, !residentIsOther});
    } else {
      ++nodes;
    }
    break;
  case Fork::kApart:
    ++nodes; // the head
    if (meeting.common > Label::kInlineBytes) {
      heads.emplace_back(child, Label{0});
      heads.back().second =
          core.lists.LabelFor(std::string_view(own, meeting.common));
    }
    break;
  }
}

// A list that grows past the threshold, and past the room of the index it
// has, gets an index with room for all of it.
void TreeCore::MergePlan::PlanIndex(const Frame &frame) {
  if (frame.added == 0 || frame.resident == core.root) {
    return; // the root's table has room for every byte
  }
  const size_t after = LabelledChildren(frame.resident) + frame.added;
  const ChildIndex *index = ChildLists::IndexOf(frame.resident);
  if (after > ChildLists::kIndexThreshold &&
      (index == nullptr || index->capacity < after)) {
    indexes.emplace_back(frame.resident, nullptr);
    indexes.back().second = ChildIndex::Create(after);
  }
}

void TreeCore::MergePlan::Relink() noexcept {
  if (core.Sorted() && !other.Sorted()) {
    other.pool.ForEachRecord([](Node *node) { ChildLists::SortList(node); });
  }
  core.pool.Adopt(other.pool);
  core.labels.Adopt(other.labels);
  Node *items = other.root->child;
  other.root->child = nullptr;
  other.lists.Clear();
  frames.clear();
  frames.push_back({core.root, items, 0, 0, false, false});
  while (!frames.empty()) {
    Frame &frame = frames.back();
    Node *item = frame.item;
    if (item == nullptr) {
      const Node *done = frame.resident;
      frames.pop_back();
      if (!frames.empty()) {
        RaiseBy(frames.back().resident, done);
      }
      continue;
    }
    frame.item = item->next;
    item->next = nullptr;
    Place(frame.resident, item, frame.residentIsOther); // may push
  }
  core.stringCount += other.stringCount - common;
  other.stringCount = 0;
  core.Changed();
  other.Changed();
}

// item (unlinked, its label what is left below parent) goes into parent's
// list.
//
// clang-format off
//   no child begins like item       item is linked as it stands
//   "in" (resident) + "in"          the same string: PlaceSame
//   "in" + "insane"                 "sane" goes into "in"'s list (a frame), or
//                                   "in", a leaf, gains children
//   "insane" + "in"                 "in" takes the resident's place, "sane"
//                                   goes into its list (or it gains children)
//   "insane" + "inside"             "ins" -> ["ane", "ide"]: a new head
// clang-format on
void TreeCore::MergePlan::Place(Node *parent, Node *item,
                                bool residentIsOther) noexcept {
  if (item->label.Empty()) {
    TakeMarker(parent, item, residentIsOther);
    return;
  }
  Node *child = core.lists.Find(parent, item->label.First());
  if (child == nullptr) {
    core.lists.Link(parent, item); // an index with room was made by the plan
    RaiseBy(parent, item);
    return;
  }
  const char *own = child->label.Text();
  const Meeting meeting = Meet(own, item->label.Text());
  switch (meeting.fork) {
  case Fork::kSame:
    PlaceSame(parent, child, item, residentIsOther);
    break;
  case Fork::kBelowResident:
    core.lists.TrimLabel(item, meeting.common);
    if (child->child != nullptr) {
      Enter(child, item, residentIsOther);
    } else {
      GainChildren(child, item);
      RaiseBy(parent, child);
    }
    break;
  case Fork::kBelowIncoming:
    core.lists.Replace(parent, child, item);
    core.lists.TrimLabel(child, meeting.common);
    if (item->child != nullptr) {
      Enter(item, child, !residentIsOther);
    } else {
      GainChildren(item, child);
      RaiseBy(parent, item);
    }
    break;
  case Fork::kApart: {
    Node *head = Reserved();
    head->label =
        meeting.common > Label::kInlineBytes
            ? Take(heads, child)
            : core.lists.LabelFor(std::string_view(own, meeting.common));
    SetBounds(head, std::max(child->count, item->count),
              std::max(child->userValue, item->userValue));
    core.lists.Replace(parent, child, head);
    core.lists.TrimLabel(child, meeting.common);
    core.lists.TrimLabel(item, meeting.common);
    core.lists.Link(head, child); // two children: no index
    core.lists.Link(head, item);
    RaiseBy(parent, head);
    break;
  }
  }
}

// child and item spell the same string.
void TreeCore::MergePlan::PlaceSame(Node *parent, Node *child, Node *item,
                                    bool residentIsOther) noexcept {
  if (item->child == nullptr) { // item stores the string
    if (child->child == nullptr) {
      Combine(child, child, item, residentIsOther);
      core.ReleaseNode(item);
      ++common;
    } else {
      core.lists.ReleaseLabel(item); // item becomes an end marker
      TakeMarker(child, item, residentIsOther);
    }
  } else if (child->child == nullptr) {
    // child, a leaf, takes item's list; item becomes the end marker of
    // child's string, unless the list has one already.
    Node *marker = item;
    const int32_t count = child->count;
    const uint32_t value = child->userValue;
    ChildLists::HandOver(item, child);
    SetBounds(child, item->count, item->userValue);
    core.lists.ReleaseLabel(marker);
    marker->count = count;
    marker->userValue = value;
    if (Node *incoming = core.lists.EndMarkerOf(child)) {
      Combine(incoming, marker, incoming, residentIsOther);
      core.ReleaseNode(marker);
      ++common;
      RaiseBy(child, incoming);
    } else {
      core.lists.Link(child, marker);
      RaiseBy(child, marker);
    }
  } else { // both have lists: item's children go into child's
    Node *children = item->child;
    item->child = nullptr;
    core.ReleaseNode(item);
    Enter(child, children, residentIsOther);
    return; // the frame raises parent's bounds when it is done
  }
  RaiseBy(parent, child);
}

void TreeCore::MergePlan::TakeMarker(Node *parent, Node *marker,
                                     bool residentIsOther) noexcept {
  if (Node *own = core.lists.EndMarkerOf(parent)) {
    Combine(own, own, marker, residentIsOther);
    core.ReleaseNode(marker);
    ++common;
    RaiseBy(parent, own);
  } else {
    core.lists.Link(parent, marker);
    RaiseBy(parent, marker);
  }
}

// A leaf gains children: a new end marker with its string, and below.
void TreeCore::MergePlan::GainChildren(Node *leaf, Node *below) noexcept {
  Node *marker = Reserved();
  marker->count = leaf->count;
  marker->userValue = leaf->userValue;
  SetBounds(leaf, std::max(leaf->count, below->count),
            std::max(leaf->userValue, below->userValue));
  core.lists.Link(leaf, marker); // two children: no index
  core.lists.Link(leaf, below);
}

// A frame for resident's list, which takes items (linked through next),
// with the index the plan made for it.
void TreeCore::MergePlan::Enter(Node *resident, Node *items,
                                bool residentIsOther) noexcept {
  if (ChildIndex *index = Take(indexes, resident)) {
    ChildLists::InstallIndex(resident, index);
  }
  frames.push_back({resident, items, 0, 0, false, residentIsOther});
}

TreeCore::Node *TreeCore::MergePlan::Reserved() noexcept {
  Node *node = reserved;
  reserved = node->next;
  *node = Node{Label{0}, nullptr, nullptr, 0, 0};
  return node;
}

void TreeCore::Merge(TreeCore &other) {
  if (&other == this || other.stringCount == 0) {
    return;
  }
  MergePlan plan(*this, other);
  plan.Make();
  plan.Relink();
}

} // namespace stringtree::detail
