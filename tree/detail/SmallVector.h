// A vector whose first entries live inside it, so that the walks, searches
// and iterators over trees of ordinary depth make no heap request; past
// kInline entries it moves them to the heap, where they stay until Clear.
#ifndef STRINGTREE_TREE_DETAIL_SMALLVECTOR_H
#define STRINGTREE_TREE_DETAIL_SMALLVECTOR_H

#include <cstddef>
#include <vector>

namespace stringtree::detail {

template <typename T, size_t kInline> class SmallVector {
public:
  bool empty() const { return count == 0; }
  size_t size() const { return count; }
  T *data() { return spilled ? heap.data() : inlined; }
  const T *data() const { return spilled ? heap.data() : inlined; }
  T &operator[](size_t i) { return data()[i]; }
  const T &operator[](size_t i) const { return data()[i]; }
  T &back() { return data()[count - 1]; }
  const T &back() const { return data()[count - 1]; }

  void push_back(const T &value) {
    if (!spilled && count == kInline) {
      heap.assign(inlined, inlined + kInline);
      spilled = true;
    }
    if (spilled) {
      heap.push_back(value);
    } else {
      inlined[count] = value;
    }
    ++count;
  }
  void Append(const T *items, size_t n) {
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
  T inlined[kInline] = {};
  std::vector<T> heap; // every entry once spilled
  size_t count = 0;
  bool spilled = false;
};

} // namespace stringtree::detail

#endif
