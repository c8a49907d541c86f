#pragma once
// Background work that must not slow the frames: the thread that calls this runs at the lowest
// priority of the normal scheduling class (nice 19), so on a busy or single core the main
// thread's frame runs first while the work still progresses.

namespace engine {

// Lowers the calling thread's priority; false when the system refused.
bool LowerCurrentThreadPriority() noexcept;

}  // namespace engine
