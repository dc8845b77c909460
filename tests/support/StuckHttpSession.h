#pragma once

#include "platform/HttpSession.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace TestSupport {

// Stands for a name lookup that never answers: every exchange of its
// sessions waits, deaf to the cancel question as the system resolver is,
// until the test releases it. It counts the sessions made and those gone, to
// show when a request let go of what it held.
class StuckLookup : public std::enable_shared_from_this<StuckLookup> {
public:
    // A session maker for Network::Http.
    auto sessionMaker() {
        return [self = shared_from_this()](const std::string&) -> std::unique_ptr<Platform::HttpSession> {
            return std::make_unique<Session>(self);
        };
    }

    // True once count exchanges are waiting (or have waited).
    bool waitForExchanges(int count, std::chrono::seconds bound = std::chrono::seconds(30)) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, bound, [&] { return m_entered >= count; });
    }

    void release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

    bool released() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_released;
    }

    // True once every session made so far is gone.
    bool waitForSessionsGone(std::chrono::seconds bound = std::chrono::seconds(30)) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, bound, [&] { return m_made == m_gone; });
    }

    int sessionsMade() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_made;
    }

    // Releases the lookup after bound unless disarmed first, and at the
    // latest when it goes: code that wrongly waits for the lookup then fails
    // its test rather than hanging it, and no exchange outlives the test.
    class Deadline {
    public:
        Deadline(std::shared_ptr<StuckLookup> lookup, std::chrono::seconds bound)
            : m_thread([this, lookup = std::move(lookup), bound] {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_disarmedChanged.wait_for(lock, bound, [this] { return m_disarmed; });
                lookup->release();
            }) {}
        ~Deadline() {
            disarm();
            m_thread.join();
        }
        Deadline(const Deadline&) = delete;
        Deadline& operator=(const Deadline&) = delete;

        void disarm() {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_disarmed = true;
            m_disarmedChanged.notify_all();
        }

    private:
        std::mutex m_mutex;
        std::condition_variable m_disarmedChanged;
        bool m_disarmed = false;
        std::thread m_thread;
    };

private:
    class Session final : public Platform::HttpSession {
    public:
        explicit Session(std::shared_ptr<StuckLookup> lookup)
            : m_lookup(std::move(lookup)) {
            std::lock_guard<std::mutex> lock(m_lookup->m_mutex);
            ++m_lookup->m_made;
        }
        ~Session() override {
            std::lock_guard<std::mutex> lock(m_lookup->m_mutex);
            ++m_lookup->m_gone;
            m_lookup->m_changed.notify_all();
        }

        Response post(const Request&, const CancelQuery&) override {
            std::unique_lock<std::mutex> lock(m_lookup->m_mutex);
            ++m_lookup->m_entered;
            m_lookup->m_changed.notify_all();
            m_lookup->m_changed.wait(lock, [&] { return m_lookup->m_released; });
            Response response;
            response.outcome = Outcome::ExchangeFailed;
            response.detail = "the name lookup failed";
            return response;
        }

    private:
        std::shared_ptr<StuckLookup> m_lookup;
    };

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_made = 0;
    int m_gone = 0;
    int m_entered = 0;
    bool m_released = false;
};

} // namespace TestSupport
