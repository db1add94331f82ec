// A stack whose first entries live inside it, so that walks over trees of
// ordinary depth make no heap request; deeper ones spill to the heap.
#ifndef STRINGTREE_TREE_DETAIL_SMALLSTACK_H
#define STRINGTREE_TREE_DETAIL_SMALLSTACK_H

#include <cstddef>
#include <vector>

namespace stringtree::detail {

template <typename T, size_t kInline = 32> class SmallStack {
public:
  bool empty() const { return count == 0; }
  size_t size() const { return count; }

  void push_back(const T &value) {
    if (count < kInline) {
      inlined[count] = value;
    } else {
      spilled.push_back(value);
    }
    ++count;
  }
  void pop_back() {
    --count;
    if (count >= kInline) {
      spilled.pop_back();
    }
  }
  T &back() { return (*this)[count - 1]; }
  T &operator[](size_t i) {
    return i < kInline ? inlined[i] : spilled[i - kInline];
  }
  const T &operator[](size_t i) const {
    return i < kInline ? inlined[i] : spilled[i - kInline];
  }

private:
  T inlined[kInline] = {};
  std::vector<T> spilled;
  size_t count = 0;
};

} // namespace stringtree::detail

#endif
