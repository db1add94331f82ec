/*
 * Times counting the words of one text into string trees and merging trees that each hold part of
 * the counts. The rows differ in what falls inside the timed loop: filling one tree, filling
 * several in turn, merging alone, or filling on threads and then merging. Each row ends with all
 * counts in a single tree, which is compared with a hash map's counts after the timing; a mismatch
 * ends the process.
 */
#include "MergeBenchmarks.h"

#include "Workloads.h"
#include "tree/StringTree.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr size_t kTrees = 8;

// Keeps only the text of the last n: a call with another n overwrites the vector that earlier
// references point to.
const std::vector<std::string> &Text(size_t n) {
  static std::vector<std::string> text;
  static size_t made = 0;
  if (made != n) {
    text = ZipfWords(n);
    made = n;
  }
  return text;
}

// Tree `share` counts every kTrees-th word of text from word `share` on.
void CountShare(CStringTree &tree, const std::vector<std::string> &text,
                size_t share) {
  // kTrees is both the stride and the number of shares, so the shares are disjoint and cover the
  // text: share 3 of 8 takes words 3, 11, 19 and so on.
  for (size_t i = share; i < text.size(); i += kTrees) {
    tree.Tally(text[i]);
  }
}

std::vector<CStringTree> Shares(const std::vector<std::string> &text) {
  std::vector<CStringTree> trees(kTrees);
  for (size_t share = 0; share < kTrees; ++share) {
    CountShare(trees[share], text, share);
  }
  return trees;
}

// Leaves the total in trees[0]; the other trees are passed as rvalues and must not be read for
// counts afterwards.
void MergeInto(std::vector<CStringTree> &trees) {
  for (size_t i = 1; i < trees.size(); ++i) {
    trees[0].Merge(std::move(trees[i]));
  }
}

// Every word of text counted once, and nothing else.
void CheckCounts(const CStringTree &tree, const std::vector<std::string> &text,
                 const char *row) {
  std::unordered_map<std::string_view, int32_t> counts;
  for (const std::string &word : text) {
    ++counts[word];
  }
  // Equal sizes rule out a missing word, so the walk need only look up the tree's own strings.
  bool same = tree.Size() == counts.size();
  for (auto it = tree.begin(); same && it != tree.end(); ++it) {
    const auto found = counts.find(it.Text());
    same = found != counts.end() && found->second == it.Count();
  }
  if (!same) {
    std::fprintf(stderr, "merge/%s: the tree does not count the text\n", row);
    std::exit(1);
  }
}

void SetWords(benchmark::State &state, size_t words) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(words));
}

void FillOne(benchmark::State &state, size_t n) {
  const std::vector<std::string> &text = Text(n);
  std::optional<CStringTree> tree;
  for (auto _ : state) {
    tree.emplace();
    for (const std::string &word : text) {
      tree->Tally(word);
    }
  }
  CheckCounts(*tree, text, "fill-one");
  SetWords(state, text.size());
}

void FillEight(benchmark::State &state, size_t n) {
  const std::vector<std::string> &text = Text(n);
  std::vector<CStringTree> trees;
  for (auto _ : state) {
    trees = Shares(text);
  }
  // Outside the timed loop, merged only so that one tree can be checked.
  MergeInto(trees);
  CheckCounts(trees[0], text, "fill-eight");
  SetWords(state, text.size());
}

void MergeEight(benchmark::State &state, size_t n) {
  const std::vector<std::string> &text = Text(n);
  std::vector<CStringTree> trees;
  size_t blocks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    trees = Shares(text);
    // Counted before the merge uses up the other trees: 80 blocks in all with 10 in trees[0] gives
    // 70.
    const size_t own = trees[0].Memory().blocks;
    size_t all = 0;
    for (const CStringTree &tree : trees) {
      all += tree.Memory().blocks;
    }
    blocks = all - own;
    state.ResumeTiming();
    MergeInto(trees);
  }
  CheckCounts(trees[0], text, "merge-eight");
  state.counters["strings"] = static_cast<double>(trees[0].Size());
  state.counters["adopted_blocks"] = static_cast<double>(blocks);
  SetWords(state, text.size());
}

void FillEightThreads(benchmark::State &state, size_t n) {
  const std::vector<std::string> &text = Text(n);
  std::vector<CStringTree> trees;
  for (auto _ : state) {
    // Sized before any thread starts, so the references handed to the threads stay valid; each
    // thread writes only its own tree.
    trees = std::vector<CStringTree>(kTrees);
    std::vector<std::thread> threads;
    for (size_t share = 0; share < kTrees; ++share) {
      threads.emplace_back(CountShare, std::ref(trees[share]), std::cref(text),
                           share);
    }
    // All threads must finish before the merge reads their trees.
    for (std::thread &thread : threads) {
      thread.join();
    }
    MergeInto(trees);
  }
  CheckCounts(trees[0], text, "fill-eight-threads");
  state.counters["threads"] = static_cast<double>(kTrees);
  SetWords(state, text.size());
}

} // namespace

void RegisterMergeBenchmarks(size_t words) {
  const std::string prefix =
      "merge/zipf-words-" + std::to_string(words) + "/CStringTree/";
  const auto add = [&](const char *row,
                       void (*run)(benchmark::State &, size_t)) {
    // Real time matters for the threaded row, since the main thread's CPU time would leave out the
    // workers.
    benchmark::RegisterBenchmark((prefix + row).c_str(), run, words)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
  };
  add("fill-one", FillOne);
  add("fill-eight", FillEight);
  add("merge-eight", MergeEight);
  add("fill-eight-threads", FillEightThreads);
}
