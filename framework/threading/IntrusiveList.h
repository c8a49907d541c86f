#pragma once
// Helpers for singly linked lists threaded through a `next` member of the nodes themselves.

namespace tessary {

// Reverses the chain starting at `first` in place and returns its new first node.
template <class N>
[[nodiscard]] N* ReverseLinks(N* first) noexcept {
    N* reversed = nullptr;
    while (first) {
        N* next = first->next;
        first->next = reversed;
        reversed = first;
        first = next;
    }
    return reversed;
}

}  // namespace tessary
