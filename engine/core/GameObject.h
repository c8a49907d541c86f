#pragma once
// An engine object: a name, an active flag, a layer, a transform with parent and ordered
// children, and components. The engine owns it; others hold Handle<GameObject>.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Transform.h"

namespace engine {

class Engine;

class GameObject final : public EngineObject {
  public:
    GameObject(Engine& engine, std::string name);
    ~GameObject() override;

    [[nodiscard]] Engine& GetEngine() const noexcept { return *engine_; }
    [[nodiscard]] const std::string& Name() const noexcept { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    [[nodiscard]] int Layer() const noexcept { return layer_; }
    void SetLayer(int layer) noexcept { layer_ = layer; }

    [[nodiscard]] bool ActiveSelf() const noexcept { return activeSelf_; }
    [[nodiscard]] bool ActiveInHierarchy() const noexcept { return activeInHierarchy_; }
    void SetActive(bool active);

    [[nodiscard]] Transform& GetTransform() noexcept { return transform_; }
    [[nodiscard]] const Transform& GetTransform() const noexcept { return transform_; }
    [[nodiscard]] GameObject* Parent() const noexcept { return parent_; }
    [[nodiscard]] const std::vector<GameObject*>& Children() const noexcept { return children_; }
    // Moves this object under `parent` (null: to the root), at the end of its children.
    // With `keepWorldPose` the world position and rotation stay as they were.
    void SetParent(GameObject* parent, bool keepWorldPose = false);
    [[nodiscard]] GameObject* Root() noexcept;
    // Path of names from the screen root: "Canvas/Menu/MergeButton".
    [[nodiscard]] std::string Path() const;
    // Direct child with this name, or a descendant by a "/"-separated path.
    [[nodiscard]] GameObject* Find(std::string_view path) const;

    // Survives screen loads (only root objects are kept).
    [[nodiscard]] bool KeptAcrossLoads() const noexcept { return keep_; }
    void KeepAcrossLoads() noexcept { keep_ = true; }

    template <class T, class... Args>
    requires std::is_base_of_v<Component, T> T& AddComponent(Args&&... args) {
        auto* pool = ComponentPool();
        void* memory = pool->allocate(sizeof(T), alignof(T));
        T* made = nullptr;
        try {
            made = new (memory) T(std::forward<Args>(args)...);
        } catch (...) {
            pool->deallocate(memory, sizeof(T), alignof(T));
            throw;
        }
        Component* base = made;
        base->pool_ = pool;
        base->allocSize_ = sizeof(T);
        base->allocAlign_ = alignof(T);
        Attach(ComponentPtr(base));
        return *made;
    }

    // Look-ups by type are remembered until a component is added or marked for destruction, so
    // the per-frame callers pay for the casts once. Like every object, main thread only.
    template <class T>
    [[nodiscard]] T* GetComponent() const noexcept {
        return static_cast<T*>(Lookup<T>().first);
    }
    template <class T>
    [[nodiscard]] std::vector<T*> GetComponents() const {
        const TypeLookup& found = Lookup<T>();
        if (!found.first) return {};
        if (!found.several) return {static_cast<T*>(found.first)};
        std::vector<T*> out;
        for (const auto& c : components_)
            if (!c->HasState(Component::StatePendingDestroy))
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    // Calls `f` with each live component of type T, in order, without building a list.
    template <class T, class F>
    void ForEachComponent(F&& f) const {
        const TypeLookup& found = Lookup<T>();
        if (!found.first) return;
        if (!found.several) {
            f(*static_cast<T*>(found.first));
            return;
        }
        for (const auto& c : components_)
            if (!c->HasState(Component::StatePendingDestroy))
                if (auto* t = dynamic_cast<T*>(c.get())) f(*t);
    }
    // Depth-first over this object and its descendants.
    template <class T>
    [[nodiscard]] T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (auto* child : children_)
            if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    [[nodiscard]] std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T>
    [[nodiscard]] T* GetComponentInParent() const noexcept {
        for (auto* o = this; o; o = o->parent_)
            if (auto* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    [[nodiscard]] const std::vector<ComponentPtr>& Components() const noexcept {
        return components_;
    }

  private:
    friend class Engine;
    friend class Component;

    // The first live component of one type (already cast to it) and whether there are more.
    struct TypeLookup {
        const std::type_info* type = nullptr;
        void* first = nullptr;
        bool several = false;
    };
    template <class T>
    [[nodiscard]] const TypeLookup& Lookup() const noexcept {
        const std::type_info* type = &typeid(T);
        for (const auto& known : lookups_)
            if (known.type == type) return known;
        TypeLookup made;
        made.type = type;
        for (const auto& c : components_) {
            if (c->HasState(Component::StatePendingDestroy)) continue;
            T* t = dynamic_cast<T*>(c.get());
            if (!t) continue;
            if (made.first) {
                made.several = true;
                break;
            }
            made.first = t;
        }
        lookups_.push_back(made);
        return lookups_.back();
    }
    void ForgetLookups() noexcept { lookups_.clear(); }

    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy_) return;
        for (auto* t : GetComponents<T>()) out.push_back(t);
        for (auto* child : children_) child->CollectInChildren<T>(out, includeInactive);
    }
    void Attach(ComponentPtr component);
    [[nodiscard]] std::pmr::memory_resource* ComponentPool() const noexcept;
    void UpdateActiveInHierarchy();

    Engine* engine_;
    std::string name_;
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool keep_ = false;
    bool pendingDestroy_ = false;
    Transform transform_;
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    std::vector<ComponentPtr> components_;
    mutable std::vector<TypeLookup> lookups_;
};

}  // namespace engine
