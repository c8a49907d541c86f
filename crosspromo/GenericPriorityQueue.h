#pragma once
// A binary min-heap of caller-owned nodes with a fixed capacity: the node with the smallest
// priority comes out first, equal priorities in order of arrival. No locking and no checks: the
// caller keeps within the capacity and passes only nodes that are in the queue where required.
#include <algorithm>
#include <concepts>
#include <cstdint>
#include <functional>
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
  public:
    explicit GenericPriorityQueue(std::int32_t maxNodes, PriorityComparer<TPriority> comparer = {})
        : _nodes(static_cast<std::size_t>(maxNodes) + 1, nullptr),
          _keys(static_cast<std::size_t>(maxNodes) + 1),
          _comparer(std::move(comparer)) {}

    [[nodiscard]] std::int32_t Count() const override { return _numNodes; }
    [[nodiscard]] std::int32_t MaxSize() const override {
        return static_cast<std::int32_t>(_nodes.size()) - 1;
    }
    [[nodiscard]] std::int64_t NumNodesEverEnqueued() const noexcept {
        return _numNodesEverEnqueued;
    }

    void Clear() override {
        std::fill(_nodes.begin() + 1, _nodes.begin() + 1 + _numNodes, nullptr);
        _numNodes = 0;
    }

    [[nodiscard]] bool Contains(TNode* node) const override {
        return node->QueueIndex > 0 && node->QueueIndex <= _numNodes &&
               _nodes[Slot(node->QueueIndex)] == node;
    }

    void Enqueue(TNode* node, TPriority priority) override {
        node->Priority = std::move(priority);
        node->InsertionIndex = _numNodesEverEnqueued++;
        ++_numNodes;
        CascadeUp(node, _numNodes);
    }

    TNode* Dequeue() override {
        TNode* first = _nodes[1];
        TNode* last = _nodes[Slot(_numNodes)];
        _nodes[Slot(_numNodes)] = nullptr;
        --_numNodes;
        if (_numNodes > 0) CascadeDown(last, 1);
        return first;
    }

    [[nodiscard]] TNode* First() const override { return _nodes[1]; }

    void UpdatePriority(TNode* node, TPriority priority) override {
        node->Priority = std::move(priority);
        OnNodeUpdated(node, node->QueueIndex);
    }

    void Remove(TNode* node) override {
        const std::int32_t index = node->QueueIndex;
        TNode* last = _nodes[Slot(_numNodes)];
        _nodes[Slot(_numNodes)] = nullptr;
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
            for (std::int32_t i = 1; i <= _numNodes; ++i) _nodes[Slot(i)]->QueueIndex = i;
        _trackSlots = track;
    }
    [[nodiscard]] bool TracksNodeSlots() const noexcept { return _trackSlots; }

    // Copies the occupied slots into a heap of the new capacity.
    void Resize(std::int32_t maxNodes) override {
        const std::size_t size = static_cast<std::size_t>(maxNodes) + 1;
        std::vector<TNode*> nodes(size, nullptr);
        std::vector<Key> keys(size);
        const std::size_t keep = Slot(std::min(maxNodes, _numNodes)) + 1;
        std::copy(_nodes.begin() + 1, _nodes.begin() + static_cast<std::ptrdiff_t>(keep),
                  nodes.begin() + 1);
        std::copy(_keys.begin() + 1, _keys.begin() + static_cast<std::ptrdiff_t>(keep),
                  keys.begin() + 1);
        _nodes = std::move(nodes);
        _keys = std::move(keys);
    }

    // Slots 1 to Count, in heap order.
    [[nodiscard]] auto begin() const { return _nodes.begin() + 1; }
    [[nodiscard]] auto end() const { return _nodes.begin() + 1 + _numNodes; }

    // Every node comes no earlier than its parent and (while slots are tracked) sits in its
    // recorded slot.
    [[nodiscard]] bool IsValidQueue() const {
        for (std::int32_t i = 1; i <= _numNodes; ++i) {
            const TNode* node = _nodes[Slot(i)];
            if (!node || (_trackSlots && node->QueueIndex != i)) return false;
            if (i > 1 && ComesBefore(KeyOf(node), _keys[Slot(i / 2)])) return false;
        }
        return true;
    }

  private:
    // A copy of a node's order beside its slot, so the heap walks one array.
    struct Key {
        TPriority priority{};
        std::int64_t insertion = 0;
    };

    [[nodiscard]] static std::size_t Slot(std::int32_t index) noexcept {
        return static_cast<std::size_t>(index);
    }
    [[nodiscard]] static Key KeyOf(const TNode* node) {
        return Key{node->Priority, node->InsertionIndex};
    }
    [[nodiscard]] bool ComesBefore(const Key& a, const Key& b) const {
        const int order = _comparer ? _comparer(a.priority, b.priority)
                                    : DefaultPriorityCompare(a.priority, b.priority);
        return order < 0 || (order == 0 && a.insertion < b.insertion);
    }

    void Place(TNode* node, const Key& key, std::int32_t index) {
        _nodes[Slot(index)] = node;
        _keys[Slot(index)] = key;
        if (_trackSlots) node->QueueIndex = index;
    }

    // Moves `node` from the free slot `index` towards the root.
    void CascadeUp(TNode* node, std::int32_t index) {
        const Key key = KeyOf(node);
        while (index > 1) {
            const std::int32_t parent = index / 2;
            if (!ComesBefore(key, _keys[Slot(parent)])) break;
            Place(_nodes[Slot(parent)], _keys[Slot(parent)], index);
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
            if (left + 1 <= _numNodes && ComesBefore(_keys[Slot(left + 1)], _keys[Slot(left)]))
                best = left + 1;
            if (!ComesBefore(_keys[Slot(best)], key)) break;
            Place(_nodes[Slot(best)], _keys[Slot(best)], index);
            index = best;
        }
        Place(node, key, index);
    }

    // `node` takes the free slot `index` and moves whichever way its order asks.
    void OnNodeUpdated(TNode* node, std::int32_t index) {
        if (index > 1 && ComesBefore(KeyOf(node), _keys[Slot(index / 2)]))
            CascadeUp(node, index);
        else
            CascadeDown(node, index);
    }

    std::int32_t _numNodes = 0;
    std::vector<TNode*> _nodes;  // slot 0 stays empty
    std::vector<Key> _keys;      // the order of the node in the same slot
    std::int64_t _numNodesEverEnqueued = 0;
    PriorityComparer<TPriority> _comparer;
    bool _trackSlots = true;
};

}  // namespace tessary
