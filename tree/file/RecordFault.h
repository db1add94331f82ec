// What a record reader does when a record does not fit its range or the
// rules of the format, chosen by the reader's user:
//
//   ThrowFault   throws FormatError with the offset and the fault: the node
//                views of a mapped file, its listings, Verify's record walk
//   AnswerFault  answers false, the fault unnamed: the quick check, which
//                leaves naming it to the record walk
//   TrustFault   checks nothing: the records of a file Verify has passed,
//                read again by Load's build
//
// PackedReader writes each check once as Holds(ok, at, what); with
// ThrowFault a failed check never returns, so the compiler drops the
// answers that follow it.
#ifndef STRINGTREE_TREE_FILE_RECORDFAULT_H
#define STRINGTREE_TREE_FILE_RECORDFAULT_H

#include "tree/FormatError.h"

#include <cstdint>

namespace stringtree::detail::file {

// kChecks: the reader checks; kAnswers: a fault comes back as false.
struct ThrowFault {
  static constexpr bool kChecks = true;
  static constexpr bool kAnswers = false;
  [[noreturn, gnu::cold, gnu::noinline]] static bool Fault(uint64_t at,
                                                           const char *what) {
    throw FormatError(at, what);
  }
};
struct AnswerFault {
  static constexpr bool kChecks = true;
  static constexpr bool kAnswers = true;
  static bool Fault(uint64_t, const char *) { return false; }
};
struct TrustFault {
  static constexpr bool kChecks = false;
  static constexpr bool kAnswers = false;
  static bool Fault(uint64_t, const char *) { return true; }
};

// Throws the fault `what` at offset at unless ok: for readers that always
// throw (the records of versions 1 and 2, a node view's ranges).
inline void Require(bool ok, uint64_t at, const char *what) {
  if (!ok) {
    ThrowFault::Fault(at, what);
  }
}

// The faults a record can have, each named once.
namespace fault {
constexpr const char *kOverrun = "record overruns its range";
constexpr const char *kOverlong = "overlong number in a record";
constexpr const char *kOutsidePool = "label outside the label pool";
constexpr const char *kMarkerPastList = "end marker placed past the list's end";
constexpr const char *kOffsetsInShortList =
    "offsets in a list of fewer than two children";
constexpr const char *kLongList = "list of more than 255 labelled children";
constexpr const char *kCountRange = "count out of range";
constexpr const char *kCountBoundRange = "count bound out of range";
constexpr const char *kBranchInRun = "a branch in a list of leaves";
constexpr const char *kLeafForBranch = "a leaf where a branch record belongs";
constexpr const char *kChildOutside = "a child outside its parent's range";
} // namespace fault

} // namespace stringtree::detail::file

#endif
