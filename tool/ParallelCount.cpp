#include "ParallelCount.h"

#include "Arguments.h"
#include "Failure.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <numeric>
#include <string_view>
#include <thread>
#include <utility>

namespace tool {

namespace {

// A batch goes to its worker at this size: large enough that the hand-over
// costs little a line, small enough to stay in a core's cache.
constexpr size_t kBatchBytes = size_t{1} << 18;
constexpr size_t kBatchLines = size_t{1} << 15;
// Batches that may wait for one worker before the reader waits for it.
constexpr size_t kWaitingBatches = 4;
// The first lines, held back until they have chosen the map.
constexpr size_t kSampleBytes = size_t{1} << 20;
constexpr size_t kSampleLines = size_t{1} << 16;
// Lines are dealt by their byte at one place, among the first this many
// (DealingPlaceOf).
constexpr size_t kMostPlaces = 32;
// The slot in the map of a line too short to have that byte, after the 256
// bytes.
constexpr size_t kShortLine = 256;

size_t SlotOf(std::string_view line, size_t at) {
  return line.size() <= at ? kShortLine : static_cast<unsigned char>(line[at]);
}

// Lines end to end, and where each ends.
struct Batch {
  std::string bytes;
  std::vector<size_t> ends;

  void Add(std::string_view line) {
    bytes.append(line);
    ends.push_back(bytes.size());
  }
  bool Full(size_t mostBytes, size_t mostLines) const {
    return bytes.size() >= mostBytes || ends.size() >= mostLines;
  }
  template <typename Take> void ForEach(Take &&take) const {
    size_t from = 0;
    for (const size_t end : ends) {
      take(std::string_view(bytes.data() + from, end - from));
      from = end;
    }
  }
  void Clear() {
    bytes.clear();
    ends.clear();
  }
};

// A worker thread's tree, the batches waiting for it, and the emptied ones
// it hands back to the reader to fill again.
class Worker {
public:
  CStringTree tree{true};
  // The tree's HeldBytes after the last batch, for the reader to read.
  std::atomic<size_t> held{0};

  // Hands batch over and leaves an empty one in its place; waits while
  // kWaitingBatches wait. False when the worker has failed.
  bool Push(Batch &batch) {
    std::unique_lock<std::mutex> lock(mutex);
    room.wait(lock,
              [this] { return waiting.size() < kWaitingBatches || failed; });
    if (failed) {
      return false;
    }
    waiting.push_back(std::move(batch));
    batch = Batch();
    if (!spare.empty()) {
      batch = std::move(spare.back());
      spare.pop_back();
    }
    lock.unlock();
    ready.notify_one();
    return true;
  }
  // No more batches: the worker counts those waiting and ends.
  void Finish() { End(finished); }
  // The worker drops what waits and ends.
  void Abandon() { End(abandoned); }
  // Waits until the worker has counted every batch given (its tree is then
  // the reader's until it pushes again); false when it has failed.
  bool WaitIdle() {
    std::unique_lock<std::mutex> lock(mutex);
    idle.wait(lock, [this] { return (waiting.empty() && !busy) || failed; });
    return !failed;
  }
  // The worker's failure, null when it counted every line given.
  std::exception_ptr Error() {
    std::lock_guard<std::mutex> lock(mutex);
    return failure;
  }

  void Run() noexcept {
    try {
      Batch batch;
      while (Pop(batch)) {
        batch.ForEach([this](std::string_view line) { tree.Add(line); });
        batch.Clear();
        held.store(tree.HeldBytes(), std::memory_order_relaxed);
        std::lock_guard<std::mutex> lock(mutex);
        spare.push_back(std::move(batch));
        batch = Batch();
        busy = false;
        idle.notify_all();
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex);
      failure = std::current_exception();
      failed = true;
      room.notify_all();
      idle.notify_all();
    }
  }

private:
  bool Pop(Batch &batch) {
    std::unique_lock<std::mutex> lock(mutex);
    ready.wait(lock,
               [this] { return !waiting.empty() || finished || abandoned; });
    if (abandoned || waiting.empty()) {
      return false;
    }
    batch = std::move(waiting.front());
    waiting.pop_front();
    busy = true;
    lock.unlock();
    room.notify_one();
    return true;
  }
  void End(bool &flag) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      flag = true;
    }
    ready.notify_one();
  }

