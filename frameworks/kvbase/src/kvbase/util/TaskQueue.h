#pragma once

#include "kvbase/util/noncopyable.h"

#include <functional>
#include <memory>
#include <mutex>

namespace Util {

// A plug-in instance's share of a thread pool. The pool is made on the first
// submit() and torn down with the queue: tasks that have not started by then
// are dropped without running, and the destructor waits for the ones that
// are running.
//
// Threads: submit() from any thread until the queue's destruction begins.
// Tasks run on the pool's threads, several at once, in no promised order; a
// task must not destroy its own queue. The destructor runs on the owner's
// thread, which must not hold anything a running task waits for.
class TaskQueue : noncopyable {
public:
    // threads is the size of the pool; 0 gives one thread per usable
    // processor. The flag is kept for callers written against the system
    // pool's environment options; it changes nothing here.
    explicit TaskQueue(bool flag, unsigned int threads = 0);
    virtual ~TaskQueue();

    void submit(std::function<void()> task);

private:
    struct Environment;
    struct EnvironmentHolder {
        std::mutex mutex;
        std::unique_ptr<Environment> environment;
    };

    bool m_flag;
    unsigned int m_threads;
    std::unique_ptr<EnvironmentHolder> m_environment;
};

} // namespace Util
