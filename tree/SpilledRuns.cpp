// SpilledRuns: each run written by the tree's own writer into an unnamed
// file (file/UnnamedFile.h), and merged as MergeTreeFiles merges files
// (file/MergeSource.h), with each run's descriptor where a path would be.
#include "tree/SpilledRuns.h"

#include "tree/core/TreeView.h"
#include "tree/file/DescriptorSpace.h"
#include "tree/file/FileIo.h"
#include "tree/file/MergeSource.h"
#include "tree/file/UnnamedFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

namespace stringtree {

namespace {

using namespace detail;

// Turns sorted trees into a list of open descriptors with their file sizes, then merges that list
// into one tree file. Spill appends at most one run a call, and both Merge overloads read the list
// without changing it, so more runs can follow a merge. The list owns its descriptors: CloseRuns
// closes them for the destructor and for move assignment, and a move leaves the source's list
// empty.
constexpr char kWho[] = "SpilledRuns";

// Counts from 1: index 0 with folder "/tmp" gives "run 1 in /tmp". Spill and OpenRuns pass the
// same index for a run, so errors in writing and in merging name it alike.
std::string RunName(const std::string &folder, size_t run) {
  return "run " + std::to_string(run + 1) + " in " + folder;
}

} // namespace

SpilledRuns::SpilledRuns() : SpilledRuns(TemporaryFolder()) {}

SpilledRuns::SpilledRuns(std::string runFolder)
    : folder(std::move(runFolder)) {}

SpilledRuns::~SpilledRuns() { CloseRuns(); }

SpilledRuns::SpilledRuns(SpilledRuns &&other) noexcept
    : folder(std::move(other.folder)), runs(std::move(other.runs)) {
  other.runs.clear();
}

SpilledRuns &SpilledRuns::operator=(SpilledRuns &&other) noexcept {
  if (this != &other) {
    // Overwriting the list would lose these descriptors without closing them, as Run has no
    // destructor.
    CloseRuns();
    folder = std::move(other.folder);
    runs = std::move(other.runs);
    // A descriptor left in both lists would be closed twice, the second time perhaps after its
    // number had been reused.
    other.runs.clear();
  }
  return *this;
}

void SpilledRuns::CloseRuns() noexcept {
  for (const Run &run : runs) {
    ::close(run.descriptor);
  }
  runs.clear();
}

uint64_t SpilledRuns::Bytes() const noexcept {
  uint64_t bytes = 0;
  for (const Run &run : runs) {
    bytes += run.size;
  }
  return bytes;
}

void SpilledRuns::Spill(CStringTree &tree, const SaveOptions &options) {
  if (!tree.Sorted()) {
    throw std::invalid_argument(std::string(kWho) +
                                ": the tree's sorting is off; only sorted "
                                "runs merge");
  }
  // Tested after the sorting mode, so an unsorted tree is refused even when empty.
  if (tree.Empty()) {
    return;
  }
  runs.reserve(runs.size() + 1); // nothing can fail once the run is written
  const std::string name = RunName(folder, runs.size());
  Descriptor file = OpenUnnamedFile(folder);
  if (file.Get() < 0) {
    FailWith(errno, std::string(kWho) + ": making a run file in " + folder);
  }
  DescriptorSpace space(file.Get(), name);
  WriteTreeFile(tree.core.View(), tree.Size(), space, FileVersion::kVersion3,
                options.threads);
  struct stat facts {};
  if (::fstat(file.Get(), &facts) != 0) {
    FailWith(errno, name);
  }
  // The size is stored for Bytes and OpenRuns. The tree is purged only after the run is listed, so
  // a throw before this point leaves its strings in place.
  runs.push_back({file.Release(), static_cast<uint64_t>(facts.st_size)});
  tree.Purge();
}

namespace {

// Runs is SpilledRuns' own list (its type private, so deduced).
template <typename Runs>
std::vector<MergeSource> OpenRuns(const Runs &runs, const std::string &folder) {
  std::vector<MergeSource> sources;
  sources.reserve(runs.size());
  // Spilling order must be kept, since the last nonzero value wins: values 7, then 0 in a later
  // run, merge to 7.
  for (size_t k = 0; k < runs.size(); ++k) {
    sources.push_back(
        OpenMergeSource(runs[k].descriptor, runs[k].size, RunName(folder, k)));
  }
  return sources;
}

} // namespace

size_t SpilledRuns::Merge(const char *output,
                          const SaveOptions &options) const {
  if (output == nullptr) {
    throw std::invalid_argument(std::string(kWho) + ": no output path");
  }
  // Saves an empty sorted tree instead, so the output is still a tree file, holding 0 strings.
  if (runs.empty()) {
    CStringTree(true).Save(output, options);
    return 0;
  }
  return WriteMerged(
      OpenRuns(runs, folder), MergedValue::kLastSet, options.threads,
      [output](const FileProducer &write) { SaveToPath(output, kWho, write); });
}

size_t SpilledRuns::Merge(std::ostream &output,
                          const SaveOptions &options) const {
  if (runs.empty()) {
    CStringTree(true).Save(output, options);
    return 0;
  }
  return WriteMerged(OpenRuns(runs, folder), MergedValue::kLastSet,
                     options.threads, [&output](const FileProducer &write) {
                       SaveToStream(output, kWho, write);
                     });
}

} // namespace stringtree
