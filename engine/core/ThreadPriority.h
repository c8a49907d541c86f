#pragma once
// Threads for background work. LowerCurrentThreadPriority: the calling thread runs at the lowest
// priority of the normal scheduling class (nice 19), so on a busy or single core the main
// thread's frame runs first while the work still progresses. UsableCores: how many cores this
// process may run on, to size thread pools by.

namespace engine {

// Lowers the calling thread's priority; false when the system refused.
bool LowerCurrentThreadPriority() noexcept;

// The cores the process may run on (its CPU affinity, e.g. under taskset or a container's
// limit), at least 1; more threads than this only take turns.
[[nodiscard]] int UsableCores() noexcept;

}  // namespace engine
