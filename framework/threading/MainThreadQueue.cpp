#include "framework/threading/MainThreadQueue.h"

#include <algorithm>
#include <vector>

#include "framework/threading/IntrusiveList.h"

namespace tessary {

// One producing thread's node pool in one queue. The fields each party writes sit on their own
// cache lines: the owner's pool, and the nodes the pump hands back.
struct alignas(64) MainThreadQueue::Producer {
    // Link in the queue's list of all producers; fixed once published.
    Producer* nextInQueue = nullptr;

    // Owning thread only.
    alignas(64) Node* freeList = nullptr;
    std::size_t slabSize = 32;
    std::vector<std::unique_ptr<Node[]>> slabs;

    // Nodes the pump has finished with, pushed in runs, taken whole by the owner.
    alignas(64) std::atomic<Node*> returned{nullptr};
    // No thread owns it; it may be claimed.
    std::atomic<bool> free{false};
    // The queue's share and the owning thread's.
    std::atomic<int> refs{2};
};

// The producer the calling thread last used, and which queue it belongs to. Queue ids are never
// reused, so a binding to a destroyed queue is never followed.
struct MainThreadQueue::ThreadBinding {
    std::uint64_t queueId = 0;
    Producer* producer = nullptr;

    ThreadBinding() = default;
    ThreadBinding(const ThreadBinding&) = delete;
    ThreadBinding& operator=(const ThreadBinding&) = delete;
    ~ThreadBinding() { Release(); }

