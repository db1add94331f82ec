// build INPUT... -o OUT [--counts FILE] [--values FILE] [--unsorted] [-j N]
// ...: a tree of the lines of the inputs, written to OUT with CStringTree::Save
// (a new file renamed over OUT) or to standard output for "-". With more than
// one job a sorted tree is counted on several threads (ParallelCount.h).
#include "Arguments.h"
#include "Commands.h"
#include "Failure.h"
#include "LineReader.h"
#include "MemoryBound.h"
#include "Output.h"
#include "ParallelCount.h"
#include "Progress.h"

#include <tree/SpilledRuns.h>
#include <tree/StringTree.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tool {

namespace {

// Whether a leak checker runs at the exit: the tree is freed then, as
// elsewhere it is not, so that the check covers all the tree holds.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLeakChecked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
constexpr bool kLeakChecked = true;
#else
constexpr bool kLeakChecked = false;
#endif
#else
constexpr bool kLeakChecked = false;
#endif

// The built tree once saved, never freed (for a leak checker, reachable).
CStringTree *leftToExit = nullptr;

struct BuildRequest {
  std::vector<std::string> inputs;
  std::string output; // "-" for standard output
  std::string values; // empty for none
  std::string counts; // empty for none
  bool sorted = true;
  CrLf crlf = CrLf::Refuse;
  bool quiet = false;
  bool progress = false; // even off a terminal
  unsigned jobs = DefaultJobs();
  uint64_t memory = 0; // 0: none given
  std::string folder;  // of the runs; empty: TMPDIR's or /tmp
};

BuildRequest ParseBuild(int argc, char **argv) {
  BuildRequest request;
  bool haveOutput = false;
  request.inputs = ParseOptions(argc, argv,
                                {{"output", 'o', true},
                                 {"values", 0, true},
                                 {"counts", 0, true},
                                 {"unsorted", 0, false},
                                 {kCrLfOption, 0, true},
                                 {"quiet", 'q', false},
                                 {"progress", 0, false},
                                 {"jobs", 'j', true},
                                 {"memory", 'm', true},
                                 {"temporary-directory", 'T', true}},
                                [&](std::string_view name, const char *value) {
                                  if (name == "output") {
                                    request.output = value;
                                    haveOutput = true;
                                  } else if (name == "values") {
                                    request.values = value;
                                  } else if (name == "counts") {
                                    request.counts = value;
                                  } else if (name == "unsorted") {
                                    request.sorted = false;
                                  } else if (name == kCrLfOption) {
                                    request.crlf = ParseCrLf(value);
                                  } else if (name == "quiet") {
                                    request.quiet = true;
                                  } else if (name == "jobs") {
                                    request.jobs = ParseJobs(value);
                                  } else if (name == "memory") {
                                    request.memory = ParseMemory(value);
                                  } else if (name == "temporary-directory") {
                                    request.folder = value;
                                  } else {
                                    request.progress = true;
                                  }
                                });
  if (!haveOutput || request.output.empty()) {
    throw UsageError("build needs -o OUT");
  }
  if (request.inputs.empty() && request.values.empty() &&
      request.counts.empty()) {
    throw UsageError("build needs an INPUT, --counts FILE or --values FILE");
  }
  const size_t fromStandardInput =
      static_cast<size_t>(
          std::count(request.inputs.begin(), request.inputs.end(), "-")) +
      (request.values == "-" ? 1 : 0) + (request.counts == "-" ? 1 : 0);
  if (fromStandardInput > 1) {
    throw UsageError("standard input ('-') is named more than once; it can "
                     "be read only once");
  }
  if (request.memory != 0 && (!request.sorted || !request.values.empty())) {
    throw UsageError(std::string("--memory bounds a sorted count: it is not "
                                 "taken with ") +
                     (request.sorted ? "--values" : "--unsorted"));
  }
  return request;
}

// What a build did, for its report.
struct Built {
  uint64_t lines = 0;
  size_t distinct = 0;
  uint64_t bytes = 0; // of the file written
};

void AddLines(CStringTree &tree, const std::string &input, CrLf crlf,
              Progress &progress, Built &built, const SpillRule *spill) {
  LineReader reader(input, crlf);
  progress.Phase("reading " + reader.Name(), reader.Size());
  while (reader.Next()) {
    tree.Add(reader.String());
    ++built.lines;
    progress.Tick(reader.Consumed());
    if (spill != nullptr && tree.HeldBytes() > spill->treeBytes) {
      spill->spill(tree);
    }
  }
  progress.EndPhase(reader.Consumed());
}

// A 'string<TAB>number' line of a --values or --counts file, split at the
// last tab (a string may hold tabs); nothing for a blank line. Throws
// Failure naming the line when there is no tab or the number is not a
// whole number from least to most (what: "value", "count"; range: how a
// message says it).
struct Tabbed {
  std::string_view text;
  uint64_t number;
};
std::optional<Tabbed> ReadTabbed(const LineReader &reader, const char *what,
                                 uint64_t least, uint64_t most,
                                 const char *range) {
  const std::string_view line = reader.String();
  if (line.empty()) {
    return std::nullopt;
  }
  const size_t tab = line.rfind('\t');
  if (tab == std::string_view::npos) {
    throw Failure(reader.Where() + ": no tab before a " + what);
  }
  const std::optional<uint64_t> number = ParseWhole(line.substr(tab + 1), most);
  if (!number || *number < least) {
    throw Failure(reader.Where() + ": the " + what + " " +
                  Quoted(line.substr(tab + 1)) + " is not a whole number " +
                  range);
  }
  return Tabbed{line.substr(0, tab), *number};
}

// Sets the value of each string of a 'string<TAB>value' file, adding the
// string once when the tree does not hold it.
void SetValues(CStringTree &tree, const std::string &path, CrLf crlf,
               Progress &progress, Built &built) {
  LineReader reader(path, crlf);
  progress.Phase("reading values " + reader.Name(), reader.Size());
  while (reader.Next()) {
    const std::optional<Tabbed> line =
        ReadTabbed(reader, "value", 0, UINT32_MAX, "below 2^32");
    if (!line) {
      continue; // a blank line gives no value
    }
    const auto value = static_cast<uint32_t>(line->number);
    if (!tree.SetValue(line->text, value)) {
      tree.Add(line->text);
      tree.SetValue(line->text, value);
      ++built.lines;
    }
    progress.Tick(reader.Consumed());
  }
  progress.EndPhase(reader.Consumed());
}

// Adds each string of a 'string<TAB>count' file that many times.
void AddCounts(CStringTree &tree, const std::string &path, CrLf crlf,
               Progress &progress, Built &built, const SpillRule *spill) {
  LineReader reader(path, crlf);
  progress.Phase("reading counts " + reader.Name(), reader.Size());
  while (reader.Next()) {
    const std::optional<Tabbed> line =
        ReadTabbed(reader, "count", 1, INT32_MAX, "from 1 to 2^31 - 1");
    if (!line) {
      continue; // a blank line gives no count
    }
    tree.Tally(line->text, static_cast<int32_t>(line->number));
    built.lines += line->number;
    progress.Tick(reader.Consumed());
    if (spill != nullptr && tree.HeldBytes() > spill->treeBytes) {
      spill->spill(tree);
    }
  }
  progress.EndPhase(reader.Consumed());
}

// The bytes of the file at path, 0 when it cannot be told.
uint64_t FileSize(const std::string &path) {
  struct stat facts {};
  return ::stat(path.c_str(), &facts) == 0
             ? static_cast<uint64_t>(facts.st_size)
             : 0;
}

void Save(const CStringTree &tree, const std::string &output, unsigned jobs,
          Built &built) {
  built.distinct = tree.Size();
  const stringtree::SaveOptions options{jobs};
  if (output == "-") {
    built.bytes =
        WriteBinary([&](std::ostream &out) { tree.Save(out, options); });
    return;
  }
  tree.Save(output.c_str(), options);
  built.bytes = FileSize(output);
}

void MergeRuns(const stringtree::SpilledRuns &runs, const std::string &output,
               unsigned jobs, Built &built) {
  const stringtree::SaveOptions options{jobs};
  if (output == "-") {
    built.bytes = WriteBinary(
        [&](std::ostream &out) { built.distinct = runs.Merge(out, options); });
    return;
  }
  built.distinct = runs.Merge(output.c_str(), options);
  built.bytes = FileSize(output);
}

std::string OutputName(const std::string &output) {
  return output == "-" ? std::string("standard output") : output;
}

void Report(const BuildRequest &request, const Built &built, size_t runs,
            double seconds) {
  std::string merged;
  if (runs != 0) {
    merged = ", merged from " + std::to_string(runs) + " runs";
  }
  std::fprintf(stderr,
               "stringtree: wrote %s: %" PRIu64
               " strings, %zu distinct, %" PRIu64 " bytes%s, %.2f s\n",
               OutputName(request.output).c_str(), built.lines, built.distinct,
               built.bytes, merged.c_str(), seconds);
}

// The runs of a sorted count without --values, which is bounded in memory:
// by --memory, or by half of what the machine has.
struct Bound {
  stringtree::SpilledRuns runs;
  SpillRule rule;
};

std::unique_ptr<Bound> BoundOf(const BuildRequest &request,
                               Progress &progress) {
  if (!request.sorted || !request.values.empty()) {
    return nullptr;
  }
  const uint64_t memory =
      request.memory != 0 ? request.memory : DefaultMemory();
  const unsigned jobs = request.jobs > 1 ? request.jobs : 0;
  auto bound = std::make_unique<Bound>();
  if (!request.folder.empty()) {
    struct stat facts {};
    if (::stat(request.folder.c_str(), &facts) != 0) {
      throw Failure(request.folder + ": " + std::strerror(errno));
    }
    if (!S_ISDIR(facts.st_mode)) {
      throw Failure(request.folder + ": not a folder");
    }
    bound->runs = stringtree::SpilledRuns(request.folder);
  }
  Bound *runs = bound.get();
  const stringtree::SaveOptions options{request.jobs};
  bound->rule = {TreeShare(memory, jobs),
                 [runs, options, &progress](CStringTree &tree) {
                   progress.Announce("writing run " +
                                     std::to_string(runs->runs.Runs() + 1));
                   runs->runs.Spill(tree, options);
                 }};
  return bound;
}

} // namespace

