#pragma once
// Ordered lists of handlers, added and removed by identity. A handler's identity is the token
// Add returns, or the pair (object, member function) for handlers given that way. Raising works
// on a snapshot: handlers added or removed while raising take effect from the next raise, so a
// handler may remove itself (or others) safely. Raising an empty list does nothing.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

// Identity of one handler within a list; 0 is never issued.
struct CallbackToken {
    std::uint64_t id = 0;
    [[nodiscard]] explicit operator bool() const noexcept { return id != 0; }
    friend bool operator==(CallbackToken, CallbackToken) = default;
};

namespace detail {

// Identity of a bound member function: the object's address and the member pointer's bytes.
struct MemberIdentity {
    const void* object = nullptr;
    std::array<unsigned char, 2 * sizeof(void*)> method{};
    bool operator==(const MemberIdentity&) const = default;

    template <class T, class M>
    static MemberIdentity Of(const T* obj, M method) {
        static_assert(sizeof(M) <= 2 * sizeof(void*), "member pointer too large");
        MemberIdentity id;
        id.object = obj;
        std::memcpy(id.method.data(), &method, sizeof(M));
        return id;
    }
};

template <class... Args>
struct CallbackEntry {
    std::uint64_t id;
    MemberIdentity member;  // object null for plain handlers
    std::shared_ptr<const std::function<void(Args...)>> fn;
};

// Single-threaded storage: the handler vector is replaced on change, never edited in place.
template <class Entry>
class PlainStorage {
public:
    using Vec = std::vector<Entry>;
    [[nodiscard]] std::shared_ptr<const Vec> Load() const { return list_; }
    template <class F>
    void Update(F&& change) {
        auto next = std::make_shared<Vec>(list_ ? *list_ : Vec{});
        change(*next);
        list_ = next->empty() ? nullptr : std::shared_ptr<const Vec>(std::move(next));
    }

private:
    std::shared_ptr<const Vec> list_;
};

// Thread-safe storage: an immutable vector, replaced whole under a short lock; raising works on
// the snapshot it loaded, outside the lock.
template <class Entry>
class AtomicStorage {
public:
    using Vec = std::vector<Entry>;
    [[nodiscard]] std::shared_ptr<const Vec> Load() const {
        std::lock_guard lock(mutex_);
        return list_;
    }
    template <class F>
    void Update(F&& change) {
        std::lock_guard lock(mutex_);
        auto next = std::make_shared<Vec>(list_ ? *list_ : Vec{});
        change(*next);
        list_ = next->empty() ? nullptr : std::shared_ptr<const Vec>(std::move(next));
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const Vec> list_;
};

inline std::atomic<std::uint64_t>& NextCallbackId() {
    static std::atomic<std::uint64_t> next{1};
    return next;
}

}  // namespace detail

template <template <class> class Storage, class... Args>
class BasicCallbackList {
public:
    using Handler = std::function<void(Args...)>;
    using Entry = detail::CallbackEntry<Args...>;

    BasicCallbackList() = default;
    BasicCallbackList(const BasicCallbackList&) = delete;
    BasicCallbackList& operator=(const BasicCallbackList&) = delete;

    // Adds a handler at the end; the token identifies it for Remove.
    CallbackToken Add(Handler handler) {
        if (!handler) return {};
        const auto id = detail::NextCallbackId().fetch_add(1, std::memory_order_relaxed);
        auto fn = std::make_shared<const Handler>(std::move(handler));
        storage_.Update([&](auto& v) { v.push_back(Entry{id, {}, fn}); });
        return CallbackToken{id};
    }

    // Adds obj->method; identified by the pair (obj, method). Adding the same pair twice keeps
    // both, and Remove takes off the last one, as a multicast delegate does.
    template <class T, class R, class... P>
    CallbackToken Add(T* obj, R (T::*method)(P...)) {
        const auto id = detail::NextCallbackId().fetch_add(1, std::memory_order_relaxed);
        auto fn = std::make_shared<const Handler>(
            [obj, method](Args... args) { (obj->*method)(std::forward<Args>(args)...); });
        auto member = detail::MemberIdentity::Of(static_cast<const T*>(obj), method);
        storage_.Update([&](auto& v) { v.push_back(Entry{id, member, fn}); });
        return CallbackToken{id};
    }

    // Removes the handler with this token; false when it was not in the list.
    bool Remove(CallbackToken token) {
        bool removed = false;
        if (!token) return false;
        storage_.Update([&](auto& v) {
            removed = false;
            for (auto it = v.begin(); it != v.end(); ++it)
                if (it->id == token.id) {
                    v.erase(it);
                    removed = true;
                    return;
                }
        });
        return removed;
    }

    // Removes the last handler added as obj->method; false when there was none.
    template <class T, class R, class... P>
    bool Remove(T* obj, R (T::*method)(P...)) {
        auto member = detail::MemberIdentity::Of(static_cast<const T*>(obj), method);
        bool removed = false;
        storage_.Update([&](auto& v) {
            removed = false;
            for (auto it = v.rbegin(); it != v.rend(); ++it)
                if (it->member.object && it->member == member) {
                    v.erase(std::next(it).base());
                    removed = true;
                    return;
                }
        });
        return removed;
    }

    // Removes every handler bound to `obj`.
    void RemoveAllFor(const void* obj) {
        storage_.Update([&](auto& v) {
            std::erase_if(v, [obj](const Entry& e) { return e.member.object == obj; });
        });
    }

    void Clear() {
        storage_.Update([](auto& v) { v.clear(); });
    }

    [[nodiscard]] bool Empty() const { return !storage_.Load(); }
    [[nodiscard]] std::size_t Size() const {
        auto l = storage_.Load();
        return l ? l->size() : 0;
    }

    // Calls every handler of the current snapshot in order.
    void Raise(Args... args) const {
        const auto list = storage_.Load();
        if (!list) return;
        for (const auto& e : *list) (*e.fn)(args...);
    }
    void operator()(Args... args) const { Raise(std::forward<Args>(args)...); }

private:
    Storage<Entry> storage_;
};

template <class... Args>
using CallbackList = BasicCallbackList<detail::PlainStorage, Args...>;

// A list that may be changed and raised from several threads at once.
template <class... Args>
using ConcurrentCallbackList = BasicCallbackList<detail::AtomicStorage, Args...>;

}  // namespace engine
