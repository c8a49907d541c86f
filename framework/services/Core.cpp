/*
 * Turns a table of service declarations and the loaded configuration into a running set of
 * services, and takes them down again. A start-up goes from configuration through an optional
 * remote handler to discovery, dependency sorting, instance creation and then a loop that starts
 * one service after another. The loop leaves when a service finishes asynchronously, and that
 * service's callback enters it again. Teardown walks the same list backwards with the same wait
 * fields. Progress lives in one CoreState per engine, and its run number tells callbacks of the
 * current pass from those of an abandoned one.
 */
#include "framework/services/Core.h"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "framework/config/Config.h"
#include "framework/config/ConfigTools.h"
#include "framework/config/EngineState.h"
#include "framework/logging/Log.h"
#include "framework/services/ActivityService.h"
#include "framework/services/AsyncCoreService.h"
#include "framework/services/CoreServiceInterfaces.h"
#include "framework/services/Exceptions.h"
#include "framework/services/InputService.h"
#include "framework/services/LoggerConfiguratorService.h"
#include "framework/services/RemoteConfigHandler.h"
#include "framework/services/ServicesFacadeConfigNode.h"
#include "framework/services/StartupTimeline.h"
#include "framework/threading/IFrameHostService.h"

namespace tessary {

namespace {

// One service of a start-up: its class, the interface it is identified by (the class itself for
// an optional service without identifying interface) and, for a core service, its interface.
struct StartupEntry {
    const ServiceDeclaration* cls = nullptr;
    const ServiceDeclaration* identifying = nullptr;
    const ServiceDeclaration* coreInterface = nullptr;
    std::shared_ptr<ICoreServiceBase> instance;
    // `visited` is set when the sort enters the entry and `appended` when all its dependencies are
    // placed. Visited but not yet appended means the entry is on the current path, so meeting it
    // again is a cycle.
    bool visited = false;
    bool appended = false;
    // Indices into the vector Discover returned. They mean nothing for CoreState::order, which
    // holds the entries in another sequence.
    std::vector<std::size_t> dependencies;

    [[nodiscard]] std::string Description() const {
        return cls->FullName() + " (" + identifying->FullName() + ")";
    }
    // Whether the start-up fails when this service fails.
    [[nodiscard]] bool FailsCoreInitialization() const {
        // For an optional service the identifying interface decides, or the class itself when it
        // has none.
        return (coreInterface ? coreInterface : identifying)->FailsCoreInitialization();
    }
};

// All mutable data of the registry. Copying is disabled because a copy would hold the same wait
// tokens and its destructor would remove the original's subscriptions.
struct CoreState {
    CoreState() = default;
    CoreState(const CoreState&) = delete;
    CoreState& operator=(const CoreState&) = delete;
    ~CoreState() { RemoveWait(); }

    std::shared_ptr<const ServiceTable> tableOverride;
    std::shared_ptr<const ServiceTable> table;  // of the last start-up; entries point into it
    std::shared_ptr<tessary::Config> config;
    std::shared_ptr<ServicesFacadeConfigNode> facade;
    std::shared_ptr<IRemoteConfigHandler> remoteConfigHandler;
    std::vector<StartupEntry> order;  // start-up order
    // Instances by class, kept across a Deinitialize so a new start-up reuses them.
    std::vector<std::pair<std::type_index, std::shared_ptr<ICoreServiceBase>>> instances;
    // Non-owning pointers indexed by CoreProperty. `instances` keeps the objects alive, so whoever
    // clears it has to reset this array too, as EndTeardown does.
    std::array<ICoreServiceBase*, CorePropertyCount> properties{};
    std::vector<engine::Handle<engine::GameObject>> frameworkScene;

    bool isInitialized = false;
    bool isInitializing = false;
    bool isDeinitializing = false;
    bool isShuttingDown = false;
    engine::CallbackList<> willInitialize;
    engine::CallbackList<> initializationSucceeded;
    engine::CallbackList<> initializationFailed;
    engine::CallbackList<> willDeinitialize;
    engine::CallbackList<> deinitialized;

    // The running start-up or teardown; callbacks of an earlier one are ignored.
    std::uint64_t run = 0;
    // During a start-up, the index in `order` of the service being started; it moves on once that
    // service's result has been accepted.
    std::size_t next = 0;
    Core::InitializeCallback initializeCallback;
    Core::DeinitializeCallback deinitializeCallback;
    // Kept here rather than passed along, because a teardown with asynchronous services ends in a
    // later callback, long after ShutDown returned.
    bool clearInstances = false;

    // The asynchronous service being waited for, and whether its call came back while it was
    // being started (then `result` holds it).
    IAsyncCoreService* awaiting = nullptr;
    std::shared_ptr<ICoreServiceBase> awaitingInstance;  // keeps `awaiting` alive
    std::array<engine::CallbackToken, 2> waitTokens{};
    bool starting = false;
    std::optional<bool> result;
    std::size_t timelineEntry = 0;  // the start-up timeline's entry of the service being started

