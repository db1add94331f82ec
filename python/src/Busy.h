// Who uses a tree or a snapshot with the GIL released, so that no other
// thread changes (or closes) it meanwhile. The state is read and written
// only with the GIL held, so it needs no atomics: a call that finds the
// object in use waits, the GIL released, until the user is done.
#ifndef STRINGTREE_PYTHON_BUSY_H
#define STRINGTREE_PYTHON_BUSY_H

#include <pybind11/pybind11.h>

#include <chrono>
#include <optional>
#include <thread>

namespace stringtree::python {

class Busy {
public:
  // Waits until no thread writes: reading is safe then.
  void WaitReadable() {
    while (writer) {
      Pause();
    }
  }
  // Waits until no thread reads or writes: changing is safe then.
  void WaitWritable() {
    while (writer || readers != 0) {
      Pause();
    }
  }

  // Reads (Write: changes) the object with the GIL released for its
  // lifetime, after waiting for its turn.
  class Read {
  public:
    explicit Read(Busy &busy) : Read(busy, busy) {}
    // Reads two objects at once (a comparison), the GIL released once.
    Read(Busy &busy, Busy &also) : state(busy), second(also) {
      while (state.writer || second.writer) {
        Pause();
      }
      ++state.readers;
      ++second.readers;
      released.emplace();
    }
    ~Read() {
      released.reset();
      --state.readers;
      --second.readers;
    }
    Read(const Read &) = delete;
    Read &operator=(const Read &) = delete;

  private:
    Busy &state;
    Busy &second; // state again when one object is read
    std::optional<pybind11::gil_scoped_release> released;
  };
  class Write {
  public:
    explicit Write(Busy &busy) : state(busy) {
      state.WaitWritable();
      state.writer = true;
      released.emplace();
    }
    ~Write() {
      released.reset();
      state.writer = false;
    }
    Write(const Write &) = delete;
    Write &operator=(const Write &) = delete;

  private:
    Busy &state;
    std::optional<pybind11::gil_scoped_release> released;
  };

private:
  static void Pause() {
    pybind11::gil_scoped_release released;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  int readers = 0;
  bool writer = false;
};

} // namespace stringtree::python

#endif
