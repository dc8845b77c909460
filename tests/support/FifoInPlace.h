#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

// A FIFO where the code under test expects a file (its folder made as
// needed, the FIFO left for the test's folder to remove), and a way to run
// that code so that a wait on the FIFO fails the test instead of hanging it.
// Opened the ordinary way, a FIFO waits for a writer (or reader) that never
// comes; code that opens it without waiting returns at once, and then nobody
// waits here either.
class FifoInPlace {
public:
    explicit FifoInPlace(std::filesystem::path path)
        : m_path(std::move(path)) {
        std::error_code ignored;
        std::filesystem::create_directories(m_path.parent_path(), ignored);
        EXPECT_EQ(::mkfifo(m_path.c_str(), 0600), 0) << m_path << ": " << std::strerror(errno);
    }

    const std::filesystem::path& path() const { return m_path; }

    // Runs the call on this thread and answers whether it came back on its
    // own. Should it still be inside after `bound` (waiting on the FIFO), a
    // watch thread plays the FIFO's other end until it comes back, so that
    // the test goes on to fail.
    template <typename Call>
    bool returnsWithoutWaiting(Call&& call, std::chrono::seconds bound = kBound) const {
        return returnWithoutWaiting({this}, std::forward<Call>(call), bound);
    }

    // The same for a call that may wait on any of several FIFOs.
    template <typename Call>
    static bool returnWithoutWaiting(std::vector<const FifoInPlace*> fifos, Call&& call,
                                     std::chrono::seconds bound = kBound) {
        Watch watch(std::move(fifos), bound);
        try {
            call();
        } catch (...) {
            watch.finish();
            throw;
        }
        return !watch.finish();
    }

private:
    // Far longer than any call that does not wait takes on a slow machine.
    static constexpr std::chrono::seconds kBound{60};

    class Watch {
    public:
        Watch(std::vector<const FifoInPlace*> fifos, std::chrono::seconds bound)
            : m_fifos(std::move(fifos))
            , m_thread([this, bound] { run(bound); }) {}
        ~Watch() { finish(); }
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

        // Ends the watch; true when it had to end a wait.
        bool finish() {
            {
                std::lock_guard lock(m_mutex);
                m_done = true;
            }
            m_returned.notify_all();
            if (m_thread.joinable())
                m_thread.join();
            return m_rescued;
        }

    private:
        void run(std::chrono::seconds bound) {
            std::unique_lock lock(m_mutex);
            if (m_returned.wait_for(lock, bound, [this] { return m_done; }))
                return;
            m_rescued = true;
            // A write after the watch let go of a FIFO fails rather than
            // ending the test program.
            std::signal(SIGPIPE, SIG_IGN);
            while (!m_done) {
                lock.unlock();
                for (const FifoInPlace* fifo : m_fifos)
                    fifo->playOtherEnd();
                lock.lock();
                m_returned.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_done; });
            }
        }

        const std::vector<const FifoInPlace*> m_fifos;
        std::mutex m_mutex;
        std::condition_variable m_returned;
        bool m_done = false;
        bool m_rescued = false;
        std::thread m_thread;
    };

    // Opening both ends wakes an open(2) that waits for either; what was
    // written is drained; closing ends a waiting read with end-of-file.
    void playOtherEnd() const {
        const int fd = ::open(m_path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        char buffer[4096];
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
        ::close(fd);
    }

    std::filesystem::path m_path;
};
