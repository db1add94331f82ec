// Runs a test's body on a thread of its own with a small stack, so that
// anything using stack space that grows with a tree's depth overflows it.
#ifndef STRINGTREE_TESTS_SMALLSTACK_H
#define STRINGTREE_TESTS_SMALLSTACK_H

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <pthread.h>

inline constexpr size_t kSmallStackBytes = 128 * 1024;

inline void RunOnSmallStack(const std::function<void()> &body) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, kSmallStackBytes), 0);
  pthread_t thread;
  auto run = [](void *argument) -> void * {
    (*static_cast<const std::function<void()> *>(argument))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run,
                           const_cast<std::function<void()> *>(&body)),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

#endif
