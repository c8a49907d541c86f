#pragma once
// A thread-safe priority queue of plain items on top of GenericPriorityQueue: grows as needed,
// allows the same item several times, and finds an item's nodes through a cache. The smallest
// priority comes out first; equal priorities in order of arrival.
#include <algorithm>
#include <concepts>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "assets/cache/Cache.h"
#include "crosspromo/GenericPriorityQueue.h"

namespace tessary {

namespace detail {

// The text an error message shows for an item.
template <class T>
[[nodiscard]] std::string PriorityQueueItemText(const T& item) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(item));
    } else if constexpr (std::is_arithmetic_v<T>) {
        return std::to_string(item);
    } else if constexpr (requires(std::ostream & out) { out << item; }) {
        std::ostringstream out;
        out << item;
        return out.str();
    } else {
        return std::string();
    }
}

// Nodes of one item in order of arrival; the first is kept inline, since an item is usually in
// the queue once.
template <class TNode>
struct ItemNodes {
    TNode* first = nullptr;
    std::unique_ptr<std::vector<TNode*>> more;  // kept out of line: the map's entries stay small

    [[nodiscard]] bool Empty() const noexcept { return first == nullptr; }
    void Append(TNode* node) {
        if (!first) {
            first = node;
            return;
        }
        if (!more) more = std::make_unique<std::vector<TNode*>>();
        more->push_back(node);
    }
    void Erase(TNode* node) {
        if (first == node) {
            if (!more || more->empty()) {
                first = nullptr;
            } else {
                first = more->front();
                more->erase(more->begin());
            }
            return;
        }
        if (more) std::erase(*more, node);
    }
};

}  // namespace detail

template <class TItem, class TPriority = float, class Hash = absl::Hash<TItem>,
          class Equal = std::equal_to<TItem>>
class SimplePriorityQueue final : public IPriorityQueue<TItem, TPriority> {
  public:
    static constexpr std::int32_t INITIAL_QUEUE_SIZE = 10;

    explicit SimplePriorityQueue(PriorityComparer<TPriority> comparer = {}, Equal equal = Equal())
        : _queue(INITIAL_QUEUE_SIZE, std::move(comparer)),
          _itemToNodesCache(0, Hash(), std::move(equal)) {
        // Node slots matter only for lookups by item; they are tracked from the first one on.
        _queue.TrackNodeSlots(false);
    }

    [[nodiscard]] std::int32_t Count() const override {
        std::lock_guard lock(_mutex);
        return _queue.Count();
    }
    // The capacity of the heap below.
    [[nodiscard]] std::int32_t Capacity() const {
        std::lock_guard lock(_mutex);
        return _queue.MaxSize();
    }

    void Enqueue(TItem item, TPriority priority) override {
        std::lock_guard lock(_mutex);
        EnqueueLocked(std::move(item), std::move(priority));
    }

    // Adds the item only when it is not in the queue; whether it added.
    bool EnqueueWithoutDuplicates(TItem item, TPriority priority) {
        std::lock_guard lock(_mutex);
        if (FindNodes(item)) return false;
        EnqueueLocked(std::move(item), std::move(priority));
        return true;
    }

    TItem Dequeue() override {
        std::lock_guard lock(_mutex);
        if (_queue.Count() <= 0)
            throw InvalidOperationError("Cannot call Dequeue() on an empty queue");
        return DequeueLocked();
    }

    bool TryDequeue(TItem& item) {
        return TryTake(item, [this] { return DequeueLocked(); });
    }

    [[nodiscard]] TItem First() const override {
        std::lock_guard lock(_mutex);
        if (_queue.Count() <= 0)
            throw InvalidOperationError("Cannot call .First on an empty queue");
        return _queue.First()->Data;
    }

    bool TryFirst(TItem& item) const {
        return TryTake(item, [this] { return _queue.First()->Data; });
    }

    void Clear() override {
        std::lock_guard lock(_mutex);
        _queue.Clear();
        _itemToNodesCache.clear();
        _nullNodesCache = {};
        _indexed = false;
        _queue.TrackNodeSlots(false);
        _pool.clear();
        _free.clear();
    }

    [[nodiscard]] bool Contains(TItem item) const override {
        std::lock_guard lock(_mutex);
        return FindNodes(item) != nullptr;
    }

    void Remove(TItem item) override {
        std::lock_guard lock(_mutex);
        if (!TryRemoveLocked(item))
            throw InvalidOperationError("Cannot call Remove() on a node which is not enqueued: " +
                                        detail::PriorityQueueItemText(item));
    }
    bool TryRemove(TItem item) {
        std::lock_guard lock(_mutex);
        return TryRemoveLocked(item);
    }

    void UpdatePriority(TItem item, TPriority priority) override {
        std::lock_guard lock(_mutex);
        if (!TryUpdateLocked(item, priority))
            throw InvalidOperationError(
                "Cannot call UpdatePriority() on a node which is not enqueued: " +
                detail::PriorityQueueItemText(item));
    }
    bool TryUpdatePriority(TItem item, TPriority priority) {
        std::lock_guard lock(_mutex);
        return TryUpdateLocked(item, priority);
    }

    [[nodiscard]] TPriority GetPriority(TItem item) const {
        std::lock_guard lock(_mutex);
        const Nodes* nodes = FindNodes(item);
        if (!nodes)
            throw InvalidOperationError(
                "Cannot call GetPriority() on a node which is not enqueued: " +
                detail::PriorityQueueItemText(item));
        return nodes->first->Priority;
    }
    bool TryGetPriority(TItem item, TPriority& priority) const {
        std::lock_guard lock(_mutex);
        const Nodes* nodes = FindNodes(item);
        if (!nodes) {
            priority = TPriority{};
            return false;
        }
        priority = nodes->first->Priority;
        return true;
    }

