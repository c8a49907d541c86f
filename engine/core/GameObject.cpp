/*
 * Keeps the object tree and the derived active flag in step. SetActive and SetParent both change a
 * link or switch, notify the engine, and finish in UpdateActiveInHierarchy, which pushes the new
 * state down the subtree. Attach is the last step of AddComponent and hands the new component to
 * this object.
 */
#include "engine/core/GameObject.h"

#include <algorithm>

#include "engine/core/Engine.h"

namespace engine {

GameObject::GameObject(Engine& engine, std::string name)
    : engine_(&engine), name_(std::move(name)), transform_(*this) {}

GameObject::~GameObject() = default;

std::pmr::memory_resource* GameObject::ComponentPool() const noexcept {
    return &engine_->componentPool_;
}

void GameObject::Attach(ComponentPtr component) {
    component->owner_ = this;
    Component& c = *component;
    components_.push_back(std::move(component));
    // Remembered look-ups may hold "none" or "only one" for this type. They are dropped before the
    // engine is told, so look-ups made from that call find the new component.
    ForgetLookups();
    engine_->NoteHierarchyChange(*this);
    engine_->OnComponentAttached(c);
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    engine_->NoteHierarchyChange(*this);
    UpdateActiveInHierarchy();
}

void GameObject::UpdateActiveInHierarchy() {
    // The parent's flag already covers its own ancestors, so one level is enough: activeSelf_ true
    // under an inactive parent gives false.
    const bool now = activeSelf_ && (!parent_ || parent_->activeInHierarchy_);
    // Descendants depend on this flag alone, so an unchanged value ends the walk here.
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    if (pendingDestroy_) {
        for (auto* child : children_) child->UpdateActiveInHierarchy();
        return;
    }
    if (now) {
        engine_->Activate(*this);
        for (auto* child : std::vector<GameObject*>(children_)) child->UpdateActiveInHierarchy();
    } else {
        // Children are disabled before their parent.
        for (auto* child : std::vector<GameObject*>(children_)) child->UpdateActiveInHierarchy();
        engine_->Deactivate(*this);
    }
}

void GameObject::SetParent(GameObject* parent, bool keepWorldPose) {
    if (parent == parent_ || parent == this) return;
    for (auto* p = parent; p; p = p->parent_)
        if (p == this) return;  // would make a cycle
    // Read before parent_ changes, because the world pose is computed through the current parent
    // chain.
    const glm::vec3 worldPos = transform_.Position();
    const glm::quat worldRot = transform_.Rotation();
    if (parent_) {
        std::erase(parent_->children_, this);
        engine_->NoteHierarchyChange(*parent_);
    }
    parent_ = parent;
    engine_->NoteHierarchyChange(*this);
    if (parent_) parent_->children_.push_back(this);
    // Scale is not compensated: localScale stays as it was under the new parent.
    if (keepWorldPose) {
        transform_.SetPosition(worldPos);
        transform_.SetRotation(worldRot);
    }
    UpdateActiveInHierarchy();
}

GameObject* GameObject::Root() noexcept {
    GameObject* o = this;
    while (o->parent_) o = o->parent_;
    return o;
}

std::string GameObject::Path() const {
    std::string path = name_;
    for (auto* p = parent_; p; p = p->parent_) path = p->name_ + "/" + path;
    return path;
}

GameObject* GameObject::Find(std::string_view path) const {
    const GameObject* current = this;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const auto part = path.substr(0, slash);
        const GameObject* next = nullptr;
        for (auto* child : current->children_)
            if (!child->pendingDestroy_ && child->name_ == part) {
                next = child;
                break;
            }
        if (!next) return nullptr;
        current = next;
        // "Menu/MergeButton" first matches "Menu", then leaves "MergeButton" for its children. The
        // first match by order is final, with no return to a later sibling of the same name.
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    // An empty path never leaves this object and yields null.
    return current == this ? nullptr : const_cast<GameObject*>(current);
}

}  // namespace engine
