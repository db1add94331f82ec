// A vector whose first entries live inside it, so that the walks, searches
// and iterators over trees of ordinary depth make no heap request; past
// kInline entries it moves them to the heap, where they stay until Clear.
#ifndef STRINGTREE_TREE_SUPPORT_SMALLVECTOR_H
#define STRINGTREE_TREE_SUPPORT_SMALLVECTOR_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace stringtree::detail {

// T is a plain value: entries past size() are never read or made, so an
// empty vector costs nothing to make, and copies copy only the entries in
// use.
template <typename T, size_t kInline> class SmallVector {
  static_assert(std::is_trivially_copyable_v<T> &&
                    std::is_trivially_destructible_v<T>,
                "SmallVector holds plain values");

public:
  SmallVector() = default;
  SmallVector(const SmallVector &other) { *this = other; }
  SmallVector(SmallVector &&other) noexcept { *this = std::move(other); }
  // On std::bad_alloc (a spilled copy), the target is left as it was.
  // A copy of entries that fit inside is made inside, even from a vector
  // that spilled once: a copy of a walked iterator makes no heap request.
  SmallVector &operator=(const SmallVector &other) {
    if (this != &other) {
      if (other.count > kInline) {
        std::vector<T> copy(other.heap);
        heap.swap(copy);
        spilled = true;
      } else {
        heap.clear();
        if (other.count != 0) {
          std::memcpy(storage, other.data(), other.count * sizeof(T));
        }
        spilled = false;
      }
      count = other.count;
    }
    return *this;
  }
  SmallVector &operator=(SmallVector &&other) noexcept {
    if (this != &other) {
      if (other.spilled) {
        heap = std::move(other.heap);
      } else {
        heap.clear();
        CopyInline(other);
      }
      count = other.count;
      spilled = other.spilled;
      other.Clear();
    }
    return *this;
  }

  bool empty() const { return count == 0; }
  size_t size() const { return count; }
  T *data() { return spilled ? heap.data() : Inlined(); }
  const T *data() const { return spilled ? heap.data() : Inlined(); }
  T &operator[](size_t i) { return data()[i]; }
  const T &operator[](size_t i) const { return data()[i]; }
  T &back() { return data()[count - 1]; }
  const T &back() const { return data()[count - 1]; }

  void push_back(const T &value) {
    if (!spilled && count < kInline) {
      new (storage + count++ * sizeof(T)) T(value);
      return;
    }
    if (!spilled) {
      heap.assign(Inlined(), Inlined() + kInline);
      spilled = true;
    }
    heap.push_back(value);
    ++count;
  }
  void Append(const T *items, size_t n) {
    if (!spilled && count + n <= kInline) {
      if (n != 0) {
        std::memcpy(storage + count * sizeof(T), items, n * sizeof(T));
      }
      count += n;
      return;
    }
    for (size_t i = 0; i < n; ++i) {
      push_back(items[i]);
    }
  }
  void pop_back() {
    --count;
    if (spilled) {
      heap.pop_back();
    }
  }
  // Keeps the first n entries (n <= size()).
  void Truncate(size_t n) {
    count = n;
    if (spilled) {
      heap.resize(n);
    }
  }
  void Erase(size_t i) {
    T *items = data();
    for (size_t j = i; j + 1 < count; ++j) {
      items[j] = items[j + 1];
    }
    pop_back();
  }
  void Clear() {
    count = 0;
    heap.clear();
    spilled = false;
  }

private:
  T *Inlined() { return std::launder(reinterpret_cast<T *>(storage)); }
  const T *Inlined() const {
    return std::launder(reinterpret_cast<const T *>(storage));
  }
  void CopyInline(const SmallVector &other) {
    if (other.count != 0) {
      std::memcpy(storage, other.storage, other.count * sizeof(T));
    }
  }

  // The first count entries are in use while not spilled; the rest are
  // never made.
  alignas(T) unsigned char storage[kInline * sizeof(T)];
  std::vector<T> heap; // every entry once spilled
  size_t count = 0;
  bool spilled = false;
};

// A walk's stack of T: a SmallVector when T is a plain value, else (a node
// handle that owns its parts, as a merged view's does) a std::vector.
template <typename T, size_t kInline>
using StackOf = std::conditional_t<std::is_trivially_copyable_v<T> &&
                                       std::is_trivially_destructible_v<T>,
                                   SmallVector<T, kInline>, std::vector<T>>;

} // namespace stringtree::detail

#endif
