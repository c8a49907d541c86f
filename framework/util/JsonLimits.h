#pragma once
// Limits every JSON reader of the system applies to the texts it accepts.

namespace tessary {

// Deepest nesting of objects and arrays a parsed text may have; deeper texts are rejected, so
// that nothing that walks a parsed document (copying, writing, reading fields) can exhaust the
// stack.
inline constexpr int JsonMaxDepth = 128;

}  // namespace tessary
