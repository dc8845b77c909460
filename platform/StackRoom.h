#pragma once

#include <cstddef>
#include <functional>

namespace Platform {

// Bytes of stack left to the calling thread below where it is now; 0 when
// the system does not say.
std::size_t stackRoomLeft() noexcept;

// Runs work where at least room bytes of stack are free: on the calling
// thread when it has that much left, otherwise on a thread started for it
// with twice the room (all signals blocked there), while the caller waits.
// For calls into libraries whose own frames are large, from a host's
// thread, whose stack may be small (64 KiB, say). What work throws reaches
// the caller. False, with work not run, when the calling thread has too
// little room and no thread could be started. Work inside work that was
// given as much room or more runs where it is: the outer work may hold
// locks that the inner needs.
//
// Threads: any. Work must not need to run on the calling thread itself
// (its thread-local state, its run loop).
bool runWithStackRoom(std::size_t room, const std::function<void()>& work);

} // namespace Platform
