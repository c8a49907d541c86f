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
        : _nodes(static_cast<std::size_t>(maxNodes) + 1, nullptr), _comparer(std::move(comparer)) {}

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
               _nodes[static_cast<std::size_t>(node->QueueIndex)] == node;
    }

    void Enqueue(TNode* node, TPriority priority) override {
        node->Priority = std::move(priority);
        ++_numNodes;
        _nodes[static_cast<std::size_t>(_numNodes)] = node;
        node->QueueIndex = _numNodes;
        node->InsertionIndex = _numNodesEverEnqueued++;
        CascadeUp(node);
    }

    TNode* Dequeue() override {
        TNode* first = _nodes[1];
        if (_numNodes == 1) {
            _nodes[1] = nullptr;
            _numNodes = 0;
            return first;
        }
        TNode* last = _nodes[static_cast<std::size_t>(_numNodes)];
        _nodes[1] = last;
        last->QueueIndex = 1;
        _nodes[static_cast<std::size_t>(_numNodes)] = nullptr;
        --_numNodes;
        CascadeDown(last);
        return first;
    }

    [[nodiscard]] TNode* First() const override { return _nodes[1]; }

    void UpdatePriority(TNode* node, TPriority priority) override {
        node->Priority = std::move(priority);
        OnNodeUpdated(node);
    }

    void Remove(TNode* node) override {
        if (node->QueueIndex == _numNodes) {
            _nodes[static_cast<std::size_t>(_numNodes)] = nullptr;
            --_numNodes;
            return;
        }
        TNode* last = _nodes[static_cast<std::size_t>(_numNodes)];
        _nodes[static_cast<std::size_t>(node->QueueIndex)] = last;
        last->QueueIndex = node->QueueIndex;
        _nodes[static_cast<std::size_t>(_numNodes)] = nullptr;
        --_numNodes;
        OnNodeUpdated(last);
    }

    void ResetNode(TNode* node) override { node->QueueIndex = 0; }

    // Copies the occupied slots into a heap of the new capacity.
    void Resize(std::int32_t maxNodes) override {
        std::vector<TNode*> resized(static_cast<std::size_t>(maxNodes) + 1, nullptr);
        const std::int32_t keep = std::min(maxNodes, _numNodes);
        std::copy(_nodes.begin() + 1, _nodes.begin() + 1 + keep, resized.begin() + 1);
        _nodes = std::move(resized);
    }

    // Slots 1 to Count, in heap order.
    [[nodiscard]] auto begin() const { return _nodes.begin() + 1; }
    [[nodiscard]] auto end() const { return _nodes.begin() + 1 + _numNodes; }

    // Every node comes no earlier than its parent and sits in its recorded slot.
    [[nodiscard]] bool IsValidQueue() const {
        for (std::int32_t i = 1; i < static_cast<std::int32_t>(_nodes.size()); ++i) {
            TNode* node = _nodes[static_cast<std::size_t>(i)];
            if (!node) continue;
            if (node->QueueIndex != i) return false;
            for (const std::int32_t child : {2 * i, 2 * i + 1})
                if (child < static_cast<std::int32_t>(_nodes.size()) &&
                    _nodes[static_cast<std::size_t>(child)] &&
                    ComesBefore(_nodes[static_cast<std::size_t>(child)], node))
                    return false;
        }
        return true;
    }

  private:
    [[nodiscard]] bool ComesBefore(const TNode* a, const TNode* b) const {
        const int order = _comparer ? _comparer(a->Priority, b->Priority)
                                    : DefaultPriorityCompare(a->Priority, b->Priority);
        return order < 0 || (order == 0 && a->InsertionIndex < b->InsertionIndex);
    }

    void Place(TNode* node, std::int32_t index) {
        _nodes[static_cast<std::size_t>(index)] = node;
        node->QueueIndex = index;
    }

    void CascadeUp(TNode* node) {
        std::int32_t index = node->QueueIndex;
        while (index > 1) {
            TNode* parent = _nodes[static_cast<std::size_t>(index / 2)];
            if (!ComesBefore(node, parent)) break;
            Place(parent, index);
            index /= 2;
        }
        Place(node, index);
    }

    void CascadeDown(TNode* node) {
        std::int32_t index = node->QueueIndex;
        for (;;) {
            const std::int32_t left = 2 * index;
            if (left > _numNodes) break;
            std::int32_t best = left;
            const std::int32_t right = left + 1;
            if (right <= _numNodes && ComesBefore(_nodes[static_cast<std::size_t>(right)],
                                                  _nodes[static_cast<std::size_t>(left)]))
                best = right;
            TNode* child = _nodes[static_cast<std::size_t>(best)];
            if (!ComesBefore(child, node)) break;
            Place(child, index);
            index = best;
        }
        Place(node, index);
    }

    void OnNodeUpdated(TNode* node) {
        const std::int32_t parent = node->QueueIndex / 2;
        if (parent > 0 && ComesBefore(node, _nodes[static_cast<std::size_t>(parent)]))
            CascadeUp(node);
        else
            CascadeDown(node);
    }

    std::int32_t _numNodes = 0;
    std::vector<TNode*> _nodes;  // slot 0 stays empty
    std::int64_t _numNodesEverEnqueued = 0;
    PriorityComparer<TPriority> _comparer;
};

}  // namespace tessary