    void Release() noexcept {
        if (!producer) return;
        producer->free.store(true, std::memory_order_release);
        if (producer->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete producer;
        producer = nullptr;
        queueId = 0;
    }
};

thread_local MainThreadQueue::ThreadBinding MainThreadQueue::binding_;

namespace {
std::atomic<std::uint64_t> gNextQueueId{1};
constexpr std::size_t MaxSlabSize = 1024;
constexpr unsigned MaxPauses = 64;

inline void CpuRelax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}
}  // namespace

MainThreadQueue::MainThreadQueue() : id_(gNextQueueId.fetch_add(1, std::memory_order_relaxed)) {}

MainThreadQueue::~MainThreadQueue() {
    DiscardAll();
    Producer* p = producers_.load(std::memory_order_acquire);
    while (p) {
        Producer* next = p->nextInQueue;
        if (p->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete p;
        p = next;
    }
}

MainThreadQueue::Producer& MainThreadQueue::Bind() {
    ThreadBinding& binding = binding_;
    if (binding.queueId == id_) return *binding.producer;
    binding.Release();
    // A producer left by a thread that ended is taken over with its pool; nodes of it still
    // waiting in the queue come back to it as usual.
    for (Producer* p = producers_.load(std::memory_order_acquire); p; p = p->nextInQueue) {
        if (!p->free.load(std::memory_order_relaxed)) continue;
        bool expected = true;
        if (p->free.compare_exchange_strong(expected, false, std::memory_order_acq_rel,
                                            std::memory_order_relaxed)) {
            p->refs.fetch_add(1, std::memory_order_relaxed);
            binding.queueId = id_;
            binding.producer = p;
            return *p;
        }
    }
    auto* made = new Producer();
    Producer* top = producers_.load(std::memory_order_relaxed);
    do {
        made->nextInQueue = top;
    } while (!producers_.compare_exchange_weak(top, made, std::memory_order_release,
                                               std::memory_order_relaxed));
    binding.queueId = id_;
    binding.producer = made;
    return *made;
}

MainThreadQueue::Node* MainThreadQueue::Grow(Producer& producer) {
    const std::size_t count = producer.slabSize;
    auto slab = std::make_unique<Node[]>(count);
    for (std::size_t i = 0; i < count; ++i) {
        slab[i].owner = &producer;
        slab[i].next = i + 1 < count ? &slab[i + 1] : nullptr;
    }
    Node* first = slab.get();
    producer.slabs.push_back(std::move(slab));
    producer.slabSize = std::min(count * 2, MaxSlabSize);
    return first;
}

MainThreadQueue::Node* MainThreadQueue::AcquireNode() {
    Producer& p = Bind();
    Node* node = p.freeList;
    if (!node) {
        node = p.returned.exchange(nullptr, std::memory_order_acquire);
        if (!node) node = Grow(p);
    }
    p.freeList = node->next;
    return node;
}

void MainThreadQueue::ReleaseUnused(Node* node) noexcept {
    Producer& p = *node->owner;
    node->next = p.freeList;
    p.freeList = node;
}

void MainThreadQueue::Publish(Node* node) noexcept {
    Node* top = head_.load(std::memory_order_relaxed);
    node->next = top;
    // Under contention a failed swap waits a little longer each time before it tries again, so
    // that the threads do not keep taking the list's cache line from each other.
    unsigned pauses = 1;
    while (!head_.compare_exchange_weak(top, node, std::memory_order_release,
                                        std::memory_order_relaxed)) {
        for (unsigned i = 0; i < pauses; ++i) CpuRelax();
        pauses = pauses < MaxPauses ? pauses * 2 : MaxPauses;
        node->next = top;
    }
}

MainThreadQueue::Node* MainThreadQueue::TakeBatch() noexcept {
    // The list holds the newest callback first: reversed, it is in queueing order.
    return ReverseLinks(head_.exchange(nullptr, std::memory_order_acquire));
}

void MainThreadQueue::Recycle(Node* first, Node* last) noexcept {
    Producer& owner = *first->owner;
    Node* top = owner.returned.load(std::memory_order_relaxed);
    do {
        last->next = top;
    } while (!owner.returned.compare_exchange_weak(top, first, std::memory_order_release,
                                                   std::memory_order_relaxed));
}

namespace {
// Collects finished nodes into runs per owner, each handed back with one compare-and-swap. Nodes
// of several producers arrive interleaved, so a few runs stay open at once.
template <class NodeT, class RecycleFn>
class RunCollector {
  public:
    explicit RunCollector(RecycleFn recycle) : recycle_(recycle) {}
    void Add(NodeT* node) noexcept {
        node->next = nullptr;
        for (std::size_t i = 0; i < open_; ++i) {
            Run& run = runs_[i];
            if (run.first->owner != node->owner) continue;
            run.last->next = node;
            run.last = node;
            return;
        }
        if (open_ == Slots) {
            recycle_(runs_[0].first, runs_[0].last);
            std::move(runs_ + 1, runs_ + Slots, runs_);
            --open_;
        }
        runs_[open_++] = Run{node, node};
    }
    void Flush() noexcept {
        for (std::size_t i = 0; i < open_; ++i) recycle_(runs_[i].first, runs_[i].last);
        open_ = 0;
    }

  private:
    struct Run {
        NodeT* first;
        NodeT* last;
    };
    static constexpr std::size_t Slots = 8;
    RecycleFn recycle_;
    Run runs_[Slots]{};
    std::size_t open_ = 0;
};
}  // namespace

void MainThreadQueue::DestroyAndRecycle(Node* batch) noexcept {
    RunCollector<Node, void (*)(Node*, Node*) noexcept> runs(&Recycle);
    while (batch) {
        Node* next = batch->next;
        batch->ops->destroy(batch->storage);
        runs.Add(batch);
        batch = next;
    }
    runs.Flush();
}

std::size_t MainThreadQueue::PumpReady() {
    Node* node = TakeBatch();
    RunCollector<Node, void (*)(Node*, Node*) noexcept> runs(&Recycle);
    std::size_t count = 0;
    Node* next = nullptr;
    try {
        while (node) {
            next = node->next;
            node->ops->run(node->storage);
            node->ops->destroy(node->storage);
            runs.Add(node);
            ++count;
            node = next;
        }
    } catch (...) {
        node->ops->destroy(node->storage);
        runs.Add(node);
        runs.Flush();
        DestroyAndRecycle(next);
        throw;
    }
    runs.Flush();
    return count;
}

void MainThreadQueue::DiscardAll() noexcept {
    while (Node* batch = TakeBatch()) DestroyAndRecycle(batch);
}

}  // namespace tessary
