#pragma once
// One running engine: owns every object, the clocks and time values, screens, routines, the
// preference store, resources, application facts, input and the engine log. Class-level state of
// the layers above lives in State<T>(), so every test starts from a fresh engine.
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/app/Application.h"
#include "engine/core/GameObject.h"
#include "engine/events/CallbackList.h"
#include "engine/input/Input.h"
#include "engine/log/EngineLog.h"
#include "engine/resources/Resources.h"
#include "engine/routines/Routine.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/time/Clock.h"
#include "engine/time/Time.h"

namespace engine {

struct EngineOptions {
    // The clock to read; null selects a virtual clock owned by the engine.
    std::shared_ptr<IClock> clock;
    std::filesystem::path persistentDataPath;  // empty: the user's default data directory
    std::filesystem::path resourcesRoot;       // empty: Resources::DefaultRoot()
    bool echoLogToStderr = true;
    bool batchMode = false;
};

class Engine {
  public:
    using ScreenBuilder = std::function<void(Engine&)>;

    explicit Engine(EngineOptions options = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine created last and not yet destroyed; the static faces of the layers above use it.
    [[nodiscard]] static Engine* Current() noexcept;
    [[nodiscard]] static Engine& Get();

    [[nodiscard]] EngineLog& Log() noexcept { return log_; }
    [[nodiscard]] Time& GetTime() noexcept { return time_; }
    [[nodiscard]] const Time& GetTime() const noexcept { return time_; }
    [[nodiscard]] IClock& Clock() noexcept { return *clock_; }
    // The engine's own virtual clock, or null when a real clock was given.
    [[nodiscard]] VirtualClock* GetVirtualClock() noexcept { return virtualClock_; }
    [[nodiscard]] Application& App() noexcept { return app_; }
    [[nodiscard]] Resources& GetResources() noexcept { return resources_; }
    [[nodiscard]] Input& GetInput() noexcept { return input_; }
    [[nodiscard]] RoutineScheduler& Routines() noexcept { return routines_; }
    // Opened on first use in the persistent data directory.
    [[nodiscard]] PreferenceStore& Prefs();
    void ClosePrefs();

    // Per-engine class-level state of type T, made on first use, destroyed with the engine in
    // reverse order of creation.
    template <class T>
    T& State() {
        const void* key = StateKey<T>();
        auto it = state_.find(key);
        if (it == state_.end()) {
            auto made = std::make_shared<T>();
            stateOrder_.push_back(made);
            it = state_.emplace(key, made).first;
        }
        return *static_cast<T*>(it->second.get());
    }
    template <class T>
    [[nodiscard]] T* FindState() const {
        auto it = state_.find(StateKey<T>());
        return it == state_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    // ---- objects
    GameObject& CreateObject(std::string name, GameObject* parent = nullptr);
    // Deferred to the end of the frame (at once when no frame runs); children go with it.
    void Destroy(GameObject* object);
    void Destroy(Component* component);
    void DestroyImmediate(GameObject* object);
    // Objects whose activity, parent, children or components changed, kept for the layers that
    // derive state from the hierarchy (the UI layout). Past a bound only `overflowed` is kept.
    struct HierarchyChanges {
        std::vector<Handle<GameObject>> objects;
        bool overflowed = false;
    };
    void NoteHierarchyChange(GameObject& object);
    [[nodiscard]] HierarchyChanges TakeHierarchyChanges() noexcept;
    // Every live object, in creation order.
    [[nodiscard]] std::vector<GameObject*> Objects() const;
    [[nodiscard]] std::vector<GameObject*> RootObjects() const;
    // The first object whose name is `name`, or whose path from its root ends with `name`.
    [[nodiscard]] GameObject* FindObject(std::string_view nameOrPath,
                                         bool includeInactive = false) const;
    template <class T>
    [[nodiscard]] std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (const auto& o : objects_) {
            if (o->pendingDestroy_ || !o->Exists()) continue;
            if (!includeInactive && !o->ActiveInHierarchy()) continue;
            for (auto* t : o->GetComponents<T>()) out.push_back(t);
        }
        return out;
    }
    template <class T>
    [[nodiscard]] T* FindObjectOfType(bool includeInactive = false) const {
        for (const auto& o : objects_) {
            if (o->pendingDestroy_ || !o->Exists()) continue;
            if (!includeInactive && !o->ActiveInHierarchy()) continue;
            if (auto* t = o->GetComponent<T>()) return t;
        }
        return nullptr;
    }

    // ---- screens
    void RegisterScreen(std::string name, ScreenBuilder builder);
    [[nodiscard]] bool HasScreen(std::string_view name) const;
    [[nodiscard]] std::vector<std::string> ScreenNames() const;
    // Loads at the end of the current frame, or at once when no frame is running. Every object
    // not kept across loads is destroyed; the new screen's components start before its first
    // frame. Returns false (with an error log) for an unknown name.
    bool LoadScreen(std::string_view name);
    [[nodiscard]] const std::string& ActiveScreen() const noexcept { return activeScreen_; }
    [[nodiscard]] int ScreensLoaded() const noexcept { return screensLoaded_; }
    // Raised after a screen was built, with its name.
    CallbackList<const std::string&> ScreenLoaded;
    // Runs once, right after the first screen has loaded (framework start-up).
    void AddStartupHook(std::function<void(Engine&)> hook);

    // ---- frames
    // One frame at the clock's current time.
    void RunFrame();
    // Virtual clock only: advances by one frame of the target frame rate, then runs it.
    void StepFrame();
    void StepFrames(int count);
    // Virtual clock only: runs frames of the target frame rate until `seconds` have passed.
    void StepSeconds(double seconds);
    [[nodiscard]] bool InFrame() const noexcept { return inFrame_; }

    // Hooks of the layers inside the engine (event system, physics world, renderer).
    CallbackList<> BeforeUpdate;     // after input, before components' updates
    CallbackList<> PhysicsStepped;   // after each physics step of the components
    CallbackList<> AfterLateUpdate;  // after late update: the frame is ready to draw
    CallbackList<> FrameEnded;       // after destruction and screen loads

    // ---- application events
    void SetPaused(bool paused);
    void SetFocus(bool focused);
    [[nodiscard]] bool Paused() const noexcept { return paused_; }
    [[nodiscard]] bool Focused() const noexcept { return focused_; }
    // Asks the runner to stop after this frame.
    void RequestQuit() noexcept { quitRequested_ = true; }
    [[nodiscard]] bool QuitRequested() const noexcept { return quitRequested_; }
    // Delivers the application quit to every active component, destroys every object and
    // closes the preference store. Idempotent; the destructor calls it.
    void Shutdown();
    // Raised once by Shutdown, after the quit reached the components, before objects go: the
    // moment to stop threads that call into the engine and to flush files.
    CallbackList<> Stopping;

    // ---- native messages
    // Queues `method` with `argument` for the active object named `objectName` (a name or a path
    // end, as FindObject takes it). Callable from any thread; delivered on the main thread at the
    // start of the next frame, before the updates, to the object's enabled components through
    // OnNativeMessage. A missing object or a method no component takes is logged as a warning.
    void SendNativeMessage(std::string objectName, std::string method, std::string argument = {});
    // Delivers what is queued now, in queueing order (the frame does it by itself).
    void DeliverNativeMessages();

  private:
    friend class GameObject;
    friend class Component;

    void OnComponentAttached(Component& c);
    void Activate(GameObject& o);    // created/enabled hooks after becoming active
    void Deactivate(GameObject& o);  // disabled hooks after becoming inactive
    void EnableComponent(Component& c);
    void DisableComponent(Component& c);
    void StartPending();
    void ProcessDestroyed();
    void DestroyTree(std::vector<GameObject*> roots);
    void PerformScreenLoad(const std::string& name);
    void RemoveComponentNow(Component& c);
    void PurgeDead();
    void MergeAdded();
    template <class F>
    void Guard(Component& c, const char* hook, F&& f);
    enum class Phase { Update = 0, LateUpdate = 1, Physics = 2 };
    static constexpr int PhaseCount = 3;
    static constexpr std::uint8_t SkipBit(int phase) noexcept {
        return phase == 0   ? Component::StateNoUpdate
               : phase == 1 ? Component::StateNoLateUpdate
                            : Component::StateNoPhysicsStep;
    }
    static void InsertSorted(std::vector<Component*>& list, Component* c);
    void JoinPhases(Component& c);
    void LeavePhase(Component& c, int phase);
    void LeavePhases(Component& c);
    // Called by the base hooks: the component does not use this phase.
    void HookUnused(Component& c, std::uint8_t skipBit);
    template <class F>
    void RunPhase(Phase phase, const char* hook, F&& call);
    std::shared_ptr<Life> OwnerLife(const Component& c) const;

    std::shared_ptr<IClock> clock_;
    VirtualClock* virtualClock_ = nullptr;
    EngineLog log_;
    Time time_;
    Application app_;
    Resources resources_;
    Input input_;
    RoutineScheduler routines_;
    std::unique_ptr<PreferenceStore> prefs_;

    // Declared before the objects so it outlives every component allocated from it.
    std::pmr::unsynchronized_pool_resource componentPool_;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<Component*> components_;  // sorted by (order, sequence); null slots compacted
    // Per-phase lists of the started, enabled components that use the hook; each component
    // knows its slot, so leaving costs nothing. Null slots are compacted between phases.
    std::array<std::vector<Component*>, PhaseCount> phaseLists_;
    std::array<bool, PhaseCount> phaseDirty_{};
    std::vector<Handle<Component>> becameRunnable_;  // joined while a phase ran
    bool iterating_ = false;
    bool componentsDirty_ = false;
    std::vector<Component*> added_;  // attached since the last merge into components_
    std::vector<Handle<Component>> toStart_;
    std::vector<GameObject*> pendingObjects_;
    std::vector<Component*> pendingComponents_;
    std::uint64_t nextSequence_ = 1;

    std::map<std::string, ScreenBuilder, std::less<>> screens_;
    std::string activeScreen_;
    std::string pendingScreen_;
    bool screenPending_ = false;
    int screensLoaded_ = 0;
    std::vector<std::function<void(Engine&)>> startupHooks_;
    bool startupHooksRan_ = false;

    bool inFrame_ = false;
    HierarchyChanges hierarchyChanges_;
    bool paused_ = false;
    bool focused_ = true;
    bool quitRequested_ = false;
    bool shutDown_ = false;

    struct NativeMessage {
        std::string objectName;
        std::string method;
        std::string argument;
    };
    std::mutex nativeMutex_;
    std::vector<NativeMessage> nativeQueue_;

    // Keyed by an address per state type. Not by type_index: two file-local types of one name
    // (each in its own unnamed namespace) can compare equal as type_info by name.
    template <class T>
    static const void* StateKey() noexcept {
        static const char key = 0;
        return &key;
    }
    std::unordered_map<const void*, std::shared_ptr<void>> state_;
    std::vector<std::shared_ptr<void>> stateOrder_;
    Engine* previousCurrent_ = nullptr;
};

}  // namespace engine
