/*
 * Drives objects and components through their lives, frame by frame. A component enters through
 * OnComponentAttached, is created and enabled, waits in toStart_ for StartPending, and then joins
 * the phase lists that RunPhase walks. Inside a frame, Destroy and LoadScreen only queue their
 * work for the frame's end; outside a frame they act at once. While a phase loop runs, its list
 * keeps its size: leavers turn null and joiners wait for MergeAdded. Exceptions from component
 * hooks are logged, so one failing component does not stop the others.
 */
#include "engine/core/Engine.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <unordered_set>
#include <utility>

namespace engine {

namespace {
Engine* gCurrent = nullptr;

// Compares the execution order alone, so upper_bound places a newcomer behind its equals.
bool RunsBefore(const Component* a, const Component* b) {
    return a->ExecutionOrder() < b->ExecutionOrder();
}

// Full order of the phase lists: execution order, then the order of adding.
bool RunsBeforeInSequence(const Component* a, const Component* b) {
    if (a->ExecutionOrder() != b->ExecutionOrder())
        return a->ExecutionOrder() < b->ExecutionOrder();
    return a->Sequence() < b->Sequence();
}
}  // namespace

Engine* Engine::Current() noexcept {
    return gCurrent;
}

Engine& Engine::Get() {
    if (!gCurrent) throw std::logic_error("no engine is running");
    return *gCurrent;
}

// The scheduler gets functions instead of values, so it reads the time current at each call.
// Without a clock in the options a virtual one is made; with a clock of another kind virtualClock_
// is null, and StepFrame and StepSeconds throw.
Engine::Engine(EngineOptions options)
    : clock_(options.clock),
      resources_(options.resourcesRoot.empty() ? Resources::DefaultRoot() : options.resourcesRoot),
      routines_(RoutineScheduler::Clock{[this] { return time_.GameTime(); },
                                        [this] { return time_.RealtimeSinceStartup(); },
                                        [this] { return time_.FrameCount(); }},
                [this](const std::string& error) { log_.Error("Routine failed: " + error); }) {
    if (!clock_) {
        auto owned = std::make_shared<VirtualClock>();
        virtualClock_ = owned.get();
        clock_ = owned;
    } else {
        virtualClock_ = dynamic_cast<VirtualClock*>(clock_.get());
    }
    log_.SetEchoToStderr(options.echoLogToStderr);
    time_.clock_ = clock_.get();
    time_.startReal_ = time_.lastFrameReal_ = clock_->Now();
    app_.SetDataPath(resources_.Root());
    app_.SetPackedFilesPath(resources_.Root());
    app_.SetPersistentDataPath(options.persistentDataPath.empty()
                                   ? Application::DefaultPersistentDataPath()
                                   : options.persistentDataPath);
    app_.SetBatchMode(options.batchMode);
    // Engines can nest: the previous one is remembered and becomes current again when this one is
    // destroyed.
    previousCurrent_ = gCurrent;
    gCurrent = this;
}

Engine::~Engine() {
    // Runs while this engine is still current, so hooks can reach it through Engine::Get; returns
    // at once if Shutdown was already called.
    Shutdown();
    // Class-level state goes in reverse order of creation, while the engine is still current.
    while (!stateOrder_.empty()) {
        auto last = std::move(stateOrder_.back());
        stateOrder_.pop_back();
        for (auto it = state_.begin(); it != state_.end(); ++it)
            if (it->second == last) {
                state_.erase(it);
                break;
            }
        last.reset();
    }
    if (gCurrent == this) gCurrent = previousCurrent_;
}

double Time::RealtimeSinceStartup() const noexcept {
    return clock_ ? clock_->Now() - startReal_ : 0.0;
}

PreferenceStore& Engine::Prefs() {
    // The store is opened on first use with the persistent path of that moment. A later
    // SetPersistentDataPath does not move it until ClosePrefs has dropped it.
    if (!prefs_) prefs_ = std::make_unique<PreferenceStore>(app_.PersistentDataPath(), &log_);
    return *prefs_;
}

void Engine::ClosePrefs() {
    prefs_.reset();
}

// ---------------------------------------------------------------- objects

GameObject& Engine::CreateObject(std::string name, GameObject* parent) {
    objects_.push_back(std::make_unique<GameObject>(*this, std::move(name)));
    GameObject& o = *objects_.back();
    if (parent) o.SetParent(parent);
    return o;
}

// Runs a hook and turns whatever it throws into a log entry with the hook and the object, so the
// caller's loop or state change carries on.
template <class F>
void Engine::Guard(Component& c, const char* hook, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        log_.Error(std::string(hook) + " of " + c.Name() + " failed: " + e.what(), &c.Owner());
    } catch (...) {
        log_.Error(std::string(hook) + " of " + c.Name() + " failed", &c.Owner());
    }
}

