#include "framework/threading/MainThreadQueue.h"

#include <algorithm>
#include <vector>

namespace tessary {

// One producing thread's list in one queue. The fields each party writes sit on their own cache
// lines: the pushed list, the owner's pool, and the nodes the pump hands back.
struct alignas(64) MainThreadQueue::Producer {
    // Pushed by the owning thread, taken whole by the pump.
    std::atomic<Node*> head{nullptr};
    // Link in the queue's ready list; written by the owner before it registers, read by the pump
    // before it takes `head`.
    Producer* readyNext = nullptr;
    // Link in the queue's list of all producers; fixed once published.
    Producer* nextInQueue = nullptr;

    // Owning thread only.
    alignas(64) Node* freeList = nullptr;
    std::size_t slabSize = 32;
    std::vector<std::unique_ptr<Node[]>> slabs;

    // Nodes the pump has finished with, pushed in runs, taken whole by the owner.
    alignas(64) std::atomic<Node*> returned{nullptr};
    // No thread owns it; it may be claimed once its list is empty.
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
    // Only a producer with nothing waiting is taken over: a fresh registration then places this
    // thread's callbacks behind everything it queued before.
    for (Producer* p = producers_.load(std::memory_order_acquire); p; p = p->nextInQueue) {
        if (!p->free.load(std::memory_order_relaxed)) continue;
        if (p->head.load(std::memory_order_acquire) != nullptr) continue;
        bool expected = true;
        if (p->free.compare_exchange_strong(expected, false, std::memory_order_acq_rel,
                                            std::memory_order_relaxed)) {
            // Someone may have used and left it between the two checks; now that it is ours,
            // its list can only shrink.
            if (p->head.load(std::memory_order_acquire) != nullptr) {
                p->free.store(true, std::memory_order_release);
                continue;
            }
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
    Producer& p = *node->owner;
    Node* top = p.head.load(std::memory_order_relaxed);
    do {
        node->next = top;
    } while (!p.head.compare_exchange_weak(top, node, std::memory_order_acq_rel,
                                           std::memory_order_relaxed));
    if (top) return;
    // The list was empty: the pump has taken it, or it was never registered. Register it.
    Producer* ready = ready_.load(std::memory_order_relaxed);
    do {
        p.readyNext = ready;
    } while (!ready_.compare_exchange_weak(ready, &p, std::memory_order_release,
                                           std::memory_order_relaxed));
}

MainThreadQueue::Node* MainThreadQueue::TakeBatch() noexcept {
    Producer* chain = ready_.exchange(nullptr, std::memory_order_acquire);
    if (!chain) return nullptr;
    // The ready list holds the newest registration first: reverse it into registration order.
    // Every link is read before any list is taken, because a producer whose list has been taken
    // may register again and rewrite its link.
    Producer* ordered = nullptr;
    while (chain) {
        Producer* next = chain->readyNext;
        chain->readyNext = ordered;
        ordered = chain;
        chain = next;
    }
    Node* first = nullptr;
    Node* last = nullptr;
    while (ordered) {
        Producer* p = ordered;
        ordered = p->readyNext;
        Node* newest = p->head.exchange(nullptr, std::memory_order_acq_rel);
        // Each list holds its newest callback first: reverse it into queueing order.
        Node* oldest = nullptr;
        for (Node* n = newest; n;) {
            Node* next = n->next;
            n->next = oldest;
            oldest = n;
            n = next;
        }
        if (!oldest) continue;
        if (last) {
            last->next = oldest;
        } else {
            first = oldest;
        }
        last = newest;
    }
    return first;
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
// Collects finished nodes into runs of one owner, handed back with one exchange per run.
template <class NodeT, class RecycleFn>
class RunCollector {
  public:
    explicit RunCollector(RecycleFn recycle) : recycle_(recycle) {}
    void Add(NodeT* node) noexcept {
        if (first_ && first_->owner != node->owner) Flush();
        node->next = nullptr;
        if (last_) {
            last_->next = node;
        } else {
            first_ = node;
        }
        last_ = node;
    }
    void Flush() noexcept {
        if (!first_) return;
        recycle_(first_, last_);
        first_ = last_ = nullptr;
    }

  private:
    RecycleFn recycle_;
    NodeT* first_ = nullptr;
    NodeT* last_ = nullptr;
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
