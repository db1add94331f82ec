// The writer's walks shared out among threads. The records of a subtree do
// not depend on where it lies in the file (a branch points at its children
// by offsets from its own end), so the subtrees of the branches of one
// level, the parts, are walked by threads while the caller walks the levels
// above them; the file is the one a walk on one thread makes, byte for
// byte.
//
//   depth 0          [root]              the caller's: the root and the
//   depth 1      [a]        [b]          levels above the parts
//   depth 2   [ax] [ay]    [bz]          the parts (PlanParts): each
//              ..   ..      ..           subtree a thread's task
//
// The survey counts the labels in the order one walk meets them, so that
// the label pool is the same: threads read and hash each part's tails, and
// the caller counts them when its walk reaches the part (PartPipeline).
// Then threads measure each part, the caller measures and writes the rest
// around them, and threads write each part in its place (RunParts).
#ifndef STRINGTREE_TREE_FILE_PARALLELWALK_H
#define STRINGTREE_TREE_FILE_PARALLELWALK_H

#include "tree/file/RecordWalk.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace stringtree::detail {

// The parts of view for `threads` threads: the first level of branches,
// at most kDeepestPart levels down, that holds several for each thread.
// Empty when no level does (a tree too small, or one long chain).
template <typename View>
PartPlan<typename View::Node> PlanParts(const View &view, unsigned threads) {
  using Node = typename View::Node;
  constexpr size_t kDeepestPart = 8;
  const size_t fewest = size_t{64} * threads;
  std::string scratch;
  std::vector<Part<Node>> level;
  level.emplace_back(view.Root(), 0);
  for (size_t depth = 1; depth <= kDeepestPart && !level.empty(); ++depth) {
    std::vector<Part<Node>> below;
    for (const Part<Node> &part : level) {
      for (Node child = view.First(part.top); child;
           child = view.Next(part.top, child)) {
        if (view.HasChildren(child)) {
          const uint64_t length =
              part.length + LabelBytes(view.Label(child), scratch).size();
          below.emplace_back(child, length);
        }
      }
    }
    if (below.size() >= fewest) {
      return {depth, std::move(below)};
    }
    level = std::move(below);
  }
  return {};
}

// Calls run(lane, task) for every task from 0 to tasks - 1 on `threads`
// threads, each with a lane of its own that shares main's label pool and
// flags; the first failure stops the rest and is thrown.
void RunParts(unsigned threads, size_t tasks, const RecordWriter &main,
              const std::function<void(RecordWriter &lane, size_t task)> &run);

// Runs produce(part) for the parts 0, 1, ... in turn on threads - 1
// threads, at most `ahead` parts past the last one the caller is done
// with, while the caller takes them in order (on the caller's thread
// alone where no thread can be had). The first failure is thrown by Await.
class PartPipeline {
public:
  PartPipeline(unsigned threads, size_t parts, size_t ahead,
               std::function<void(size_t part)> produce);
  ~PartPipeline(); // stops the threads and waits for them
  PartPipeline(const PartPipeline &) = delete;
  PartPipeline &operator=(const PartPipeline &) = delete;

  // Waits until part is made.
  void Await(size_t part);
  // The caller is done with part: the threads may go further.
  void Done(size_t part);

private:
  void Produce() noexcept;

  std::function<void(size_t)> produce;
  size_t parts, ahead;
  std::vector<char> ready;
  size_t next = 0, taken = 0;
  bool stopping = false;
  std::exception_ptr failure;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::thread> producers;
};

// Calls visit(node) for every node ForEachBelow meets from the root down
// to the parts' level, in the same order, and then atPart(node) for each
// part's top instead of walking below it.
template <typename View, typename Visit, typename AtPart>
void ForEachAbove(const View &view, size_t depth, Visit &&visit,
                  AtPart &&atPart) {
  using Node = typename View::Node;
  struct Cursor {
    Node parent;
    Node node; // the next one to visit; null when the list is done
  };
  StackOf<Cursor, 32> cursors;
  if (const Node first = view.First(view.Root())) {
    cursors.push_back({view.Root(), first});
  }
  while (!cursors.empty()) {
    Cursor &cursor = cursors.back();
    const Node node = cursor.node;
    if (!node) {
      cursors.pop_back();
      continue;
    }
    cursor.node = view.Next(cursor.parent, node);
    visit(node);
    if (!view.HasChildren(node)) {
      continue;
    }
    if (cursors.size() == depth) {
      atPart(node);
    } else {
      cursors.push_back({node, view.First(node)});
    }
  }
}