// On an active object OnCreate and OnEnable run inside this call; on an inactive one they wait for
// Activate. created_ is set before the hook, so enabling the component from within OnCreate cannot
// run it twice.
void Engine::OnComponentAttached(Component& c) {
    c.sequence_ = nextSequence_++;
    // Joins the frame lists between phases, so a running loop never sees its indices shift.
    added_.push_back(&c);
    if (!c.owner_->ActiveInHierarchy() || c.owner_->pendingDestroy_) return;
    c.created_ = true;
    Guard(c, "OnCreate", [&] { c.OnCreate(); });
    // OnCreate may have disabled the component or deactivated its object, so the conditions are
    // tested again.
    if (c.enabled_ && !c.HasState(Component::StatePendingDestroy) && c.owner_->ActiveInHierarchy())
        EnableComponent(c);
}

// Applies the list changes that were put off while a phase loop ran. Nulls go out first, because
// the sorted inserts further down dereference the entries they compare.
void Engine::MergeAdded() {
    if (iterating_) return;
    if (componentsDirty_) {
        std::erase(components_, nullptr);
        componentsDirty_ = false;
    }
    for (int p = 0; p < PhaseCount; ++p) {
        if (!phaseDirty_[p]) continue;
        auto& list = phaseLists_[p];
        std::erase(list, nullptr);
        for (std::size_t i = 0; i < list.size(); ++i)
            list[i]->phaseSlot_[p] = static_cast<std::uint32_t>(i);
        phaseDirty_[p] = false;
    }
    if (!added_.empty()) {
        auto batch = std::move(added_);
        added_.clear();
        for (auto* c : batch)
            if (c->Exists()) InsertSorted(components_, c);
    }
    if (!becameRunnable_.empty()) {
        auto batch = std::move(becameRunnable_);
        becameRunnable_.clear();
        for (auto& h : batch)
            if (auto* c = h.Get()) JoinPhases(*c);
    }
}

// With orders 0, 0, 5 in the list, a new component of order 0 lands just before the 5, while one
// of order 5 or more takes the cheap append.
void Engine::InsertSorted(std::vector<Component*>& list, Component* c) {
    // Sorted by order; equal orders keep the order in which they were added.
    if (list.empty() || !RunsBefore(c, list.back()))
        list.push_back(c);
    else
        list.insert(std::upper_bound(list.begin(), list.end(), c, RunsBefore), c);
}

void Engine::JoinPhases(Component& c) {
    constexpr std::uint8_t runnable = Component::StateStarted | Component::StateEnabledNow;
    // Demands both runnable bits and no pending destruction in one comparison. Started and enabled
    // give 1 + 2 = 3, which passes; with the destroy bit the masked value is 7 and fails; a skip
    // bit such as 8 is masked away and tested per phase below.
    if ((c.state_ & (runnable | Component::StatePendingDestroy)) != runnable) return;
    if (iterating_) {
        // A handle instead of a pointer, since the component may be destroyed before MergeAdded
        // gets to it.
        becameRunnable_.emplace_back(&c);
        return;
    }
    for (int p = 0; p < PhaseCount; ++p) {
        if (c.phaseSlot_[p] != Component::NoSlot || c.HasState(SkipBit(p))) continue;
        auto& list = phaseLists_[p];
        if (phaseDirty_[p]) {
            std::erase(list, nullptr);
            phaseDirty_[p] = false;
        }
        const bool atEnd = list.empty() || !RunsBeforeInSequence(&c, list.back());
        if (atEnd) {
            c.phaseSlot_[p] = static_cast<std::uint32_t>(list.size());
            list.push_back(&c);
            continue;
        }
        auto pos = std::upper_bound(list.begin(), list.end(), &c, RunsBeforeInSequence);
        pos = list.insert(pos, &c);
        for (auto i = static_cast<std::size_t>(pos - list.begin()); i < list.size(); ++i)
            list[i]->phaseSlot_[p] = static_cast<std::uint32_t>(i);
    }
}

