#pragma once
// Callbacks queued from any thread for one consuming thread, lock-free. Every thread appends to
// one shared list with a compare-and-swap; the pump takes the whole list with one atomic exchange,
// so an empty pump costs one atomic read. Nodes come from per-producer pools and go back in
// batches: after warm-up, queueing allocates nothing.
//
// Order: callbacks run in the order of their appends to the shared list, which agrees with
// happens-before: a callback queued before another (on the same thread, or on threads that
// synchronised in between) runs before it.
//
// Every thread that queues must have stopped doing so before the queue is destroyed.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace tessary {

class MainThreadQueue {
  public:
    MainThreadQueue();
    // Destroys the callbacks that never ran, without running them.
    ~MainThreadQueue();
    MainThreadQueue(const MainThreadQueue&) = delete;
    MainThreadQueue& operator=(const MainThreadQueue&) = delete;

    // Any thread: queues `callback` (any callable taking no arguments, move-only ones included)
    // for the next pump. Small callables are stored in the node itself.
    template <class F>
    void Enqueue(F&& callback) {
        using D = std::decay_t<F>;
        Node* node = AcquireNode();
        try {
            if constexpr (FitsInline<D>) {
                ::new (static_cast<void*>(node->storage)) D(std::forward<F>(callback));
                node->ops = &InlineOps<D>::table;
            } else {
                D* held = new D(std::forward<F>(callback));
                ::new (static_cast<void*>(node->storage)) D*(held);
                node->ops = &HeapOps<D>::table;
            }
        } catch (...) {
            ReleaseUnused(node);
            throw;
        }
        Publish(node);
    }

    // The consuming thread: runs every callback queued before the call (one queued while the
    // batch runs waits for the next pump) and returns how many ran. A callback that throws ends
    // the batch: the callbacks behind it are destroyed without running and the exception
    // reaches the caller.
    std::size_t Pump() {
        if (head_.load(std::memory_order_relaxed) == nullptr) return 0;
        return PumpReady();
    }

    // True when nothing is waiting; one atomic read.
    [[nodiscard]] bool Empty() const noexcept {
        return head_.load(std::memory_order_acquire) == nullptr;
    }

    // Destroys every waiting callback without running it, also those queued meanwhile.
    void DiscardAll() noexcept;

  private:
    struct Ops {
        void (*run)(void* storage);
        void (*destroy)(void* storage) noexcept;
    };
    struct Producer;

    static constexpr std::size_t StorageSize = 40;
    static constexpr std::size_t StorageAlign = alignof(void*);

    // One cache line: nodes of different producers never share one.
    struct alignas(64) Node {
        Node* next;
        Producer* owner;
        const Ops* ops;
        alignas(StorageAlign) unsigned char storage[StorageSize];
    };
    static_assert(sizeof(Node) == 64);

    template <class D>
    static constexpr bool FitsInline = sizeof(D) <= StorageSize && alignof(D) <= StorageAlign;

    template <class D>
    struct InlineOps {
        static void Run(void* s) { (*static_cast<D*>(s))(); }
        static void Destroy(void* s) noexcept { static_cast<D*>(s)->~D(); }
        static constexpr Ops table{&Run, &Destroy};
    };
    template <class D>
    struct HeapOps {
        static void Run(void* s) { (**static_cast<D**>(s))(); }
        static void Destroy(void* s) noexcept { delete *static_cast<D**>(s); }
        static constexpr Ops table{&Run, &Destroy};
    };

    struct ThreadBinding;

    // The calling thread's producer in this queue, bound on its first use.
    Producer& Bind();
    static Node* Grow(Producer& producer);
    Node* AcquireNode();
    void ReleaseUnused(Node* node) noexcept;
    void Publish(Node* node) noexcept;
    // Takes everything ready, in running order; null when nothing is.
    Node* TakeBatch() noexcept;
    std::size_t PumpReady();
    static void Recycle(Node* first, Node* last) noexcept;
    static void DestroyAndRecycle(Node* batch) noexcept;

    // Read by every producer; rarely written.
    const std::uint64_t id_;
    // Every producer this queue ever had; only ever grows while the queue lives.
    std::atomic<Producer*> producers_{nullptr};
    // Every waiting callback, the one queued last first.
    alignas(64) std::atomic<Node*> head_{nullptr};

    static thread_local ThreadBinding binding_;
};

}  // namespace tessary