// One part's labels as the survey meets them: each tail long enough to
// pool with its hash, and what its leaves say of the payloads.
struct SurveyedPart {
  struct Tail {
    uint64_t hash;
    size_t at, length; // in bytes
  };
  std::vector<Tail> tails;
  std::vector<char> bytes; // a vector, so that replacing it frees them
  uint32_t flags = 0;
};

// Survey for a file with a label pool, the parts' labels read and hashed
// by the threads: the caller counts every label in the order one walk
// meets them, so the pool is the one Survey places.
template <typename View>
uint32_t SurveyInParts(const View &view, RecordWriter &out,
                       const PartPlan<typename View::Node> &plan,
                       unsigned threads) {
  using Node = typename View::Node;
  std::vector<SurveyedPart> surveyed(plan.parts.size());
  PartPipeline pipeline(
      threads, plan.parts.size(), size_t{2} * threads, [&](size_t k) {
        SurveyedPart &part = surveyed[k];
        std::string scratch;
        ForEachBelow(view, plan.parts[k].top, [&](const Node &node, size_t) {
          part.flags |= PayloadFlags(view, node);
          const std::string_view label = LabelBytes(view.Label(node), scratch);
          if (label.size() > LabelPool::kShortest) {
            const std::string_view tail = label.substr(1);
            part.tails.push_back(
                {LabelPool::Hash(tail), part.bytes.size(), tail.size()});
            part.bytes.insert(part.bytes.end(), tail.begin(), tail.end());
          }
        });
      });
  constexpr size_t kPrefetched = 8; // tails ahead whose slots are fetched
  uint32_t flags = 0;
  size_t next = 0;
  std::string scratch;
  ForEachAbove(
      view, plan.depth,
      [&](const Node &node) {
        flags |= PayloadFlags(view, node);
        const std::string_view label = LabelBytes(view.Label(node), scratch);
        if (!label.empty()) {
          out.CountLabel(label);
        }
      },
      [&](const Node &) {
        pipeline.Await(next);
        SurveyedPart &part = surveyed[next];
        const size_t n = part.tails.size();
        for (size_t i = 0; i < n; ++i) {
          if (i + kPrefetched < n) {
            out.PrefetchTail(part.tails[i + kPrefetched].hash);
          }
          const SurveyedPart::Tail &tail = part.tails[i];
          out.CountTail(tail.hash, std::string_view(part.bytes.data() + tail.at,
                                                    tail.length));
        }
        flags |= part.flags;
        part = SurveyedPart();
        pipeline.Done(next++);
      });
  out.PlaceLabels();
  return flags;
}

// The records of view, its parts put by `threads` threads: each part
// measured, then the rest measured and written around them, then each part
// written in its place. The same records as PutRecords', whatever the
// threads.
template <typename View>
WalkTotals
PutRecordsInParts(const View &view, RecordWriter &out, FileSpace &space,
                  PartPlan<typename View::Node> &plan, unsigned threads) {
  auto &parts = plan.parts;
  RunParts(threads, parts.size(), out, [&](RecordWriter &lane, size_t k) {
    lane.StartPart(0);
    parts[k].record =
        PutSubtree(view, parts[k].top, parts[k].length, lane, parts[k].totals);
    parts[k].size = lane.Mark();
  });
  WalkTotals measured;
  PutSubtree(view, view.Root(), 0, out, measured, &plan);
  out.StartWriting(space);
  WalkTotals totals;
  PutSubtree(view, view.Root(), 0, out, totals, &plan);
  RunParts(threads, parts.size(), out, [&](RecordWriter &lane, size_t k) {
    lane.StartPart(parts[k].start);
    WalkTotals unused;
    PutSubtree(view, parts[k].top, parts[k].length, lane, unused);
  });
  return totals;
}

} // namespace stringtree::detail

#endif