void Engine::LeavePhase(Component& c, int p) {
    const auto slot = c.phaseSlot_[p];
    if (slot == Component::NoSlot) return;
    auto& list = phaseLists_[p];
    // The entry turns null instead of being erased, so a loop in progress keeps its count and
    // positions; the dirty flag asks for compaction later.
    if (slot < list.size() && list[slot] == &c) list[slot] = nullptr;
    c.phaseSlot_[p] = Component::NoSlot;
    phaseDirty_[p] = true;
}

void Engine::LeavePhases(Component& c) {
    for (int p = 0; p < PhaseCount; ++p) LeavePhase(c, p);
}

void Engine::HookUnused(Component& c, std::uint8_t skipBit) {
    // The bit is set before leaving, so JoinPhases passes over this phase from now on. A component
    // without its own OnUpdate thus costs one call of the base version and then nothing.
    c.SetState(skipBit, true);
    for (int p = 0; p < PhaseCount; ++p)
        if (SkipBit(p) == skipBit) LeavePhase(c, p);
}

// Does nothing for a component already enabled. A first enabling also runs the OnCreate that was
// put off while the object was inactive.
void Engine::EnableComponent(Component& c) {
    if (c.HasState(Component::StateEnabledNow) || c.HasState(Component::StatePendingDestroy))
        return;
    if (!c.created_) {
        c.created_ = true;
        Guard(c, "OnCreate", [&] { c.OnCreate(); });
        if (!c.enabled_ || c.HasState(Component::StatePendingDestroy) ||
            !c.owner_->ActiveInHierarchy())
            return;
    }
    // Set before the hook, so a component that disables itself inside OnEnable still gets its
    // OnDisable.
    c.SetState(Component::StateEnabledNow, true);
    Guard(c, "OnEnable", [&] { c.OnEnable(); });
    // A component that has started goes straight back to the phases; any other waits for
    // StartPending. Enabled, disabled and enabled again before its start, it is queued twice, and
    // the started bit makes StartPending pass over the second entry.
    if (!c.HasState(Component::StateStarted))
        toStart_.emplace_back(&c);
    else
        JoinPhases(c);
}

// Does nothing without an earlier OnEnable, which keeps the two hooks paired. The bit is cleared
// before the hook, so a nested call from OnDisable returns at once.
void Engine::DisableComponent(Component& c) {
    if (!c.HasState(Component::StateEnabledNow)) return;
    c.SetState(Component::StateEnabledNow, false);
    LeavePhases(c);
    Guard(c, "OnDisable", [&] { c.OnDisable(); });
}

void Engine::Activate(GameObject& o) {
    // An index, with the size read anew each pass, lets hooks add components to this object during
    // the loop; an iterator could be invalidated.
    for (std::size_t i = 0; i < o.components_.size(); ++i) {
        Component& c = *o.components_[i];
        if (c.enabled_ && !c.HasState(Component::StatePendingDestroy) && o.ActiveInHierarchy())
            EnableComponent(c);
        else if (!c.created_ && !c.HasState(Component::StatePendingDestroy) &&
                 o.ActiveInHierarchy()) {
            // A disabled component on an active object is created too; only its OnEnable waits.
            c.created_ = true;
            Guard(c, "OnCreate", [&] { c.OnCreate(); });
        }
    }
}

void Engine::Deactivate(GameObject& o) {
    for (std::size_t i = 0; i < o.components_.size(); ++i) DisableComponent(*o.components_[i]);
}

