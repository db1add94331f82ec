// The mapped tree file: Open maps and checks the header; every query is one
// of the tree's own searches (Queries.h, PathSteps.h) over the file's node
// view: the one-path descents (exact lookups, longest prefixes observing
// case) over the lean DescentView of a version 3 file, the rest, and every
// search of an older file, over SnapshotView.
#include "tree/StringTreeSnapshot.h"

#include "tree/file/FileCheck.h"
#include "tree/file/FileConstants.h"
#include "tree/file/FileIo.h"
#include "tree/file/FileWriter.h"
#include "tree/file/PackedListing.h"
#include "tree/file/RecordNode.h"
#include "tree/file/SnapshotDescent.h"
#include "tree/file/SnapshotView.h"
#include "tree/search/Queries.h"
#include "tree/support/NoNul.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

using stringtree::detail::DescentView;
using stringtree::detail::NoNul;
using stringtree::detail::NoNulIfMissed;
using stringtree::detail::SnapshotLayout;
using stringtree::detail::SnapshotNode;
using stringtree::detail::SnapshotView;

namespace {

constexpr char kClass[] = "CStringTreeSnapshot";

// Reads errno when called, so a caller that runs close() after the failing call must save errno
// and put it back first.
[[noreturn]] void FailOpening(const std::string &what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// An empty snapshot, mapping no file, reads the node section of the file
// that an empty tree saves, with the layout that Open finds in that file:
// the root's record (two zero bytes: no children, no string) and the
// padding after it. So every query of an empty snapshot runs over the same
// records and layout as one of a snapshot of an empty tree's file. The
// record lies at offset 1, as offset 0 would be the null handle.
constexpr unsigned char
    kEmptyNodes[1 + 2 + stringtree::detail::file::kPadding] = {};

SnapshotLayout EmptyLayout(bool sorted) {
  SnapshotLayout layout;
  layout.nodesAt = 1;
  layout.nodesEnd = 3;
  layout.sorted = sorted;
  layout.bounds = true;      // as in every file of version 2 on
  layout.packed = true;      // version 3's records
  layout.rootIndexed = true; // no byte begins a child of the root
  return layout;
}

// Calls use(view) with the view of the one-path descents: the lean one
// over version 3 records, the general one over older records.
template <typename Use>
decltype(auto) WithDescentView(const unsigned char *bytes,
                               const SnapshotLayout &layout, Use &&use) {
  if (layout.packed) {
    return use(DescentView(bytes, layout));
  }
  return use(SnapshotView(bytes, layout));
}

// Fills layout's root table from the root's record: each first byte's
// labelled place, so that a descent finds the root's child without a scan.
// Constant time (at most 255 children); a root that does not read leaves
// the table off, and the descent scans and reports the fault itself.
void IndexRoot(const unsigned char *base, SnapshotLayout &layout) {
  layout.rootIndexed = false;
  try {
    const SnapshotNode root = stringtree::detail::file::ReadNode(
        base, layout.nodesAt, layout.nodesEnd, 0, '\0', layout);
    if (root.terminal) {
      return;
    }
    std::memset(layout.rootPlaces, 0, sizeof layout.rootPlaces);
    const unsigned char *first = base + root.FirstBytesAt();
    for (uint32_t j = root.listLength; j-- > 0;) { // the first of repeats
      layout.rootPlaces[first[j]] = static_cast<uint8_t>(j + 1);
    }
    layout.rootIndexed = true;
  } catch (const stringtree::FormatError &) {
  }
}

bool MapsFile(const unsigned char *bytes) { return bytes != kEmptyNodes; }

// A generation no snapshot of the process has had: 64 bits do not wrap.
uint64_t NewGeneration() noexcept {
  static std::atomic<uint64_t> drawn{0};
  return drawn.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

CStringTreeSnapshot::CStringTreeSnapshot() noexcept
    : bytes(kEmptyNodes), layout(EmptyLayout(true)),
      generation(NewGeneration()) {}

CStringTreeSnapshot CStringTreeSnapshot::Open(const char *path) {
  CStringTreeSnapshot snapshot;
  { // the mapping keeps the file: its descriptor closes at the block's end
    const stringtree::detail::OpenedFile file =
        stringtree::detail::OpenRegularFile(path, "CStringTreeSnapshot::Open");
    snapshot.size = static_cast<size_t>(file.size);
    if (snapshot.size < stringtree::detail::file::kHeaderSize) {
      throw stringtree::FormatError(0, "not a tree file (too short)");
    }
    void *mapped =
        ::mmap(nullptr, snapshot.size, PROT_READ, MAP_SHARED, file.fd.Get(), 0);
    if (mapped == MAP_FAILED) {
      FailOpening(std::string("mapping ") + path);
    }
    snapshot.bytes = static_cast<const unsigned char *>(mapped);
  }
  snapshot.layout =
      stringtree::detail::CheckHeader(snapshot.bytes, snapshot.size);
  IndexRoot(snapshot.bytes, snapshot.layout);
  return snapshot; // a failed check unmaps through the destructor
}

// The snapshot moved from is left empty in its mode, as a tree is, in a new
// open: its iterators are stale.
CStringTreeSnapshot::CStringTreeSnapshot(CStringTreeSnapshot &&other) noexcept
    : bytes(other.bytes), size(other.size), layout(other.layout),
      generation(NewGeneration()) {
  other.bytes = kEmptyNodes;
  other.size = 0;
  other.layout = EmptyLayout(layout.sorted);
  other.generation = NewGeneration();
}

CStringTreeSnapshot &
CStringTreeSnapshot::operator=(CStringTreeSnapshot &&other) noexcept {
  if (this != &other) {
    CStringTreeSnapshot taken(std::move(other));
    std::swap(bytes, taken.bytes);
    std::swap(size, taken.size);
    std::swap(layout, taken.layout);
    std::swap(generation, taken.generation);
  } // taken releases the file this mapped
  return *this;
}

CStringTreeSnapshot::~CStringTreeSnapshot() {
  if (MapsFile(bytes)) {
    ::munmap(const_cast<unsigned char *>(bytes), size);
  }
}

void CStringTreeSnapshot::Save(const char *path) const {
  Verify(); // a damaged file is not copied into a new one
  stringtree::detail::SaveToPath(path, "CStringTreeSnapshot::Save",
                                 [this](stringtree::detail::FileSpace &space) {
                                   WriteTreeFile(SnapshotView(bytes, layout),
                                                 Size(), space);
                                 });
}

void CStringTreeSnapshot::Save(std::ostream &stream) const {
  Verify();
  stringtree::detail::SaveToStream(
      stream, "CStringTreeSnapshot::Save",
      [this](stringtree::detail::FileSpace &space) {
        WriteTreeFile(SnapshotView(bytes, layout), Size(), space);
      });
}

void CStringTreeSnapshot::Verify() const {
  if (!MapsFile(bytes)) {
    throw std::logic_error(
        "CStringTreeSnapshot: empty (made empty or moved from): no file");
  }
  stringtree::detail::VerifyFile(bytes, layout);
}

CStringTreeSnapshot::Facts CStringTreeSnapshot::Describe() const {
  using namespace stringtree::detail;
  if (!MapsFile(bytes)) {
    throw std::logic_error(
        "CStringTreeSnapshot: empty (made empty or moved from): no file");
  }
  Facts facts{
      static_cast<uint16_t>(file::ReadLittle(bytes + file::kMajorAt, 2)),
      static_cast<uint16_t>(file::ReadLittle(bytes + file::kMinorAt, 2)),
      layout.strings,
      layout.nodes,
      layout.longest,
      layout.counts,
      layout.values,
      layout.sorted,
      size,
      {}};
  for (const SectionEntry &s : ReadSections(bytes)) {
    facts.sections.push_back({SectionName(s.kind), s.kind, s.offset, s.size});
  }
  return facts;
}

int32_t CStringTreeSnapshot::Find(std::string_view text,
                                  bool caseSensitive) const {
  using namespace stringtree::detail;
  const int32_t count =
      caseSensitive ? WithDescentView(bytes, layout,
                                      [&](const auto &view) {
                                        return ExactCountOf(view, text);
                                      })
                    : CountOf(SnapshotView(bytes, layout), text, caseSensitive);
  return NoNulIfMissed(count, text, kClass);
}

int32_t CStringTreeSnapshot::CountIgnoringCase(std::string_view text) const {
  return NoNulIfMissed(stringtree::detail::CountOfCaseVariants(
                           SnapshotView(bytes, layout), text),
                       text, kClass);
}

std::optional<uint32_t>
CStringTreeSnapshot::Value(std::string_view text) const {
  return NoNulIfMissed(
      WithDescentView(
          bytes, layout,
          [&](const auto &view) {
            const auto terminal = stringtree::detail::FindExactly(view, text);
            return terminal ? std::optional<uint32_t>(view.Value(terminal))
                            : std::nullopt;
          }),
      text, kClass);
}

CStringTreeSnapshot::PrefixMatch
CStringTreeSnapshot::LongestPrefixOf(std::string_view text,
                                     bool caseSensitive) const {
  const std::string_view checked = NoNul(text, kClass);
  if (caseSensitive) {
    return WithDescentView(bytes, layout, [&](const auto &view) {
      return stringtree::detail::LongestExactPrefix<PrefixMatch>(view, checked);
    });
  }
  return stringtree::detail::LongestPrefix<PrefixMatch>(
      SnapshotView(bytes, layout), checked, caseSensitive);
}

CStringTreeSnapshot::PrefixMatch
CStringTreeSnapshot::LongestSegmentPrefixOf(std::string_view text,
                                            char separator) const {
  const std::string_view checked = NoNul(text, kClass);
  return WithDescentView(bytes, layout, [&](const auto &view) {
    return stringtree::detail::LongestSegmentPrefix<PrefixMatch>(view, checked,
                                                                 separator);
  });
}

bool CStringTreeSnapshot::Walk(std::string_view prefix, bool caseSensitive,
                               stringtree::detail::RawVisitor visit,
                               void *context) const {
  const SnapshotView view(bytes, layout);
  const auto found = [&](const std::string &text, SnapshotNode terminal) {
    return visit(context, text.c_str(), text.size(), view.Count(terminal),
                 view.Value(terminal));
  };
  const std::string_view checked = NoNul(prefix, kClass);
  if (!layout.packed) {
    return stringtree::detail::ForEachPrefixed(view, checked, caseSensitive,
                                               found);
  }
  // A branch's strings are read as its records lie, one pass forward.
  return stringtree::detail::ForEachPrefixTop(
      view, checked, caseSensitive, [&](SnapshotNode top, std::string &text) {
        if (!view.HasChildren(top)) {
          return stringtree::detail::SpellStrings(view, top, text, found);
        }
        return stringtree::detail::file::ListPackedSubtree(
            bytes, layout, top.at, text,
            [&](const std::string &t, int32_t count, uint32_t value) {
              return visit(context, t.c_str(), t.size(), count, value);
            });
      });
}

// --- Iteration.

bool CStringTreeSnapshot::const_iterator::Fresh() const {
  const bool fresh = Maps();
  // An iterator without an owner passes the assert. With NDEBUG a stale one just yields false, so
  // callers must act on the result.
  assert((owner == nullptr || fresh) &&
         "CStringTreeSnapshot: iterator used after its snapshot was moved "
         "from or assigned to");
  return fresh;
}

// A stale iterator reads as end(): its path points into a file the owner
// no longer maps. So does a default-made one, as a prefix range's end holds.
SnapshotNode CStringTreeSnapshot::const_iterator::Terminal() const {
  const SnapshotNode terminal = Fresh() ? cursor.Terminal() : SnapshotNode{};
  stringtree::detail::CheckNotAtEnd(!terminal, kClass);
  return terminal;
}

std::string_view CStringTreeSnapshot::const_iterator::Text() const {
  // Called for its check alone: it throws before the cursor's text is read.
  Terminal();
  return cursor.Text();
}

int32_t CStringTreeSnapshot::const_iterator::Count() const {
  const SnapshotNode terminal = Terminal(); // before owner is read
  return SnapshotView(owner->bytes, owner->layout).Count(terminal);
}

uint32_t CStringTreeSnapshot::const_iterator::Value() const {
  const SnapshotNode terminal = Terminal();
  return SnapshotView(owner->bytes, owner->layout).Value(terminal);
}

template <typename Step>
CStringTreeSnapshot::const_iterator &
CStringTreeSnapshot::const_iterator::TakeStep(Step step) {
  if (!Fresh()) {
    cursor.Clear();
  } else {
    step(cursor, SnapshotView(owner->bytes, owner->layout));
  }
  return *this;
}

CStringTreeSnapshot::const_iterator &
CStringTreeSnapshot::const_iterator::operator++() {
  return TakeStep([](auto &path, const auto &view) { path.Next(view); });
}

CStringTreeSnapshot::const_iterator &
CStringTreeSnapshot::const_iterator::operator--() {
  return TakeStep([](auto &path, const auto &view) { path.Previous(view); });
}

void CStringTreeSnapshot::const_iterator::StepBack() {
  TakeStep([](auto &path, const auto &view) { path.StepBack(view); });
}

void CStringTreeSnapshot::const_iterator::StepOn() {
  TakeStep([](auto &path, const auto &view) { path.StepOn(view); });
}

CStringTreeSnapshot::const_iterator CStringTreeSnapshot::begin() const {
  const_iterator it = end();
  it.cursor.ToFirst(SnapshotView(bytes, layout));
  return it;
}

CStringTreeSnapshot::const_iterator
CStringTreeSnapshot::Locate(std::string_view text) const {
  const_iterator it = end();
  it.cursor.ToExact(SnapshotView(bytes, layout), text);
  NoNulIfMissed(it.cursor.Terminal(), text, kClass);
  return it;
}

CStringTreeSnapshot::const_iterator
CStringTreeSnapshot::LowerBound(std::string_view text) const {
  const_iterator it = end();
  it.cursor.ToLowerBound(
      SnapshotView(bytes, layout),
      stringtree::detail::BoundText(layout.sorted, text, kClass));
  return it;
}

CStringTreeSnapshot::const_iterator
CStringTreeSnapshot::UpperBound(std::string_view text) const {
  const_iterator it = end();
  it.cursor.ToUpperBound(
      SnapshotView(bytes, layout),
      stringtree::detail::BoundText(layout.sorted, text, kClass));
  return it;
}

CStringTreeSnapshot::PrefixRangeView
CStringTreeSnapshot::PrefixRange(std::string_view prefix,
                                 bool caseSensitive) const {
  PrefixRangeView range;
  stringtree::detail::ForEachPrefixRun(
      SnapshotView(bytes, layout), NoNul(prefix, kClass), caseSensitive,
      [&](auto first, auto past) {
        const_iterator from = end(), to = end();
        from.cursor = std::move(first);
        to.cursor = std::move(past);
        range.Add(std::move(from), std::move(to));
      });
  return range;
}
