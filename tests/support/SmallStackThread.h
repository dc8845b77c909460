#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>

#include <pthread.h>

namespace TestSupport {

// The stack of the smallest host thread that the library serves.
constexpr std::size_t kSmallStack = 64 * 1024;

// Runs body on a thread whose whole stack is kSmallStack, as a host may
// call, and waits for it.
inline void runOnSmallStack(const std::function<void()>& body) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, kSmallStack), 0);
    pthread_t thread;
    const int started = pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
            (*static_cast<const std::function<void()>*>(argument))();
            return nullptr;
        },
        const_cast<std::function<void()>*>(&body));
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(started, 0);
    pthread_join(thread, nullptr);
}

} // namespace TestSupport