// Inside a frame the object is only marked and stays in memory until ProcessDestroyed, so hooks
// still on the call stack can finish with it. Null and already marked objects are ignored.
void Engine::Destroy(GameObject* object) {
    if (!object || object->pendingDestroy_ || !object->Exists()) return;
    if (!inFrame_) {
        DestroyImmediate(object);
        return;
    }
    object->pendingDestroy_ = true;
    pendingObjects_.push_back(object);
}

void Engine::Destroy(Component* component) {
    if (!component || component->HasState(Component::StatePendingDestroy) || !component->Exists())
        return;
    if (!inFrame_) {
        RemoveComponentNow(*component);
        return;
    }
    // The mark takes the component out of look-ups by type at once, but its phase entries remain,
    // so hooks due later in this frame can still reach it.
    component->SetState(Component::StatePendingDestroy, true);
    pendingComponents_.push_back(component);
}

// Collects changed objects until TakeHierarchyChanges empties the record. The bound is tested
// before the repeat: with 64 entries held, the next call clears the list and sets overflowed, and
// nothing more is noted until the record is taken.
void Engine::NoteHierarchyChange(GameObject& object) {
    constexpr std::size_t Bound = 64;
    HierarchyChanges& c = hierarchyChanges_;
    if (c.overflowed) return;
    if (c.objects.size() >= Bound) {
        c.objects.clear();
        c.overflowed = true;
        return;
    }
    // Only immediate repeats are dropped: changes to A, A, B, A are kept as A, B, A.
    if (!c.objects.empty() && c.objects.back().Raw() == &object) return;
    c.objects.emplace_back(&object);
}

Engine::HierarchyChanges Engine::TakeHierarchyChanges() noexcept {
    return std::exchange(hierarchyChanges_, {});
}

void Engine::DestroyImmediate(GameObject* object) {
    if (!object || !object->Exists()) return;
    DestroyTree({object});
}

// The order matters: the hooks run while handles to the component still resolve, then the life
// token is cleared, and the lists are purged before the memory is released, because PurgeDead
// reads the components it tests.
void Engine::RemoveComponentNow(Component& c) {
    c.SetState(Component::StatePendingDestroy, true);
    NoteHierarchyChange(*c.owner_);
    DisableComponent(c);
    if (c.created_) Guard(c, "OnDestroy", [&] { c.OnDestroy(); });
    c.LifeToken()->alive = false;
    LeavePhases(c);
    PurgeDead();
    auto& owned = c.owner_->components_;
    for (auto ci = owned.begin(); ci != owned.end(); ++ci)
        if (ci->get() == &c) {
            owned.erase(ci);
            break;
        }
}

void Engine::DestroyTree(std::vector<GameObject*> roots) {
    // Collect every object of the trees, parents before children.
    std::vector<GameObject*> all;
    // A root lying inside another root's tree is met twice; the set keeps it single, so its
    // OnDestroy runs once.
    std::unordered_set<GameObject*> seen;
    for (auto* r : roots) {
        if (!r->Exists() || !seen.insert(r).second) continue;
        std::size_t start = all.size();
        all.push_back(r);
        for (std::size_t i = start; i < all.size(); ++i)
            for (auto* child : all[i]->children_)
                if (seen.insert(child).second) all.push_back(child);
    }
    // Deactivate whole trees first (OnDisable), then OnDestroy, then drop every handle at once.
    for (auto* o : all) o->pendingDestroy_ = true;
    for (auto* r : roots)
        if (r->Exists() && r->activeInHierarchy_) {
            // Reversing this walk puts children before their parents. For A with children B and C
            // the stack yields A, C, B, so OnDisable runs on B, C and then A.
            std::vector<GameObject*> stack{r};
            std::vector<GameObject*> order;
            while (!stack.empty()) {
                auto* o = stack.back();
                stack.pop_back();
                order.push_back(o);
                for (auto* child : o->children_) stack.push_back(child);
            }
            for (auto it = order.rbegin(); it != order.rend(); ++it) Deactivate(**it);
        }
    for (auto* o : all)
        for (std::size_t i = 0; i < o->components_.size(); ++i) {
            Component& c = *o->components_[i];
            c.SetState(Component::StatePendingDestroy, true);
            // A component whose OnCreate never ran gets no OnDestroy either.
            if (c.created_) Guard(c, "OnDestroy", [&] { c.OnDestroy(); });
        }
    // Handles are cut only after the last OnDestroy, so those hooks can still reach the other
    // objects of the trees.
    for (auto* o : all) {
        o->LifeToken()->alive = false;
        for (auto& c : o->components_) {
            c->LifeToken()->alive = false;
            LeavePhases(*c);
        }
    }
    PurgeDead();
    // A surviving parent must drop the root, or its child list would point at freed memory. Links
    // within the tree need no such care, as both ends go together.
    for (auto* r : roots)
        if (r->parent_ && r->parent_->Exists()) {
            std::erase(r->parent_->children_, r);
            NoteHierarchyChange(*r->parent_);
        }
    std::erase_if(objects_, [](const std::unique_ptr<GameObject>& o) { return !o->Exists(); });
}

