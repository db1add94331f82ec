/*
 * Shares work among threads in two ways. RunParts lets the caller and its helpers draw task
 * numbers from one atomic counter, and returns once all have stopped. PartPipeline makes parts on
 * its own threads while the caller alternates Await and Done in part order; one mutex guards its
 * counters, ready flags and first failure.
 */
#include "tree/file/ParallelWalk.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

namespace stringtree::detail {

void RunParts(unsigned threads, size_t tasks, const RecordWriter &main,
              const std::function<void(RecordWriter &lane, size_t task)> &run) {
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr failure;
  std::mutex failing;
  auto work = [&]() noexcept {
    try {
      RecordWriter lane(main, RecordWriter::Lane{});
      // A failure stops lanes only between tasks; a task already running finishes first.
      for (size_t task = next++; task < tasks && !failed; task = next++) {
        run(lane, task);
      }
      lane.EndLane();
    } catch (...) {
      std::lock_guard<std::mutex> lock(failing);
      if (!failure) {
        failure = std::current_exception();
      }
      failed = true;
    }
  };
  std::vector<std::thread> helpers;
  try {
    for (unsigned k = 1; k < threads && k < tasks; ++k) {
      helpers.emplace_back(work);
    }
  } catch (...) { // no more threads to be had: those started and this one
  }
  work();
  // Joined before the rethrow, since the helpers use this frame's locals and destroying a joinable
  // thread ends the program.
  for (std::thread &helper : helpers) {
    helper.join();
  }
  if (failure) {
    std::rethrow_exception(failure);
  }
}

PartPipeline::PartPipeline(unsigned threads, size_t partCount,
                           size_t partsAhead,
                           std::function<void(size_t part)> make)
    : produce(std::move(make)), parts(partCount), ahead(partsAhead),
      ready(partCount, 0) {
  try {
    for (unsigned k = 1; k < threads && k <= parts; ++k) {
      producers.emplace_back([this] { Produce(); });
    }
  } catch (...) { // no more threads to be had: those started do the work
  }
}

PartPipeline::~PartPipeline() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
  }
  changed.notify_all();
  for (std::thread &producer : producers) {
    producer.join();
  }
}

void PartPipeline::Produce() noexcept {
  for (;;) {
    size_t part = 0;
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [this] {
        // With ahead 8 and taken 0, parts 0 to 7 may start; Done(0) lets part 8 start.
        return stopping || next >= parts || next < taken + ahead;
      });
      if (stopping || next >= parts) {
        return;
      }
      part = next++;
    }
    try {
      produce(part);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex);
      if (!failure) {
        failure = std::current_exception();
      }
      stopping = true;
      changed.notify_all();
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      ready[part] = 1;
    }
    changed.notify_all();
  }
}

void PartPipeline::Await(size_t part) {
  // With no producers the part is made here, so each part is awaited just once.
  if (producers.empty()) {
    produce(part);
    return;
  }
  std::unique_lock<std::mutex> lock(mutex);
  changed.wait(lock, [&] { return ready[part] != 0 || failure; });
  // A part made before another one failed is still handed over.
  if (ready[part] == 0) {
    std::rethrow_exception(failure);
  }
}

void PartPipeline::Done(size_t part) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Parts must be done in ascending order, or the window would move back.
    taken = part + 1;
  }
  changed.notify_all();
}

} // namespace stringtree::detail