    // A snapshot of the items, in heap order.
    [[nodiscard]] std::vector<TItem> Items() const {
        std::lock_guard lock(_mutex);
        std::vector<TItem> items;
        items.reserve(static_cast<std::size_t>(_queue.Count()));
        for (const SimpleNode* node : _queue) items.push_back(node->Data);
        return items;
    }

    [[nodiscard]] bool IsValidQueue() const {
        std::lock_guard lock(_mutex);
        return _queue.IsValidQueue();
    }

  private:
    // The count is read under the lock only: a read beside a writer would be a data race.
    template <class Take>
    bool TryTake(TItem& item, Take take) const {
        std::lock_guard lock(_mutex);
        if (_queue.Count() <= 0) {
            item = TItem{};
            return false;
        }
        item = take();
        return true;
    }

    struct SimpleNode : GenericPriorityQueueNode<TPriority> {
        TItem Data{};
    };
    using Nodes = detail::ItemNodes<SimpleNode>;

    [[nodiscard]] static bool IsNullItem(const TItem& item) {
        if constexpr (requires { item == nullptr; })
            return item == nullptr;
        else
            return false;
    }

    // Lookups by item need the cache; it is built on the first one and kept from then on, so
    // plain enqueue and dequeue work never pays for it.
    [[nodiscard]] const Nodes* FindNodes(const TItem& item) const {
        EnsureIndexed();
        if (IsNullItem(item)) return _nullNodesCache.Empty() ? nullptr : &_nullNodesCache;
        const auto found = _itemToNodesCache.find(item);
        return found == _itemToNodesCache.end() ? nullptr : &found->second;
    }
    [[nodiscard]] Nodes* FindNodes(const TItem& item) {
        return const_cast<Nodes*>(std::as_const(*this).FindNodes(item));
    }

    void Index(SimpleNode* node) const {
        if (IsNullItem(node->Data))
            _nullNodesCache.Append(node);
        else
            _itemToNodesCache[node->Data].Append(node);
    }

    void EnsureIndexed() const {
        if (_indexed) return;
        _indexed = true;
        _queue.TrackNodeSlots(true);
        for (SimpleNode* node : _queue) Index(node);
        // The heap is not in arrival order: each item's nodes are put back into it.
        const auto byArrival = [](const SimpleNode* a, const SimpleNode* b) {
            return a->InsertionIndex < b->InsertionIndex;
        };
        const auto reorder = [&](Nodes& nodes) {
            if (!nodes.more || nodes.more->empty()) return;
            std::vector<SimpleNode*> all{nodes.first};
            all.insert(all.end(), nodes.more->begin(), nodes.more->end());
            std::sort(all.begin(), all.end(), byArrival);
            nodes.first = all.front();
            nodes.more->assign(all.begin() + 1, all.end());
        };
        reorder(_nullNodesCache);
        for (auto& entry : _itemToNodesCache) reorder(entry.second);
    }

    SimpleNode* NewNode(TItem item) {
        SimpleNode* node;
        if (!_free.empty()) {
            node = _free.back();
            _free.pop_back();
        } else {
            node = &_pool.emplace_back();
        }
        node->Data = std::move(item);
        node->QueueIndex = 0;
        return node;
    }
    void FreeNode(SimpleNode* node) {
        node->Data = TItem{};
        _free.push_back(node);
    }

    void EnqueueLocked(TItem item, TPriority priority) {
        if (_queue.Count() == _queue.MaxSize()) _queue.Resize(_queue.MaxSize() * 2 + 1);
        SimpleNode* node = NewNode(std::move(item));
        _queue.Enqueue(node, std::move(priority));
        if (_indexed) Index(node);
    }

    // Takes the node out of its item's list, dropping the list when it becomes empty.
    void Forget(SimpleNode* node) {
        if (!_indexed) return;
        if (IsNullItem(node->Data)) {
            _nullNodesCache.Erase(node);
        } else {
            const auto found = _itemToNodesCache.find(node->Data);
            if (found != _itemToNodesCache.end()) {
                found->second.Erase(node);
                if (found->second.Empty()) _itemToNodesCache.erase(found);
            }
        }
    }

    TItem DequeueLocked() {
        SimpleNode* node = _queue.Dequeue();
        Forget(node);
        TItem item = std::move(node->Data);
        FreeNode(node);
        return item;
    }

    bool TryRemoveLocked(const TItem& item) {
        Nodes* nodes = FindNodes(item);
        if (!nodes) return false;
        SimpleNode* node = nodes->first;
        _queue.Remove(node);
        Forget(node);
        FreeNode(node);
        return true;
    }

    bool TryUpdateLocked(const TItem& item, const TPriority& priority) {
        Nodes* nodes = FindNodes(item);
        if (!nodes) return false;
        _queue.UpdatePriority(nodes->first, priority);
        return true;
    }

    mutable std::mutex _mutex;
    mutable GenericPriorityQueue<SimpleNode, TPriority> _queue;  // slot tracking switched lazily
    // Built by the first lookup by item (also a const one), then kept; all under the lock.
    mutable absl::flat_hash_map<TItem, Nodes, Hash, Equal> _itemToNodesCache;
    mutable Nodes _nullNodesCache;
    mutable bool _indexed = false;
    std::deque<SimpleNode> _pool;  // stable addresses; freed nodes are reused
    std::vector<SimpleNode*> _free;
};

}  // namespace tessary