// Expects life tokens already cleared and memory still valid, since it asks each component whether
// it exists. The phase lists are not handled here; callers use LeavePhases for those.
void Engine::PurgeDead() {
    // One pass over the master list; while a phase loop runs, dead slots become null instead.
    auto dead = [](Component* c) { return c && !c->Exists(); };
    std::erase_if(added_, dead);
    if (iterating_) {
        for (auto& c : components_)
            if (dead(c)) {
                c = nullptr;
                componentsDirty_ = true;
            }
    } else {
        std::erase_if(components_, [&](Component* c) { return !c || dead(c); });
    }
}

void Engine::ProcessDestroyed() {
    // Repeats because an OnDestroy may request further destruction, which lands in the queues just
    // emptied.
    while (!pendingObjects_.empty() || !pendingComponents_.empty()) {
        auto objects = std::move(pendingObjects_);
        pendingObjects_.clear();
        auto comps = std::move(pendingComponents_);
        pendingComponents_.clear();
        // A component whose object is going as well is left to DestroyTree, so its hooks run once
        // and in the order of the tree.
        for (auto* c : comps)
            if (c->Exists() && c->owner_->Exists() && !c->owner_->pendingDestroy_)
                RemoveComponentNow(*c);
        std::vector<GameObject*> roots;
        for (auto* o : objects)
            if (o->Exists()) roots.push_back(o);
        if (!roots.empty()) DestroyTree(roots);
    }
}

std::vector<GameObject*> Engine::Objects() const {
    std::vector<GameObject*> out;
    out.reserve(objects_.size());
    for (const auto& o : objects_)
        if (o->Exists() && !o->pendingDestroy_) out.push_back(o.get());
    return out;
}

std::vector<GameObject*> Engine::RootObjects() const {
    std::vector<GameObject*> out;
    for (const auto& o : objects_)
        if (o->Exists() && !o->pendingDestroy_ && !o->parent_) out.push_back(o.get());
    return out;
}

// An exact name anywhere wins over a path match, because the second pass starts only after the
// first has found nothing. Within a pass the first match in objects_ is returned.
GameObject* Engine::FindObject(std::string_view nameOrPath, bool includeInactive) const {
    for (const auto& o : objects_) {
        if (!o->Exists() || o->pendingDestroy_) continue;
        if (!includeInactive && !o->ActiveInHierarchy()) continue;
        if (o->name_ == nameOrPath) return o.get();
    }
    for (const auto& o : objects_) {
        if (!o->Exists() || o->pendingDestroy_) continue;
        if (!includeInactive && !o->ActiveInHierarchy()) continue;
        const std::string path = o->Path();
        // The match must begin at a separator. "Panel/Button" (12 characters) fits the path
        // "Menu/Panel/Button" (17), as index 17 - 12 - 1 = 4 holds '/'; "Button" does not fit
        // "Menu/SubButton".
        if (path.size() > nameOrPath.size() && path.ends_with(nameOrPath) &&
            path[path.size() - nameOrPath.size() - 1] == '/')
            return o.get();
    }
    return nullptr;
}

