/*
 * Hands out message numbers from one mutex-guarded map that lives as long as the process and grows
 * by one entry per new name.
 */
#include "platform/RegisteredMessages.h"

#include <map>
#include <mutex>

namespace Platform {

namespace {

constexpr std::uint32_t kFirstRegisteredMessage = 0xC000;
constexpr std::uint32_t kLastRegisteredMessage = 0xFFFF;

} // namespace

std::uint32_t registerMessage(const std::string& name) {
    if (name.empty())
        return 0;
    static std::mutex mutex;
    static std::map<std::string, std::uint32_t> numbers;
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = numbers.find(name);
    if (found != numbers.end())
        return found->second;
    // Entries are never erased, so the size gives the next free number: with two names stored,
    // 0xC002.
    const std::uint32_t next = kFirstRegisteredMessage + static_cast<std::uint32_t>(numbers.size());
    // Reached after 16384 names; those already stored still get their numbers above.
    if (next > kLastRegisteredMessage)
        return 0;
    numbers.emplace(name, next);
    return next;
}

} // namespace Platform