  std::mutex mutex;
  std::condition_variable ready; // a batch waits, or the end
  std::condition_variable room;  // a batch was taken, or the worker failed
  std::condition_variable idle;  // a batch was counted, or the worker failed
  std::deque<Batch> waiting;
  std::vector<Batch> spare;
  bool busy = false; // counting a batch
  bool finished = false;
  bool abandoned = false;
  bool failed = false;
  std::exception_ptr failure;
};

// The workers and their threads; however the reading ends, the threads are
// joined before the workers go.
class Crew {
public:
  explicit Crew(unsigned jobs) {
    for (unsigned k = 0; k < jobs; ++k) {
      workers.push_back(std::make_unique<Worker>());
    }
    threads.reserve(jobs);
    try {
      for (const auto &worker : workers) {
        threads.emplace_back([&worker] { worker->Run(); });
      }
    } catch (...) { // no thread to be had: those started end first
      Abandon();
      throw;
    }
  }
  ~Crew() { Abandon(); }
  Crew(const Crew &) = delete;
  Crew &operator=(const Crew &) = delete;

  Worker &operator[](size_t k) { return *workers[k]; }
  size_t Size() const { return workers.size(); }
  // What the trees held after their last batches.
  uint64_t Held() const {
    uint64_t held = 0;
    for (const auto &worker : workers) {
      held += worker->held.load(std::memory_order_relaxed);
    }
    return held;
  }
  // Waits until every worker has counted what it was given; false when one
  // has failed.
  bool WaitIdle() {
    bool going = true;
    for (const auto &worker : workers) {
      going = worker->WaitIdle() && going;
    }
    return going;
  }
  // The workers' trees merged into one; each worker's is left empty.
  // Every worker must be idle.
  CStringTree Gather() {
    CStringTree tree = std::move(workers[0]->tree);
    workers[0]->tree = CStringTree(true);
    for (size_t k = 1; k < workers.size(); ++k) {
      tree.Merge(std::move(workers[k]->tree));
    }
    for (const auto &worker : workers) {
      worker->held.store(0, std::memory_order_relaxed);
    }
    return tree;
  }
  // Waits for every worker to count what it was given; rethrows the first
  // worker's failure.
  void Finish() {
    for (const auto &worker : workers) {
      worker->Finish();
    }
    Join();
    for (const auto &worker : workers) {
      if (const std::exception_ptr failure = worker->Error()) {
        std::rethrow_exception(failure);
      }
    }
  }

private:
  void Abandon() {
    for (const auto &worker : workers) {
      worker->Abandon();
    }
    Join();
  }
  void Join() {
    for (std::thread &thread : threads) {
      if (thread.joinable()) {
        thread.join();
      }
    }
  }

  std::vector<std::unique_ptr<Worker>> workers;
  std::vector<std::thread> threads;
};

// The place, among the first kMostPlaces, whose byte spreads the sample's
// lines best: where the most common byte (or being too short) holds the
// fewest of them, the first such place. For most texts the first byte; for
// paths that all begin "/usr/", the byte after it.
size_t DealingPlaceOf(const Batch &sample) {
  size_t best = 0;
  uint64_t bestHeaviest = UINT64_MAX;
  for (size_t at = 0; at < kMostPlaces; ++at) {
    std::array<uint64_t, 257> seen{};
    sample.ForEach(
        [&seen, at](std::string_view line) { ++seen[SlotOf(line, at)]; });
    const uint64_t heaviest = *std::max_element(seen.begin(), seen.end());
    if (heaviest < bestHeaviest) {
      best = at;
      bestHeaviest = heaviest;
    }
  }
  return best;
}

// Which worker counts the lines of each byte at `at` (and the lines too
// short for one, always worker 0's): the bytes by how often the sample's
// lines hold them there, the most frequent first, each to the worker with
// the least load so far. Every byte weighs a little, so that those the
// sample lacks are spread over the workers least loaded. Workers whose
// trees share strings are still merged right; dealing by a byte the lines
// differ in keeps what they share, and so the merge, small.
std::array<uint16_t, 257> MapOf(const Batch &sample, size_t at,
                                size_t workers) {
  std::array<uint64_t, 257> seen{};
  sample.ForEach(
      [&seen, at](std::string_view line) { ++seen[SlotOf(line, at)]; });
  std::array<uint16_t, 256> bytes;
  std::iota(bytes.begin(), bytes.end(), uint16_t{0});
  std::stable_sort(bytes.begin(), bytes.end(), [&seen](uint16_t a, uint16_t b) {
    return seen[a] > seen[b];
  });
  std::vector<uint64_t> load(workers);
  load[0] = seen[kShortLine] * 256;
  std::array<uint16_t, 257> owner{};
  for (const uint16_t byte : bytes) {
    const auto least = static_cast<size_t>(
        std::min_element(load.begin(), load.end()) - load.begin());
    owner[byte] = static_cast<uint16_t>(least);
    load[least] += seen[byte] * 256 + 1;
  }
  owner[kShortLine] = 0;
  return owner;
}

