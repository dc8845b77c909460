#pragma once

namespace Platform {

// Writes into out, most recent first, at most capacity return addresses of the
// calling thread's chain of calls, and returns how many it wrote. The first
// address is where the caller of the function that called callerReturnAddresses
// resumes, after skipFrames further frames are left out:
//
//   f() { g(); }  g() { callerReturnAddresses(out, n, 0); }   // out[0] is in f
//
// Not for the audio thread: the first call may load the unwinder.
int callerReturnAddresses(void** out, int capacity, int skipFrames) noexcept;

} // namespace Platform