// ---------------------------------------------------------------- screens

void Engine::RegisterScreen(std::string name, ScreenBuilder builder) {
    // Registering a name again replaces its builder.
    screens_[std::move(name)] = std::move(builder);
}

bool Engine::HasScreen(std::string_view name) const {
    return screens_.find(name) != screens_.end();
}

std::vector<std::string> Engine::ScreenNames() const {
    std::vector<std::string> out;
    for (const auto& [name, _] : screens_) out.push_back(name);
    return out;
}

bool Engine::LoadScreen(std::string_view name) {
    if (!HasScreen(name)) {
        log_.Error("Screen '" + std::string(name) + "' is not registered");
        return false;
    }
    // Inside a frame the load waits for the frame's end, and a later request replaces an earlier
    // one. The result true means the request was accepted, not that the screen is up.
    if (inFrame_) {
        pendingScreen_ = std::string(name);
        screenPending_ = true;
    } else {
        PerformScreenLoad(std::string(name));
    }
    return true;
}

void Engine::AddStartupHook(std::function<void(Engine&)> hook) {
    // Hooks wait for the first screen to be built; one added after that runs at once.
    if (startupHooksRan_) {
        hook(*this);
        return;
    }
    startupHooks_.push_back(std::move(hook));
}

void Engine::PerformScreenLoad(const std::string& name) {
    std::vector<GameObject*> doomed;
    // Roots with keep_ set survive together with their children. The old trees go while
    // activeScreen_ still has the old name, which their hooks may read.
    for (const auto& o : objects_)
        if (o->Exists() && !o->parent_ && !o->keep_) doomed.push_back(o.get());
    if (!doomed.empty()) DestroyTree(doomed);
    activeScreen_ = name;
    auto builder = screens_.at(name);  // copy: a builder may register screens
    builder(*this);
    ++screensLoaded_;
    ScreenLoaded.Raise(name);
    if (!startupHooksRan_) {
        // Set before the loop, so a hook that adds another has it run immediately instead of
        // leaving it in a queue that is not read again.
        startupHooksRan_ = true;
        auto hooks = std::move(startupHooks_);
        startupHooks_.clear();
        for (auto& h : hooks) h(*this);
    }
}

// ---------------------------------------------------------------- frames

void Engine::StartPending() {
    MergeAdded();
    // An OnStart may enable further components, so batches are taken until none is left and these
    // start in the same call.
    while (!toStart_.empty()) {
        auto batch = std::move(toStart_);
        toStart_.clear();
        // Components destroyed before their start are gone from the pool: never read them.
        std::erase_if(batch, [](const Handle<Component>& h) { return !h.Exists(); });
        // Execution order decides, then the order of adding: components with (order, sequence) of
        // (0, 7), (-1, 9) and (0, 3) start as 9, 3, 7.
        std::stable_sort(batch.begin(), batch.end(), [](const auto& a, const auto& b) {
            const Component* ca = a.Raw();
            const Component* cb = b.Raw();
            if (ca->ExecutionOrder() != cb->ExecutionOrder())
                return ca->ExecutionOrder() < cb->ExecutionOrder();
            return ca->sequence_ < cb->sequence_;
        });
        for (auto& h : batch) {
            Component* c = h.Get();
            // An earlier OnStart of this batch may have destroyed or disabled the component. A
            // disabled one is dropped here and queued again when it is next enabled.
            if (!c || c->HasState(Component::StateStarted) ||
                !c->HasState(Component::StateEnabledNow) ||
                c->HasState(Component::StatePendingDestroy))
                continue;
            c->SetState(Component::StateStarted, true);
            Guard(*c, "OnStart", [&] { c->OnStart(); });
            JoinPhases(*c);
        }
        MergeAdded();
    }
}