int Build(int argc, char **argv) {
  const auto started = std::chrono::steady_clock::now();
  const BuildRequest request = ParseBuild(argc, argv);
  if (request.output == "-") {
    RefuseTerminalOutput();
  }
  Progress progress(request.progress, request.quiet);
  const std::unique_ptr<Bound> bound = BoundOf(request, progress);
  const SpillRule *spill = bound ? &bound->rule : nullptr;
  Built built;
  std::unique_ptr<CStringTree> counted;
  if (request.jobs > 1 && request.sorted && !request.inputs.empty()) {
    counted = std::make_unique<CStringTree>(
        CountInParallel(request.inputs, request.crlf, request.jobs, progress,
                        built.lines, spill));
  } else {
    counted = std::make_unique<CStringTree>(request.sorted);
    for (const std::string &input : request.inputs) {
      AddLines(*counted, input, request.crlf, progress, built, spill);
    }
  }
  CStringTree &tree = *counted;
  if (!request.counts.empty()) {
    AddCounts(tree, request.counts, request.crlf, progress, built, spill);
  }
  if (!request.values.empty()) {
    SetValues(tree, request.values, request.crlf, progress, built);
  }
  const size_t runs = bound ? bound->runs.Runs() : 0;
  if (runs != 0) { // what is left is one more run, and the runs merge
    spill->spill(tree);
    progress.Announce("merging " + std::to_string(runs + 1) + " runs into " +
                      OutputName(request.output));
    MergeRuns(bound->runs, request.output, request.jobs, built);
  } else {
    progress.Announce("saving " + OutputName(request.output));
    Save(tree, request.output, request.jobs, built);
  }
  progress.Clear();
  if (!request.quiet) {
    const std::chrono::duration<double> seconds =
        std::chrono::steady_clock::now() - started;
    Report(request, built, bound ? bound->runs.Runs() : 0, seconds.count());
  }
  if (!kLeakChecked) {
    // A deliberate leak, the tool's only: the process ends now, and freeing
    // a large tree first would take seconds (about one for 5 million
    // strings).
    leftToExit = counted.release();
  }
  return 0;
}

} // namespace tool
