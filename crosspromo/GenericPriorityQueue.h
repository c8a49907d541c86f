#pragma once
// A binary min-heap of caller-owned nodes with a fixed capacity: the node with the smallest
// priority comes out first, equal priorities in order of arrival. No locking and no checks: the
// caller keeps within the capacity and passes only nodes that are in the queue where required.
#include <algorithm>
#include <concepts>
#include <cstdint>
#include <functional>
#include <iterator>
#include <vector>

namespace tessary {

template <class TPriority>
class GenericPriorityQueueNode {
  public:
    TPriority Priority{};
    std::int32_t QueueIndex = 0;      // slot in the heap; 0 when not in a queue
    std::int64_t InsertionIndex = 0;  // arrival number
};

// The operations every priority queue offers.
template <class TItem, class TPriority>
class IPriorityQueue {
  public:
    IPriorityQueue() = default;
    IPriorityQueue(const IPriorityQueue&) = delete;
    IPriorityQueue& operator=(const IPriorityQueue&) = delete;
    virtual ~IPriorityQueue() = default;

    virtual void Enqueue(TItem node, TPriority priority) = 0;
    virtual TItem Dequeue() = 0;
    virtual void Clear() = 0;
    [[nodiscard]] virtual bool Contains(TItem node) const = 0;
    virtual void Remove(TItem node) = 0;
    virtual void UpdatePriority(TItem node, TPriority priority) = 0;
    [[nodiscard]] virtual TItem First() const = 0;
    [[nodiscard]] virtual std::int32_t Count() const = 0;
};

template <class TItem, class TPriority>
class IFixedSizePriorityQueue : public IPriorityQueue<TItem, TPriority> {
  public:
    virtual void Resize(std::int32_t maxNodes) = 0;
    [[nodiscard]] virtual std::int32_t MaxSize() const = 0;
    virtual void ResetNode(TItem node) = 0;
};

// A three-way comparison of priorities: negative when a comes first.
template <class TPriority>
using PriorityComparer = std::function<int(const TPriority&, const TPriority&)>;

template <class TPriority>
[[nodiscard]] int DefaultPriorityCompare(const TPriority& a, const TPriority& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

template <class TNode, class TPriority>
requires std::derived_from<TNode, GenericPriorityQueueNode<TPriority>>
class GenericPriorityQueue final : public IFixedSizePriorityQueue<TNode*, TPriority> {
    // A copy of a node's order beside it in its slot, so the heap walks one array.
    struct Key {
        TPriority priority{};
        std::int64_t insertion = 0;
    };
    struct Entry {
        Key key;
        TNode* node = nullptr;
    };

  public:
    // The nodes of slots in order, as pointers.
    class NodeIterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = TNode*;
        using difference_type = std::ptrdiff_t;
        using pointer = TNode* const*;
        using reference = TNode* const&;

        NodeIterator() = default;
        explicit NodeIterator(const Entry* at) : at_(at) {}
        reference operator*() const { return at_->node; }
        NodeIterator& operator++() {
            ++at_;
            return *this;
        }
        NodeIterator operator++(int) {
            NodeIterator was = *this;
            ++at_;
            return was;
        }
        bool operator==(const NodeIterator&) const = default;

      private:
        const Entry* at_ = nullptr;
    };

    explicit GenericPriorityQueue(std::int32_t maxNodes, PriorityComparer<TPriority> comparer = {})
        : _heap(static_cast<std::size_t>(maxNodes) + 1), _comparer(std::move(comparer)) {}

    [[nodiscard]] std::int32_t Count() const override { return _numNodes; }
    [[nodiscard]] std::int32_t MaxSize() const override {
        return static_cast<std::int32_t>(_heap.size()) - 1;
    }
    [[nodiscard]] std::int64_t NumNodesEverEnqueued() const noexcept {
        return _numNodesEverEnqueued;
    }

    void Clear() override {
        std::fill(_heap.begin() + 1, _heap.begin() + 1 + _numNodes, Entry{});
        _numNodes = 0;
    }

    [[nodiscard]] bool Contains(TNode* node) const override {
        return node->QueueIndex > 0 && node->QueueIndex <= _numNodes &&
               _heap[Slot(node->QueueIndex)].node == node;
    }

    void Enqueue(TNode* node, TPriority priority) override {
        node->Priority = std::move(priority);
        node->InsertionIndex = _numNodesEverEnqueued++;
        ++_numNodes;
        CascadeUp(node, _numNodes);
    }

    TNode* Dequeue() override {
        TNode* first = _heap[1].node;
        TNode* last = _heap[Slot(_numNodes)].node;
        const Key lastKey = _heap[Slot(_numNodes)].key;
        _heap[Slot(_numNodes)].node = nullptr;
        --_numNodes;
        if (_numNodes > 0) RefillRoot(last, lastKey);
        return first;
    }

    [[nodiscard]] TNode* First() const override { return _heap[1].node; }

    void UpdatePriority(TNode* node, TPriority priority) override {
        node->Priority = std::move(priority);
        OnNodeUpdated(node, node->QueueIndex);
    }

    void Remove(TNode* node) override {
        const std::int32_t index = node->QueueIndex;
        TNode* last = _heap[Slot(_numNodes)].node;
        _heap[Slot(_numNodes)].node = nullptr;
        --_numNodes;
        if (index > _numNodes) return;  // it was the last slot
        OnNodeUpdated(last, index);
    }

    void ResetNode(TNode* node) override { node->QueueIndex = 0; }

    // Whether nodes' QueueIndex follows every move (the default). An owner that needs no
    // lookups by node for a while may switch it off; switching it on again brings every queued
    // node's QueueIndex up to date. Contains, Remove and UpdatePriority need it on.
    void TrackNodeSlots(bool track) {
        if (track && !_trackSlots)
            for (std::int32_t i = 1; i <= _numNodes; ++i) _heap[Slot(i)].node->QueueIndex = i;
        _trackSlots = track;
    }
    [[nodiscard]] bool TracksNodeSlots() const noexcept { return _trackSlots; }

    // Copies the occupied slots into a heap of the new capacity.
    void Resize(std::int32_t maxNodes) override {
        std::vector<Entry> heap(static_cast<std::size_t>(maxNodes) + 1);
        const std::size_t keep = Slot(std::min(maxNodes, _numNodes)) + 1;
        std::copy(_heap.begin() + 1, _heap.begin() + static_cast<std::ptrdiff_t>(keep),
                  heap.begin() + 1);
        _heap = std::move(heap);
    }

    // Slots 1 to Count, in heap order.
    [[nodiscard]] NodeIterator begin() const { return NodeIterator(_heap.data() + 1); }
    [[nodiscard]] NodeIterator end() const { return NodeIterator(_heap.data() + 1 + _numNodes); }

    // Every node comes no earlier than its parent and (while slots are tracked) sits in its
    // recorded slot.
    [[nodiscard]] bool IsValidQueue() const {
        for (std::int32_t i = 1; i <= _numNodes; ++i) {
            const TNode* node = _heap[Slot(i)].node;
            if (!node || (_trackSlots && node->QueueIndex != i)) return false;
            if (i > 1 && ComesBefore(KeyOf(node), _heap[Slot(i / 2)].key)) return false;
        }
        return true;
    }

  private:
    [[nodiscard]] static std::size_t Slot(std::int32_t index) noexcept {
        return static_cast<std::size_t>(index);
    }
    [[nodiscard]] static Key KeyOf(const TNode* node) {
        return Key{node->Priority, node->InsertionIndex};
    }
    [[nodiscard]] bool ComesBefore(const Key& a, const Key& b) const {
        return _comparer ? ComesBeforeBy(_comparer, a, b) : ComesBeforeBy(DefaultOrder{}, a, b);
    }

    // The heap walks take the order as a template argument, so the common case (no comparer)
    // compares inline instead of testing for a comparer at every step.
    struct DefaultOrder {
        int operator()(const TPriority& a, const TPriority& b) const {
            return DefaultPriorityCompare(a, b);
        }
    };
    template <class Order>
    [[nodiscard]] static bool ComesBeforeBy(const Order& order, const Key& a, const Key& b) {
        const int result = order(a.priority, b.priority);
        return result < 0 || (result == 0 && a.insertion < b.insertion);
    }
    // Runs `walk` with the queue's order.
    template <class Walk>
    void WithOrder(Walk&& walk) {
        if (_comparer)
            walk(_comparer);
        else
            walk(DefaultOrder{});
    }

    void Place(TNode* node, const Key& key, std::int32_t index) {
        _heap[Slot(index)] = Entry{key, node};
        if (_trackSlots) node->QueueIndex = index;
    }

    // Moves `node` from the free slot `index` towards the root.
    void CascadeUp(TNode* node, std::int32_t index) {
        WithOrder([&](const auto& order) { CascadeUpBy(order, node, index); });
    }
    template <class Order>
    void CascadeUpBy(const Order& order, TNode* node, std::int32_t index) {
        const Key key = KeyOf(node);
        while (index > 1) {
            const std::int32_t parent = index / 2;
            if (!ComesBeforeBy(order, key, _heap[Slot(parent)].key)) break;
            Place(_heap[Slot(parent)].node, _heap[Slot(parent)].key, index);
            index = parent;
        }
        Place(node, key, index);
    }

    // Moves `node` from the free slot `index` towards the leaves.
    void CascadeDown(TNode* node, std::int32_t index) {
        const Key key = KeyOf(node);
        for (;;) {
            const std::int32_t left = 2 * index;
            if (left > _numNodes) break;
            std::int32_t best = left;
            if (left + 1 <= _numNodes &&
                ComesBefore(_heap[Slot(left + 1)].key, _heap[Slot(left)].key))
                best = left + 1;
            if (!ComesBefore(_heap[Slot(best)].key, key)) break;
            Place(_heap[Slot(best)].node, _heap[Slot(best)].key, index);
            index = best;
        }
        Place(node, key, index);
    }

    // After the root was taken: the hole walks down along the earlier child to a leaf, then
    // `node` (the former last) rises from there. The last node usually belongs near the bottom,
    // so this needs about half the comparisons of sifting it down from the root.
    void RefillRoot(TNode* node, const Key& key) {
        WithOrder([&](const auto& order) { RefillRootBy(order, node, key); });
    }
    template <class Order>
    void RefillRootBy(const Order& order, TNode* node, const Key& key) {
        std::int32_t hole = 1;
        for (;;) {
            std::int32_t child = 2 * hole;
            if (child > _numNodes) break;
            if (child + 1 <= _numNodes &&
                ComesBeforeBy(order, _heap[Slot(child + 1)].key, _heap[Slot(child)].key))
                ++child;
            Place(_heap[Slot(child)].node, _heap[Slot(child)].key, hole);
            hole = child;
        }
        while (hole > 1) {
            const std::int32_t parent = hole / 2;
            if (!ComesBeforeBy(order, key, _heap[Slot(parent)].key)) break;
            Place(_heap[Slot(parent)].node, _heap[Slot(parent)].key, hole);
            hole = parent;
        }
        Place(node, key, hole);
    }

    // `node` takes the free slot `index` and moves whichever way its order asks.
    void OnNodeUpdated(TNode* node, std::int32_t index) {
        if (index > 1 && ComesBefore(KeyOf(node), _heap[Slot(index / 2)].key))
            CascadeUp(node, index);
        else
            CascadeDown(node, index);
    }

    std::int32_t _numNodes = 0;
    std::vector<Entry> _heap;  // slot 0 stays empty
    std::int64_t _numNodesEverEnqueued = 0;
    PriorityComparer<TPriority> _comparer;
    bool _trackSlots = true;
};

}  // namespace tessary