    // Ends the current wait, and does nothing harmful when there is none. The raw pointer is used
    // for unsubscribing before `awaitingInstance` lets go, since that reference may be what keeps
    // the service alive.
    void RemoveWait() {
        if (awaiting)
            for (const engine::CallbackToken token : waitTokens) {
                awaiting->InitializationSucceeded().Remove(token);
                awaiting->InitializationFailed().Remove(token);
                awaiting->Deinitialized().Remove(token);
            }
        awaiting = nullptr;
        awaitingInstance.reset();
        waitTokens = {};
    }
};

CoreState& State() {
    return EngineState<CoreState>();
}

// ------------------------------------------------------------------------------- discovery

std::string TextAt(const PropertyTree* tree, std::string_view key) {
    // A missing tree, a missing key and a value that is not a string all come out as empty text,
    // which ResolveCoreServiceClass takes as "not configured".
    if (!tree) return {};
    const Property* property = tree->FindProperty(key);
    return property && property->type == PropertyType::String ? property->value : std::string();
}

// The class implementing core interface `service`, from its configured path or its default.
const ServiceDeclaration* ResolveCoreServiceClass(const ServiceTable& table,
                                                  const ServiceDeclaration& service,
                                                  const PropertyTree* servicesConfig) {
    const auto& key = service.GetServiceTypeKey();
    if (!key) {
        Log::ErrorFormat(
            "Cannot Initialize Service of type {0}. No 'ServiceTypeKeyAttribute' found on it.",
            service.FullName());
        return nullptr;
    }
    // A configured path wins over the default. If it names an unknown class the result is null and
    // the default is not tried, so Discover leaves that core service out of the start-up.
    const std::string configured = TextAt(servicesConfig, key->path);
    if (!configured.empty()) {
        const ServiceDeclaration* cls = table.FindClass(configured);
        if (!cls)
            Log::ErrorFormat(
                "The reflected type {0} was not found in Assembly. This might have happened "
                "because of namespace change. Please verify your 'Services Facade Config'",
                configured);
        return cls;
    }
    return key->defaultType.empty() ? nullptr : table.FindClass(key->defaultType);
}

// A configuration key is what makes an interface a core one; an interface without a key does not
// count, even if it has a registry property.
bool IsCoreInterface(const ServiceDeclaration& declaration) {
    return declaration.IsInterface() && declaration.GetServiceTypeKey().has_value();
}

// Optional services in discovery order, then the core services that have a class.
std::vector<StartupEntry> Discover(const ServiceTable& table, const tessary::Config& config) {
    const PropertyTree* servicesConfig =
        config.Tree().Resolve(ServicesFacadeConfigNode::ServicesConfigPath);
    std::vector<const ServiceDeclaration*> coreInterfaces;
    for (const ServiceDeclaration& declaration : table.Declarations())
        if (IsCoreInterface(declaration)) coreInterfaces.push_back(&declaration);

    std::vector<StartupEntry> entries;
    for (const ServiceDeclaration& declaration : table.Declarations()) {
        if (!declaration.IsConcreteClass()) continue;
        // Classes that implement a core interface are not optional services. They enter through
        // the configuration below, so with two implementations of one core interface only the
        // class chosen there gets an entry for it.
        const bool implementsCore = std::any_of(
            declaration.Interfaces().begin(), declaration.Interfaces().end(),
            [&](std::type_index implemented) {
                return std::any_of(coreInterfaces.begin(), coreInterfaces.end(),
                                   [&](const ServiceDeclaration* core) {
                                       return table.DerivesFrom(implemented, core->Type());
                                   });
            });
        if (implementsCore) continue;
        StartupEntry entry;
        entry.cls = &declaration;
        entry.identifying = &declaration;
        // The first implemented interface marked as identifying wins, so the order of Interfaces()
        // matters when a class has several.
        for (const std::type_index implemented : declaration.Interfaces())
            if (const ServiceDeclaration* face = table.Find(implemented);
                face && face->IsServiceIdentifyingType()) {
                entry.identifying = face;
                break;
            }
        entries.push_back(std::move(entry));
    }
    // A registry property's interface without configuration path is a declaration mistake.
    for (const ServiceDeclaration& declaration : table.Declarations())
        if (declaration.IsInterface() && !declaration.GetServiceTypeKey() &&
            declaration.Property() != CoreProperty::None)
            (void)ResolveCoreServiceClass(table, declaration, servicesConfig);
    for (const ServiceDeclaration* core : coreInterfaces) {
        const ServiceDeclaration* cls = ResolveCoreServiceClass(table, *core, servicesConfig);
        // A core interface without a class is no error at this point. It shows up later if some
        // service requires it, as a missing requirement in CheckRequired.
        if (!cls) continue;
        StartupEntry entry;
        entry.cls = cls;
        entry.identifying = core;
        entry.coreInterface = core;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// ------------------------------------------------------------------------------- ordering

std::string DisplayName(const ServiceTable& table, std::type_index type) {
    // Types absent from the table have no declared name, so the text falls back to the
    // implementation-defined name from type_index.
    const std::string_view declared = table.NameOf(type);
    return declared.empty() ? std::string(type.name()) : std::string(declared);
}

// The part after the last dot, for example "tessary.IAudioService" gives "IAudioService"; a name
// without a dot is returned whole. The result is a view into the argument, so it must not outlive
// it.
std::string_view ShortNameOf(std::string_view fullName) {
    const auto dot = fullName.rfind('.');
    return dot == std::string_view::npos ? fullName : fullName.substr(dot + 1);
}

// Sorts the entries by their declared dependencies and checks the required ones on the way. It
// refers to the caller's vector and writes its flags and dependency lists, so that vector must not
// be resized or moved from until Sort has returned.
class ServiceOrdering {
  public:
    ServiceOrdering(const ServiceTable& table, std::vector<StartupEntry>& entries)
        : table_(table), entries_(entries) {
        for (const ServiceDeclaration& declaration : table.Declarations())
            if (IsCoreInterface(declaration)) coreInterfaces_.push_back(declaration.Type());
    }

    // Depth-first, dependencies first. Throws CyclicDependencyError.
    std::vector<std::size_t> Sort() {
        // Entries without mutual dependencies keep their discovery order. With entries 0, 1 and 2
        // where only 0 depends on something, namely 2, Visit(0) first places 2, then 0, and the
        // loop adds 1, which gives 2, 0, 1.
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (!entries_[i].visited) Visit(i);
        return sorted_;
    }
    // Meaningful after Sort. A failed check does not stop the sort, so the faulty requirements of
    // further services are logged in the same attempt, unless a cycle throws first.
    [[nodiscard]] bool DependencyCheckFailed() const noexcept { return failed_; }

  private:
    void Visit(std::size_t index) {
        StartupEntry& entry = entries_[index];
        // This test has to precede the cycle test: a finished entry is also marked visited, and
        // two services sharing one dependency are no cycle.
        if (entry.appended) return;
        // Reached while the entry is still on the recursion path. If A needs B and B needs A,
        // Visit(A) calls Visit(B), which calls Visit(A) again and ends here. An entry that matches
        // its own dependency list ends here too.
        if (entry.visited) throw CyclicDependencyError(entry.Description());
        entry.visited = true;
        ComputeDependencies(index);
        for (const std::size_t dependency : entries_[index].dependencies) Visit(dependency);
        entries_[index].appended = true;
        sorted_.push_back(index);
    }

    // Normally the requested type has to be the entry's class or identifying type exactly. A type
    // marked obsolete also matches through inheritance in either direction, so requests for an old
    // interface find services identified by a related one.
    [[nodiscard]] bool Matches(const StartupEntry& entry, std::type_index face) const {
        if (entry.cls->Type() == face || entry.identifying->Type() == face) return true;
        const ServiceDeclaration* declaration = table_.Find(face);
        if (!declaration || !declaration->IsObsolete()) return false;
        return table_.DerivesFrom(entry.identifying->Type(), face) ||
               table_.DerivesFrom(face, entry.identifying->Type());
    }

    [[nodiscard]] std::vector<std::size_t> MatchesOf(std::type_index face) const {
        std::vector<std::size_t> found;
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (Matches(entries_[i], face)) found.push_back(i);
        return found;
    }

    void ComputeDependencies(std::size_t index) {
        StartupEntry& entry = entries_[index];
        const auto& required = entry.cls->DeclaredRequiredServices();
        const auto& after = entry.cls->DeclaredInitializeAfterServices();
        const std::vector<std::type_index>* requiredFaces = nullptr;
        // A class that declares neither list depends on all core services. A class with just an
        // initialize-after list gets no such default. For a core service the default includes its
        // own interface, which Visit reports as a cycle, so it has to declare one of the lists,
        // even an empty one.
        if (required)
            requiredFaces = &*required;
        else if (!after)
            requiredFaces = &coreInterfaces_;

        std::vector<std::size_t> dependencies;
        auto addMatching = [&](const std::vector<std::type_index>& faces) {
            for (std::size_t i = 0; i < entries_.size(); ++i) {
                // A service may match several requested types or appear in both lists; it is
                // recorded once. The outer loop runs over entries, so dependencies found in one
                // call follow discovery order and not the order in which they were declared.
                if (std::find(dependencies.begin(), dependencies.end(), i) != dependencies.end())
                    continue;
                if (std::any_of(faces.begin(), faces.end(),
                                [&](std::type_index face) { return Matches(entries_[i], face); }))
                    dependencies.push_back(i);
            }
        };
        if (requiredFaces) addMatching(*requiredFaces);
        // Required types alone are checked. An initialize-after type that no entry matches simply
        // adds no dependency.
        if (required) CheckRequired(entry, *required);
        if (after) addMatching(*after);
        entry.dependencies = std::move(dependencies);
    }

    void CheckRequired(const StartupEntry& entry, const std::vector<std::type_index>& required) {
        std::vector<std::type_index> missing;
        std::vector<std::pair<std::type_index, std::vector<std::size_t>>> redundant;
        // Each required type must match exactly one entry: zero counts as missing, two or more as
        // redundant, because the choice between them would be ambiguous.
        for (const std::type_index face : required) {
            std::vector<std::size_t> found = MatchesOf(face);
            if (found.empty())
                missing.push_back(face);
            else if (found.size() > 1)
                redundant.emplace_back(face, std::move(found));
        }
        if (missing.empty() && redundant.empty()) return;
        failed_ = true;
        std::string text = "Cannot Initialize Core. Services required by '" +
                           entry.cls->FullName() + "' are not set up correctly.";
        if (!missing.empty()) {
            text += "\nMissing required services: ";
            for (std::size_t i = 0; i < missing.size(); ++i) {
                if (i > 0) text += ", ";
                text += "'";
                // The view points into the temporary string from DisplayName, which lives until
                // the end of this statement. Storing the view in a variable first would leave it
                // dangling.
                text += ShortNameOf(DisplayName(table_, missing[i]));
                text += "'";
            }
            text += ".";
        }
        if (!redundant.empty()) {
            text += "\nRedundant implementations found of required service types:";
            for (const auto& [face, found] : redundant) {
                text += "\n'" + DisplayName(table_, face) + "': ";
                for (const std::size_t i : found) text += "'" + entries_[i].cls->FullName() + "', ";
            }
        }
        text +=
            "\nCheck Service Facade Config Node, install missing services or remove redundant "
            "implementations of services.";
        Log::Error(text);
    }

    const ServiceTable& table_;
    std::vector<StartupEntry>& entries_;
    std::vector<std::type_index> coreInterfaces_;
    std::vector<std::size_t> sorted_;
    bool failed_ = false;
};

// ------------------------------------------------------------------------------- start-up

void Finish(CoreState& state, bool success) {
    Log::InfoFormat("'{0}' initialization finished with {1}.", Core::Name,
                    success ? "success" : "failure");
    state.isInitializing = false;
    // Both flags have their final values before anyone is told, so the callback or a listener may
    // already call Deinitialize after a success or Initialize after a failure.
    state.isInitialized = success;
    // The event goes out through the plugins service, so it is dropped when that service is absent
    // or did not initialise.
    if (success && !ConfigTools::IsConfigFileUnchanged())
        if (IPluginsService* plugins = Core::Plugins(); plugins && plugins->IsInitialized())
            plugins->ReportEvent(Core::ConfigHashMismatchEvent);
    // Moved to a local and cleared first, because the callback may itself begin a new start-up
    // that stores another callback in the state. A moved-from std::function has an unspecified
    // value, hence the explicit null.
    const Core::InitializeCallback callback = std::move(state.initializeCallback);
    state.initializeCallback = nullptr;
    // The caller's callback first, then the registry's notification.
    if (callback) callback(success);
    (success ? state.initializationSucceeded : state.initializationFailed).Raise();
}

// A failure that reaches the caller leaves the registry neither initialised nor initialising.
void Abort(CoreState& state) {
    state.RemoveWait();
    ++state.run;
    state.isInitializing = false;
    state.isInitialized = false;
    state.initializeCallback = nullptr;
}

// Logs the finished service; false when the start-up has ended with failure.
bool ServiceFinished(CoreState& state, const StartupEntry& entry, bool success) {
    StartupTimeline::ServiceFinished(state.timelineEntry, success);
    Log::InfoFormat("Initialize service of type '{0}'", entry.cls->FullName());
    if (success || !entry.FailsCoreInitialization()) return true;
    // A failure that would end the start-up is tolerated if the settings list the service. The
    // comparison uses the full name of the class, not that of its interface.
    const auto& ignored = state.facade->ignoredInitializationFailureTypes;
    if (std::find(ignored.begin(), ignored.end(), entry.cls->FullName()) != ignored.end())
        return true;
    Log::ErrorFormat("Core initialization failed. Service that failed to initialize is '{0}'",
                     entry.cls->FullName());
    Finish(state, false);
    return false;
}

void RunServices(CoreState& state, std::uint64_t run);

// Receives the outcome of an asynchronous service, during its Initialize call or at some later
// time. It works from the run number it was given: a callback made for run 4 is ignored once `run`
// is 5.
void AsyncServiceFinished(std::uint64_t run, bool success) {
    CoreState& state = State();
    if (run != state.run || !state.awaiting) return;
    // Clearing the wait first makes a second notification from the same service end at the check
    // above.
    state.RemoveWait();
    // Still inside StartService: storing the result lets the loop in RunServices pick it up.
    // Continuing from here would start the next service inside this one's Initialize call and nest
    // deeper with each service that completes at once.
    if (state.starting) {
        state.result = success;
        return;
    }
    try {
        // `next` still points at the awaited service, because RunServices returned without
        // advancing it.
        if (!ServiceFinished(state, state.order[state.next], success)) return;
        ++state.next;
        RunServices(state, run);
    } catch (...) {
        // Initialize has normally returned by now, so its own handler cannot clean up. The
        // exception goes on to whoever raised the notification.
        Abort(state);
        throw;
    }
}

// Starts one service: its result, or nullopt while an asynchronous one is under way.
std::optional<bool> StartService(CoreState& state, StartupEntry& entry, std::uint64_t run) {
    // No instance could be made, or it did not fit its core interface. That counts as a failed
    // service, and ServiceFinished decides whether the start-up goes on.
    if (!entry.instance) return false;
    // An instance can be running already: one class may serve two core interfaces, giving two
    // entries with a shared instance, or it was left initialised by an earlier start-up that
    // failed.
    if (entry.instance->IsInitialized()) return true;
    state.timelineEntry = StartupTimeline::OpenService(entry.cls->ShortName());
    if (auto* async = dynamic_cast<IAsyncCoreService*>(entry.instance.get())) {
        Log::InfoFormat("Will initialize service asynchronously: {0}",
                        entry.identifying->ShortName());
        state.awaiting = async;
        state.awaitingInstance = entry.instance;
        // Subscribed before Initialize is called, since a service may report its outcome during
        // that call.
        state.waitTokens[0] =
            async->InitializationSucceeded().Add([run] { AsyncServiceFinished(run, true); });
        state.waitTokens[1] =
            async->InitializationFailed().Add([run] { AsyncServiceFinished(run, false); });
        state.result.reset();
        state.starting = true;
        try {
            // If this throws, the subscriptions stay until the Abort further up the call chain
            // removes them.
            entry.instance->Initialize();
        } catch (...) {
            state.starting = false;
            throw;
        }
        StartupTimeline::ServiceCallReturned(state.timelineEntry);
        state.starting = false;
        // The stored result has to be looked at first, because AsyncServiceFinished clears
        // `awaiting` as well. No result and no wait means the wait was removed in another way, so
        // the service's own flag decides.
        if (state.result) return *state.result;
        if (!state.awaiting) return entry.instance->IsInitialized();
        return std::nullopt;
    }
    if (entry.cls->ShortName() != "EditorLoggerConfiguratorService")
        Log::InfoFormat("Will initialize service synchronously: {0}",
                        entry.identifying->ShortName());
    entry.instance->Initialize();
    StartupTimeline::ServiceCallReturned(state.timelineEntry);
    // A synchronous service returns no result; whether it reports itself initialised after the
    // call is its outcome.
    return entry.instance->IsInitialized();
}

// Used both for the first pass and for going on after an asynchronous service. The run check in
// the loop stops it if a service's start led to an abort or a new run. An empty order goes
// straight to success.
void RunServices(CoreState& state, std::uint64_t run) {
    while (run == state.run && state.next < state.order.size()) {
        StartupEntry& entry = state.order[state.next];
        const std::optional<bool> result = StartService(state, entry, run);
        if (!result) return;  // AsyncServiceFinished goes on
        if (!ServiceFinished(state, entry, *result)) return;
        ++state.next;
    }
    if (run == state.run) Finish(state, true);
}

// One instance per class, created on first use. A null from CreateInstance is not stored, so the
// next request for that class tries again.
std::shared_ptr<ICoreServiceBase> InstanceOf(CoreState& state, const ServiceDeclaration& cls) {
    for (const auto& [type, instance] : state.instances)
        if (type == cls.Type()) return instance;
    std::shared_ptr<ICoreServiceBase> made = cls.CreateInstance();
    if (made) state.instances.emplace_back(cls.Type(), made);
    return made;
}

// Steps after the remote-configuration handler: diagnostics, discovery, ordering, instances,
// then the services one at a time.
void StartServices(CoreState& state, std::uint64_t run) {
    // A remote-configuration handler may call back after its start-up was aborted, perhaps with a
    // newer one under way.
    if (run != state.run) return;
    // Has to come before the instance checks below, which report through Exceptions::Throw.
    Exceptions::InitializeFrom(state.config);

    const ServiceTable& table = *state.table;
    std::vector<StartupEntry> entries = Discover(table, *state.config);
    ServiceOrdering ordering(table, entries);
    std::vector<std::size_t> sorted;
    try {
        sorted = ordering.Sort();
    } catch (const CyclicDependencyError& cycle) {
        // Abort raises `run`, so the handler in Initialize sees a different number and does not
        // abort a second time.
        Abort(state);
        // Must stay inside the catch block: throw_with_nested attaches the exception being
        // handled, here the cycle, to the new one.
        std::throw_with_nested(CoreInitializationError(
            std::string("Core initialization failed. Cyclic dependency between services found. ") +
            "Details can be found in inner exception:\n'" + cycle.what() + "'"));
    }
    state.order.clear();
    if (ordering.DependencyCheckFailed()) {
        Finish(state, false);
        return;
    }
    // The sort places each index once, so no entry is moved from twice. `entries` and the
    // ordering's view of it are not to be used after this.
    for (const std::size_t index : sorted) state.order.push_back(std::move(entries[index]));

    state.properties = {};
    // All instances are created and published before the first service starts. A service can
    // therefore reach another one during its Initialize, but that one is sure to be running only
    // if it is a dependency that succeeded.
    for (StartupEntry& entry : state.order) {
        std::shared_ptr<ICoreServiceBase> instance = InstanceOf(state, *entry.cls);
        if (instance && entry.coreInterface && !entry.coreInterface->IsImplementedBy(*instance)) {
            Exceptions::Throw(std::logic_error(
                "'" + entry.cls->FullName() + "' is not an implementation of '" +
                entry.coreInterface->FullName() + "'. Invalid 'Services Facade Config'."));
            // Reached when Exceptions::Throw returns instead of throwing. The service then goes on
            // without an instance and is treated as failed.
            instance = nullptr;
        }
        entry.instance = std::move(instance);
        if (entry.instance && entry.identifying->Property() != CoreProperty::None)
            state.properties[static_cast<std::size_t>(entry.identifying->Property())] =
                entry.instance.get();
    }
    state.next = 0;
    RunServices(state, run);
}

// ------------------------------------------------------------------------------- teardown

void EndTeardown(CoreState& state) {
    if (state.config) state.config->ClearNodeCache();
    if (state.clearInstances) {
        state.instances.clear();
        state.properties = {};
        // The entries share ownership with `instances`, so both must let go before a service can
        // be destroyed. The entries themselves remain, and ServiceOrder still lists their names.
        for (StartupEntry& entry : state.order) entry.instance.reset();
    }
    // Reset before the notification and the callback, so that either may call Initialize again.
    state.isInitialized = false;
    state.isDeinitializing = false;
    state.isShuttingDown = false;
    const Core::DeinitializeCallback callback = std::move(state.deinitializeCallback);
    state.deinitializeCallback = nullptr;
    // The order is the reverse of Finish: listeners first, then the caller's callback.
    state.deinitialized.Raise();
    if (callback) callback();
}

void StopServices(CoreState& state, std::uint64_t run);

// Counterpart of AsyncServiceFinished for stopping. During the Deinitialize call it just ends the
// wait and leaves the loop in StopServices to continue; later on it enters that loop itself.
void AsyncServiceStopped(std::uint64_t run) {
    CoreState& state = State();
    if (run != state.run || !state.awaiting) return;
    state.RemoveWait();
    if (state.starting) {
        state.result = true;
        return;
    }
    StopServices(state, run);
}

// `state.next` counts the services still to stop, from the end of the start-up order.
void StopServices(CoreState& state, std::uint64_t run) {
    while (run == state.run && state.next > 0) {
        // Counted down before the service is stopped, so re-entering the loop goes on with the one
        // before it. With three services the indices are 2, 1, 0.
        StartupEntry& entry = state.order[--state.next];
        // Services that failed to start but did not end the start-up are still in the order; they
        // have nothing to stop.
        if (!entry.instance || !entry.instance->IsInitialized()) continue;
        Log::InfoFormat("Deinitialize service of type '{0}'", entry.cls->FullName());
        auto* async = dynamic_cast<IAsyncCoreService*>(entry.instance.get());
        if (!async) {
            entry.instance->Deinitialize();
            continue;
        }
        state.awaiting = async;
        state.awaitingInstance = entry.instance;
        state.waitTokens[0] = async->Deinitialized().Add([run] { AsyncServiceStopped(run); });
        state.result.reset();
        state.starting = true;
        try {
            entry.instance->Deinitialize();
        } catch (...) {
            state.starting = false;
            state.RemoveWait();
            throw;
        }
        state.starting = false;
        // A wait that is still open means the service has not reported yet. If it reported during
        // the call, `awaiting` is null and the loop continues.
        if (state.awaiting) return;  // AsyncServiceStopped goes on
    }
    if (run == state.run) EndTeardown(state);
}

// The service step of Deinitialize and ShutDown; false when it was refused.
bool CanStartTeardown(const CoreState& state) {
    // `isInitialized` is still false during a start-up, so a half-started registry is refused
    // here. It stays true until EndTeardown, which also makes Initialize refuse to run during a
    // teardown.
    if (!state.isInitialized) {
        Log::Warning("Cannot start deinitialization process until Core is initialized.");
        return false;
    }
    if (state.isDeinitializing) {
        Log::Warning(
            "Core is being deinitialized. Cannot start another deinitialization process until "
            "current one is finished.");
        return false;
    }
    return true;
}

void DeinitializeServices(CoreState& state, bool clearInstances,
                          Core::DeinitializeCallback callback) {
    Log::InfoFormat("Deinitializing Core class of type '{0}'", Core::FullName);
    state.isDeinitializing = true;
    state.clearInstances = clearInstances;
    state.deinitializeCallback = std::move(callback);
    state.RemoveWait();
    // A new number cuts off callbacks left over from the start-up; those of this teardown carry
    // the new one.
    const std::uint64_t run = ++state.run;
    state.next = state.order.size();
    StopServices(state, run);
}

// Does not check for CoreProperty::None; Core::Property does that for callers who pass a value of
// their own.
ICoreServiceBase* PropertyOf(CoreProperty property) {
    return State().properties[static_cast<std::size_t>(property)];
}

// Null when no service holds the property and also when the instance is not a T, since
// dynamic_cast yields null in both cases.
template <class T>
T* TypedProperty(CoreProperty property) {
    return dynamic_cast<T*>(PropertyOf(property));
}

}  // namespace

CyclicDependencyError::CyclicDependencyError(std::string_view itemDescription)
    : std::logic_error("Cyclic dependency found on item '" + std::string(itemDescription) + "'") {}

// ------------------------------------------------------------------------------- Core

void Core::Initialize(InitializeCallback callback) {
    CoreState& state = State();
    if (state.isInitialized) {
        Log::Warning(
            "Core is already initialized. Cannot initialize it again until it's deinitialized.");
        return;
    }
    if (state.isInitializing) {
        Log::Warning(
            "Core is in process of initialization. Cannot Initialize it again until current "
            "initialization process fails or until it's deinitialized.");
        return;
    }
    // Set before WillInitialize is raised, so a listener that calls Initialize gets the warning
    // above instead of a nested start-up.
    state.isInitializing = true;
    state.initializeCallback = std::move(callback);
    const std::uint64_t run = ++state.run;
    try {
        state.willInitialize.Raise();
        // Decided at compile time by whether Core offers a static Config(); the call has a
        // run-time effect only for a class without one.
        RequireConfigProperty<Core>(Name);
        const std::size_t configEntry =
            StartupTimeline::OpenService("configuration", StartupTimeline::FrameworkKind);
        state.config = ConfigTools::LoadConfig();
        // Held by the state for as long as entries point into it. A table set through
        // UseServiceTable from here on takes effect at the next start-up.
        state.table = ActiveServiceTable();
        state.facade = state.config->GetDeserializedPropertyTree<ServicesFacadeConfigNode>(
            ServicesFacadeConfigNode::NodeKey);
        StartupTimeline::ServiceCallReturned(configEntry);
        StartupTimeline::ServiceFinished(configEntry, true);

        state.remoteConfigHandler =
            state.facade->remoteConfigHandlerTypeName.empty()
                ? nullptr
                : RemoteConfigHandlerTypes::Create(state.facade->remoteConfigHandlerTypeName);
        if (state.remoteConfigHandler) {
            const std::size_t handlerEntry = StartupTimeline::OpenService(
                "remote-configuration handler", StartupTimeline::FrameworkKind);
            // Both the setting and the handler must allow waiting. Otherwise the handler is
            // started with an empty callback and the services start without waiting for it.
            if (state.facade->waitForRemoteConfig && state.remoteConfigHandler->IsAwaitable()) {
                state.remoteConfigHandler->Initialize([run, handlerEntry] {
                    StartupTimeline::ServiceFinished(handlerEntry, true);
                    CoreState& current = State();
                    try {
                        StartServices(current, run);
                    } catch (...) {
                        // The callback may run after Initialize has returned, out of reach of the
                        // handler below. If it runs during the call, both see the exception, and
                        // the run check there prevents a second abort.
                        Abort(current);
                        throw;
                    }
                });
                StartupTimeline::ServiceCallReturned(handlerEntry);
                // The start-up is still under way: IsInitializing stays true and the callback
                // above starts the services.
                return;
            }
            state.remoteConfigHandler->Initialize({});
            StartupTimeline::ServiceCallReturned(handlerEntry);
            StartupTimeline::ServiceFinished(handlerEntry, true);
        }
        StartServices(state, run);
    } catch (...) {
        // The numbers differ when an inner step has already aborted, or when a callback began a
        // newer start-up, which must not be torn down because of this exception.
        if (run == state.run) Abort(state);
        throw;
    }
}

void Core::Deinitialize(DeinitializeCallback callback) {
    CoreState& state = State();
    if (!CanStartTeardown(state)) return;
    // Set ahead of DeinitializeServices so that a WillDeinitialize listener calling Deinitialize
    // or ShutDown is refused.
    state.isDeinitializing = true;
    state.willDeinitialize.Raise();
    if (IStateService* states = States()) states->LeaveCurrentState();
    // Taken out of the state before anything is destroyed, so an object added meanwhile goes into
    // a fresh list and does not disturb this loop. Handles that yield null are skipped.
    const auto scene = std::move(state.frameworkScene);
    state.frameworkScene.clear();
    for (const auto& handle : scene)
        if (engine::GameObject* object = handle.Get()) object->GetEngine().Destroy(object);
    DeinitializeServices(state, false, std::move(callback));
}

// Unlike Deinitialize, raises no WillDeinitialize, leaves the current state alone and does not
// destroy the framework scene. Deinitialized is still raised at the end.
void Core::ShutDown(bool clearServiceInstances, DeinitializeCallback callback) {
    CoreState& state = State();
    if (!CanStartTeardown(state)) return;
    state.isShuttingDown = true;
    DeinitializeServices(state, clearServiceInstances, std::move(callback));
}

void Core::RequestBack() {
    if (IUIService* ui = UI()) ui->RequestBack();
}

void Core::StartAutomatically() {
    // Read just for the setting and not stored in the registry; Initialize loads the configuration
    // for itself.
    std::shared_ptr<tessary::Config> config = ConfigTools::LoadConfig();
    const auto facade = config->GetDeserializedPropertyTree<ServicesFacadeConfigNode>(
        ServicesFacadeConfigNode::NodeKey);
    if (facade->initializeCoreAutomatically) Initialize();
}

// Looks for an exact class or identifying type first, then for an instance that implements the
// type. In the second pass the service earliest in start-up order wins if several fit. Whether the
// service is initialised is not checked, so callers that need a running one must ask it.
ICoreServiceBase* Core::FindService(std::type_index type) {
    CoreState& state = State();
    for (const StartupEntry& entry : state.order)
        if (entry.instance && (entry.cls->Type() == type || entry.identifying->Type() == type))
            return entry.instance.get();
    // The second pass needs a declaration for the type, so a type unknown to the table of the last
    // start-up gives null.
    const ServiceDeclaration* declaration = state.table ? state.table->Find(type) : nullptr;
    if (!declaration) return nullptr;
    for (const StartupEntry& entry : state.order)
        if (entry.instance && declaration->IsImplementedBy(*entry.instance))
            return entry.instance.get();
    return nullptr;
}

ICoreServiceBase* Core::Property(CoreProperty property) {
    return property == CoreProperty::None ? nullptr : PropertyOf(property);
}

IDataService* Core::Data() {
    return TypedProperty<IDataService>(CoreProperty::Data);
}
IFrameHostService* Core::FrameHost() {
    return TypedProperty<IFrameHostService>(CoreProperty::FrameHost);
}
IActivityService* Core::Activity() {
    return TypedProperty<IActivityService>(CoreProperty::Activity);
}
IStateService* Core::States() {
    return TypedProperty<IStateService>(CoreProperty::States);
}
IInputService* Core::Input() {
    return TypedProperty<IInputService>(CoreProperty::Input);
}
ICoreServiceBase* Core::Assets() {
    return PropertyOf(CoreProperty::Assets);
}
IAdvertsService* Core::Adverts() {
    return TypedProperty<IAdvertsService>(CoreProperty::Adverts);
}
IAudioService* Core::Audio() {
    return TypedProperty<IAudioService>(CoreProperty::Audio);
}
ILocalizationService* Core::Localization() {
    return TypedProperty<ILocalizationService>(CoreProperty::Localization);
}
IPluginsService* Core::Plugins() {
    return TypedProperty<IPluginsService>(CoreProperty::Plugins);
}
IStoreService* Core::Store() {
    return TypedProperty<IStoreService>(CoreProperty::Store);
}
IUIService* Core::UI() {
    return TypedProperty<IUIService>(CoreProperty::UI);
}
ILoggerConfiguratorService* Core::LoggerConfigurator() {
    return TypedProperty<ILoggerConfiguratorService>(CoreProperty::LoggerConfigurator);
}
// The state owns the handler and replaces it in the next start-up, so the pointer should not be
// kept across one.
IRemoteConfigHandler* Core::RemoteConfigHandler() {
    return State().remoteConfigHandler.get();
}
std::shared_ptr<tessary::Config> Core::Config() {
    return State().config;
}

bool Core::IsInitialized() {
    return State().isInitialized;
}
bool Core::IsInitializing() {
    return State().isInitializing;
}
bool Core::IsDeinitializing() {
    return State().isDeinitializing;
}
bool Core::IsShuttingDown() {
    return State().isShuttingDown;
}
engine::CallbackList<>& Core::WillInitialize() {
    return State().willInitialize;
}
engine::CallbackList<>& Core::InitializationSucceeded() {
    return State().initializationSucceeded;
}
engine::CallbackList<>& Core::InitializationFailed() {
    return State().initializationFailed;
}
engine::CallbackList<>& Core::WillDeinitialize() {
    return State().willDeinitialize;
}
engine::CallbackList<>& Core::Deinitialized() {
    return State().deinitialized;
}

void Core::AddToFrameworkScene(engine::GameObject& object) {
    // Stores a handle and takes no ownership; the object may be destroyed by others before
    // Deinitialize gets to it.
    State().frameworkScene.emplace_back(&object);
}

void Core::UseServiceTable(ServiceTable table) {
    // The override stays in force for later start-ups of this engine until another call replaces
    // it.
    State().tableOverride = std::make_shared<const ServiceTable>(std::move(table));
}

std::shared_ptr<const ServiceTable> Core::ActiveServiceTable() {
    const CoreState& state = State();
    return state.tableOverride ? state.tableOverride : ServiceTable::Registered();
}

std::vector<std::string> Core::ServiceOrder() {
    std::vector<std::string> names;
    for (const StartupEntry& entry : State().order) names.push_back(entry.cls->FullName());
    return names;
}

}  // namespace tessary