template <class F>
void Engine::RunPhase(Phase phase, const char* hook, F&& call) {
    // A phase list holds exactly the started, enabled components that use the hook; whoever
    // leaves it meanwhile becomes null, and joiners wait for the next merge, so the loop keeps
    // its size and needs no other test.
    const int p = static_cast<int>(phase);
    auto& list = phaseLists_[p];
    // While this is set, JoinPhases and MergeAdded put off their changes, so the vector cannot
    // reallocate and the raw pointer taken next stays valid.
    iterating_ = true;
    Component** items = list.data();
    const std::size_t count = list.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* c = items[i];
        if (!c) continue;
        // Caught per component, so a failure costs only that component's call and iterating_ is
        // still cleared after the loop.
        try {
            call(*c);
        } catch (const std::exception& e) {
            log_.Error(std::string(hook) + " of " + c->Name() + " failed: " + e.what(),
                       &c->Owner());
        } catch (...) {
            log_.Error(std::string(hook) + " of " + c->Name() + " failed", &c->Owner());
        }
    }
    iterating_ = false;
}

void Engine::RunFrame() {
    if (shutDown_) return;
    inFrame_ = true;
    const double now = clock_->Now();
    double dt = now - time_.lastFrameReal_;
    // A clock that went backwards counts as no time passed.
    if (dt < 0) dt = 0;
    time_.lastFrameReal_ = now;
    ++time_.frameCount_;
    // The cap cuts a long gap instead of spreading it over later frames. With a cap of 0.1 and a
    // scale of 0.5, a gap of 0.4 seconds gives 0.1 unscaled and 0.05 of game time.
    time_.unscaledDeltaTime_ = std::min(dt, time_.maximumDeltaTime_);
    time_.deltaTime_ = time_.unscaledDeltaTime_ * time_.timeScale_;
    time_.unscaledTime_ += time_.unscaledDeltaTime_;
    time_.time_ += time_.deltaTime_;

    input_.BeginFrame();

    // Physics steps at a fixed rate of game time, at most a few per frame.
    time_.fixedAccumulator_ += time_.deltaTime_;
    int steps = 0;
    // With a fixed step of 0.02, a frame of 0.05 runs two steps and carries 0.01 to the next
    // frame. StartPending comes before each step, so OnStart precedes a component's first physics
    // step.
    while (time_.fixedAccumulator_ >= time_.fixedDeltaTime_ && steps < 8) {
        time_.fixedAccumulator_ -= time_.fixedDeltaTime_;
        ++steps;
        StartPending();
        RunPhase(Phase::Physics, "OnPhysicsStep", [](Component& c) { c.OnPhysicsStep(); });
        PhysicsStepped.Raise();
    }
    // Time left after the eighth step is dropped, so a slow frame cannot build a backlog that
    // slows the following ones. With a step of 0.02 and 0.25 waiting, 0.16 is simulated and 0.09
    // discarded.
    if (steps == 8) time_.fixedAccumulator_ = 0;

    StartPending();
    DeliverNativeMessages();
    BeforeUpdate.Raise();
    RunPhase(Phase::Update, "OnUpdate", [](Component& c) { c.OnUpdate(); });
    routines_.Tick(false);
    RunPhase(Phase::LateUpdate, "OnLateUpdate", [](Component& c) { c.OnLateUpdate(); });
    AfterLateUpdate.Raise();

    routines_.Tick(true);
    // Destruction comes after both routine passes and before a waiting screen load, so the load
    // starts without leftovers from this frame.
    ProcessDestroyed();
    if (screenPending_) {
        screenPending_ = false;
        // The request is taken out before the load, since the builder may call LoadScreen itself.
        auto name = std::move(pendingScreen_);
        pendingScreen_.clear();
        inFrame_ = false;  // the load itself runs outside the frame: destruction is immediate
        PerformScreenLoad(name);
    }
    MergeAdded();
    inFrame_ = false;
    FrameEnded.Raise();
}

void Engine::StepFrame() {
    if (!virtualClock_) throw std::logic_error("StepFrame needs the virtual clock");
    // At a target rate of 50 each step moves the clock by 0.02 seconds, whatever the real time
    // taken.
    virtualClock_->Advance(1.0 / time_.TargetFrameRate());
    RunFrame();
}

void Engine::StepFrames(int count) {
    for (int i = 0; i < count && !quitRequested_; ++i) StepFrame();
}

