#pragma once

#include <atomic>
#include <thread>

// Marks the calling thread as the instance's processing thread for a scope,
// and when the scope ends (also by an exception) puts back the mark that was
// there: a call that marks itself may come from inside a block that already
// did (a host parameter set in context 0), and the block's mark must outlive
// it. An inactive mark touches nothing.
//
// Threads: the mark is an atomic that any thread may read; a scope belongs to
// the thread that made it.
class ProcessingThreadMark {
public:
    explicit ProcessingThreadMark(std::atomic<std::thread::id>& mark, bool active = true) noexcept
        : m_mark(active ? &mark : nullptr) {
        if (m_mark)
            m_previous = m_mark->exchange(std::this_thread::get_id());
    }
    ~ProcessingThreadMark() {
        if (m_mark)
            m_mark->store(m_previous);
    }
    ProcessingThreadMark(const ProcessingThreadMark&) = delete;
    ProcessingThreadMark& operator=(const ProcessingThreadMark&) = delete;

private:
    std::atomic<std::thread::id>* m_mark;
    std::thread::id m_previous;
};