// The reader's side: fills a batch for each worker and hands it over when
// full.
class Dealer {
public:
  explicit Dealer(Crew &workers) : crew(workers), filling(workers.Size()) {}

  // Deals line; false when a worker has failed and reading should stop.
  bool Deal(std::string_view line) {
    if (!mapped) {
      sample.Add(line);
      return !sample.Full(kSampleBytes, kSampleLines) || DealSample();
    }
    const size_t k = owner[SlotOf(line, at)];
    filling[k].Add(line);
    return !filling[k].Full(kBatchBytes, kBatchLines) ||
           crew[k].Push(filling[k]);
  }
  // Hands over every line dealt; false when a worker has failed.
  bool Flush() {
    if (!mapped && !DealSample()) {
      return false;
    }
    for (size_t k = 0; k < filling.size(); ++k) {
      if (!filling[k].ends.empty() && !crew[k].Push(filling[k])) {
        return false;
      }
    }
    return true;
  }

private:
  bool DealSample() {
    at = DealingPlaceOf(sample);
    owner = MapOf(sample, at, filling.size());
    mapped = true;
    bool going = true;
    sample.ForEach([&](std::string_view line) { going = going && Deal(line); });
    sample = Batch();
    return going;
  }

  Crew &crew;
  std::vector<Batch> filling;
  Batch sample;
  bool mapped = false;
  size_t at = 0; // the place of the byte lines are dealt by
  std::array<uint16_t, 257> owner{};
};

} // namespace

unsigned ParseJobs(const char *text) {
  const std::optional<uint64_t> jobs = ParseWhole(text, kMostJobs);
  if (!jobs || *jobs == 0) {
    throw UsageError("--jobs needs a whole number from 1 to " +
                     std::to_string(kMostJobs) + ", not '" + text + "'");
  }
  return static_cast<unsigned>(*jobs);
}

unsigned DefaultJobs() {
  constexpr unsigned kMostThatPay = 8;
  return std::clamp(std::thread::hardware_concurrency(), 1U, kMostThatPay);
}

namespace {

// Writes every line dealt so far as a run, once the workers have counted
// it: their trees merged into one, which spill writes and empties.
bool SpillTrees(Dealer &dealer, Crew &crew, const SpillRule &rule) {
  if (!dealer.Flush() || !crew.WaitIdle()) {
    return false;
  }
  CStringTree tree = crew.Gather();
  rule.spill(tree);
  return true;
}

} // namespace

CStringTree CountInParallel(const std::vector<std::string> &inputs, CrLf crlf,
                            unsigned jobs, Progress &progress, uint64_t &lines,
                            const SpillRule *spill) {
  // How often the reader adds up what the trees hold: often enough that
  // they pass their share by little.
  constexpr uint64_t kCheckMask = 4095;
  Crew crew(std::min(jobs, kMostJobs));
  Dealer dealer(crew);
  bool going = true;
  for (size_t i = 0; i < inputs.size() && going; ++i) {
    LineReader reader(inputs[i], crlf);
    progress.Phase("reading " + reader.Name(), reader.Size());
    while (going && reader.Next()) {
      going = dealer.Deal(reader.String());
      ++lines;
      progress.Tick(reader.Consumed());
      if (spill != nullptr && (lines & kCheckMask) == 0 && going &&
          crew.Held() > spill->treeBytes) {
        going = SpillTrees(dealer, crew, *spill);
      }
    }
    progress.EndPhase(reader.Consumed());
  }
  if (going) {
    dealer.Flush();
  }
  crew.Finish(); // rethrows a worker's failure, which stops the dealing
  return crew.Gather();
}

} // namespace tool