void Engine::StepSeconds(double seconds) {
    if (!virtualClock_) throw std::logic_error("StepSeconds needs the virtual clock");
    // The small slack absorbs rounding: five steps of 0.02 that add up to just under 0.1 would
    // otherwise cost a sixth frame. Only whole frames run, so 0.05 seconds at that rate takes
    // three.
    const double end = virtualClock_->Now() + seconds - 1e-9;
    while (virtualClock_->Now() < end && !quitRequested_) StepFrame();
}

// ---------------------------------------------------------------- application events

void Engine::SetPaused(bool paused) {
    // Components added since the last merge are not in components_ yet and would miss the notice.
    if (!inFrame_) MergeAdded();
    paused_ = paused;
    auto list = components_;
    for (auto* c : list)
        if (c && c->HasState(Component::StateEnabledNow) && c->Exists() &&
            !c->HasState(Component::StatePendingDestroy))
            Guard(*c, "OnApplicationPause", [&] { c->OnApplicationPause(paused); });
}

void Engine::SetFocus(bool focused) {
    if (!inFrame_) MergeAdded();
    focused_ = focused;
    auto list = components_;
    for (auto* c : list)
        if (c && c->HasState(Component::StateEnabledNow) && c->Exists() &&
            !c->HasState(Component::StatePendingDestroy))
            Guard(*c, "OnApplicationFocus", [&] { c->OnApplicationFocus(focused); });
}

// Quit hooks and Stopping come first, while objects and preferences still work; then the trees go,
// kept roots included. Later calls return at once, and RunFrame does nothing from then on.
void Engine::Shutdown() {
    if (shutDown_) return;
    if (!inFrame_) MergeAdded();
    auto list = components_;
    for (auto* c : list)
        if (c && c->HasState(Component::StateEnabledNow) && c->Exists() &&
            !c->HasState(Component::StatePendingDestroy))
            Guard(*c, "OnApplicationQuit", [&] { c->OnApplicationQuit(); });
    Stopping.Raise();
    shutDown_ = true;
    inFrame_ = false;
    // The queued destructions can be dropped, because the trees destroyed below contain their
    // targets.
    pendingObjects_.clear();
    pendingComponents_.clear();
    std::vector<GameObject*> roots;
    for (const auto& o : objects_)
        if (o->Exists() && !o->parent_) roots.push_back(o.get());
    if (!roots.empty()) DestroyTree(roots);
    routines_.Clear();
    // Saved last, so values written by OnDisable or OnDestroy during the teardown are included.
    if (prefs_) {
        prefs_->Save();
        prefs_.reset();
    }
}

void Engine::SendNativeMessage(std::string objectName, std::string method, std::string argument) {
    // Only queues the message under the lock, so other threads may call this; the hooks run later,
    // in RunFrame.
    std::lock_guard lock(nativeMutex_);
    nativeQueue_.push_back({std::move(objectName), std::move(method), std::move(argument)});
}

void Engine::DeliverNativeMessages() {
    std::vector<NativeMessage> batch;
    {
        // The queue is swapped out and the lock released before the hooks run. A hook can
        // therefore send a message without blocking itself, and that message waits for the next
        // frame.
        std::lock_guard lock(nativeMutex_);
        batch.swap(nativeQueue_);
    }
    for (const auto& m : batch) {
        GameObject* target = FindObject(m.objectName);
        if (!target) {
            log_.Warning("Native message '" + m.method + "': no active object '" + m.objectName +
                         "'");
            continue;
        }
        bool taken = false;
        for (auto* c : target->GetComponents<Component>()) {
            if (!c->IsActiveAndEnabled()) continue;
            // The call stands before `|| taken`, so later components get the message even after
            // one has accepted it. If the hook throws, taken keeps its value.
            Guard(*c, "OnNativeMessage",
                  [&] { taken = c->OnNativeMessage(m.method, m.argument) || taken; });
        }
        if (!taken)
            log_.Warning("Native message '" + m.method + "' has no receiver on '" + m.objectName +
                         "'");
    }
}

}  // namespace engine
