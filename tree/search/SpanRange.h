// The pieces the tree's and the snapshot's iterators share: the check every
// read makes, the holder that operator-> returns, the walk backwards, and
// the range of a prefix, runs of strings in list order for a range-for.
#ifndef STRINGTREE_TREE_SEARCH_SPANRANGE_H
#define STRINGTREE_TREE_SEARCH_SPANRANGE_H

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stringtree::detail {

// Reading end() throws std::out_of_range naming owner (the iterator's
// class), in every build. Out of line and cold, so that a read pays one
// well-predicted branch.
[[noreturn, gnu::cold, gnu::noinline]] inline void
ThrowAtEnd(const char *owner) {
  throw std::out_of_range(std::string(owner) + ": end() has no string to read");
}
// The check of every read: atEnd when the iterator stands at end().
inline void CheckNotAtEnd(bool atEnd, const char *owner) {
  if (__builtin_expect(atEnd, 0)) {
    ThrowAtEnd(owner);
  }
}

// What an iterator's operator-> gives: it holds the entry the arrow points
// to, as *it is a value that holds its own text.
template <typename Entry> class ArrowProxy {
public:
  explicit ArrowProxy(Entry value) : entry(std::move(value)) {}
  const Entry *operator->() const { return &entry; }

private:
  Entry entry;
};

// The members of a bidirectional iterator over entries that follow from its
// own Text(), Count(), Value() and prefix steps (Derived: the iterator).
// *it is a Ref: an aggregate {text, count, value} made from Text(), Count()
// and Value() that converts to Entry, the value_type.
template <typename Derived, typename Entry, typename Ref> class EntryIterator {
public:
  using iterator_category = std::bidirectional_iterator_tag;
  using value_type = Entry;
  using difference_type = std::ptrdiff_t;
  using reference = Ref;
  using pointer = ArrowProxy<Ref>;

  Ref operator*() const {
    const Derived &it = Self();
    using Text = decltype(Ref::text);
    return Ref{Text(it.Text()), it.Count(), it.Value()};
  }
  pointer operator->() const { return pointer(**this); }
  Derived operator++(int) {
    Derived before = Self();
    ++static_cast<Derived &>(*this);
    return before;
  }
  Derived operator--(int) {
    Derived before = Self();
    --static_cast<Derived &>(*this);
    return before;
  }

private:
  const Derived &Self() const { return static_cast<const Derived &>(*this); }
};

// An Owner's strings walked backwards, answering as
// std::reverse_iterator<Iterator> does (made from an iterator, it reads the
// string before it; base() is the iterator after the one it reads) and as
// Iterator does (Text(), Count() and Value() read with no copy), but
// standing at the string it reads. std::reverse_iterator stands one after
// it, so every read and every comparison copies the iterator, path and all:
// a cost that grows with the depth of the string. Here a step is one step of
// Iterator (its StepBack and StepOn), whose end, the empty path, is also the
// place before the first string: rend().
template <typename Iterator, typename Owner>
class ReverseIterator : public EntryIterator<ReverseIterator<Iterator, Owner>,
                                             typename Iterator::value_type,
                                             typename Iterator::reference> {
  using Base = EntryIterator<ReverseIterator, typename Iterator::value_type,
                             typename Iterator::reference>;

public:
  using iterator_type = Iterator;
  ReverseIterator() = default;
  explicit ReverseIterator(Iterator after) : at(std::move(after)) {
    at.StepBack();
  }
  // A copy of the iterator, one step on: it may walk down a whole path.
  Iterator base() const {
    Iterator after = at;
    after.StepOn();
    return after;
  }
  std::string_view Text() const { return at.Text(); }
  int32_t Count() const { return at.Count(); }
  uint32_t Value() const { return at.Value(); }
  ReverseIterator &operator++() {
    at.StepBack();
    return *this;
  }
  ReverseIterator &operator--() {
    at.StepOn();
    return *this;
  }
  using Base::operator++;
  using Base::operator--;
  friend bool operator==(const ReverseIterator &a, const ReverseIterator &b) {
    return a.at == b.at;
  }
  friend bool operator!=(const ReverseIterator &a, const ReverseIterator &b) {
    return !(a == b);
  }

private:
  friend Owner;
  // rend(), from the owner's end(), with no step.
  static ReverseIterator Front(Iterator end) {
    ReverseIterator it;
    it.at = std::move(end);
    return it;
  }

  Iterator at; // at the string read; at Iterator's end before the first
};

// Runs [first, past) of an Owner's iterators, walked one after the other.
template <typename Iterator, typename Owner> class SpanRange {
public:
  using Entry = typename Iterator::value_type;
  using Ref = typename Iterator::reference;
  class iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = typename Iterator::pointer;
    using reference = Ref;
    Ref operator*() const { return *at; }
    pointer operator->() const { return at.operator->(); }
    std::string_view Text() const { return at.Text(); }
    int32_t Count() const { return at.Count(); }
    uint32_t Value() const { return at.Value(); }
    iterator &operator++() {
      ++at;
      if (at == range->Span(span).second) {
        ++span;
        at = span < range->count ? range->Span(span).first : Iterator();
      }
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const iterator &a, const iterator &b) {
      return a.span == b.span && a.at == b.at;
    }
    friend bool operator!=(const iterator &a, const iterator &b) {
      return !(a == b);
    }

  private:
    friend class SpanRange;
    const SpanRange *range = nullptr;
    size_t span = 0;
    Iterator at;
  };

  iterator begin() const {
    iterator it;
    it.range = this;
    if (count != 0) {
      it.at = first.first;
    }
    return it;
  }
  iterator end() const {
    iterator it;
    it.range = this;
    it.span = count;
    return it;
  }
  bool empty() const { return count == 0; }

private:
  friend Owner;
  using Run = std::pair<Iterator, Iterator>;
  // The first run is kept inside, so a range of one run (every range that
  // observes case) makes no heap request; the others go to `more`.
  void Add(Iterator from, Iterator to) {
    if (count++ == 0) {
      first = Run(std::move(from), std::move(to));
    } else {
      more.emplace_back(std::move(from), std::move(to));
    }
  }
  const Run &Span(size_t i) const { return i == 0 ? first : more[i - 1]; }

  Run first;
  std::vector<Run> more;
  size_t count = 0;
};

} // namespace stringtree::detail

#endif
