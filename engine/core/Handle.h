#pragma once
// Weak handles: everyone but the engine refers to objects and components through these, and
// asks them whether the object still exists.
#include <cstddef>
#include <memory>
#include <type_traits>

namespace engine {

// Shared by an object and every handle to it; cleared once the object is destroyed.
struct Life {
    bool alive = true;
};

// Base of everything the engine owns and hands out handles to.
class EngineObject {
public:
    EngineObject() : life_(std::make_shared<Life>()) {}
    virtual ~EngineObject() = default;
    EngineObject(const EngineObject&) = delete;
    EngineObject& operator=(const EngineObject&) = delete;

    // False once destroyed (deferred destruction has run).
    [[nodiscard]] bool Exists() const noexcept { return life_->alive; }
    [[nodiscard]] const std::shared_ptr<Life>& LifeToken() const noexcept { return life_; }

private:
    std::shared_ptr<Life> life_;
};

template <class T>
class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(T* object) : ptr_(object), life_(object ? object->LifeToken() : nullptr) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Handle(const Handle<U>& other) : ptr_(other.Raw()), life_(other.LifeBlock()) {}

    [[nodiscard]] bool Exists() const noexcept { return life_ && life_->alive; }
    [[nodiscard]] explicit operator bool() const noexcept { return Exists(); }
    // The object, or null once it no longer exists.
    [[nodiscard]] T* Get() const noexcept { return Exists() ? ptr_ : nullptr; }
    T* operator->() const noexcept { return Get(); }
    T& operator*() const noexcept { return *Get(); }
    void Reset() noexcept {
        ptr_ = nullptr;
        life_.reset();
    }

    // The address held, even after destruction; only for identity comparisons.
    [[nodiscard]] T* Raw() const noexcept { return ptr_; }
    [[nodiscard]] const std::shared_ptr<Life>& LifeBlock() const noexcept { return life_; }

    template <class U>
    friend bool operator==(const Handle& a, const Handle<U>& b) noexcept {
        return a.Raw() == b.Raw();
    }
    friend bool operator==(const Handle& a, std::nullptr_t) noexcept { return !a.Exists(); }

private:
    T* ptr_ = nullptr;
    std::shared_ptr<Life> life_;
};

}  // namespace engine
