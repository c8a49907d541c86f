/*
 * Keeps the running state in a Shared object that the service and its coroutines own together.
 * OnInitialize resolves and orders the configured views, then starts the automatic ask. An ask
 * takes a snapshot of the statuses, shows its views in turn, gathers the answers and passes them
 * to ApplyConsentStatusChanges, which stores and announces those that differ. The coroutines are
 * static and reach the service through Shared::service, which becomes null at deinitialisation, so
 * they test it after a wait before using the service again.
 */
#include "privacy/consent/ConsentService.h"

#include <algorithm>

#include "framework/config/ConfigTools.h"
#include "framework/logging/Log.h"
#include "framework/services/Core.h"
#include "framework/services/CoreServiceInterfaces.h"
#include "metadata/IApplicationMetadataService.h"
#include "privacy/consent/IConsentView.h"

namespace tessary {

namespace {

constexpr const char* ServiceName = "ConsentService";
constexpr const char* NodeName = "ConsentConfigNode";
constexpr const char* Deinitialized = "Consent service was deinitialized.";

// Prefers the configuration Core already holds and loads one only when there is none.
std::shared_ptr<Config> LiveConfig() {
    std::shared_ptr<Config> config = Core::Config();
    return config ? config : ConfigTools::LoadConfig();
}

}  // namespace

// Each coroutine holds a shared pointer to this state, so the controller stays usable across a
// wait even when the service has been destroyed meanwhile.
struct ConsentService::Shared {
    ConsentService* service = nullptr;  // null once deinitialised
    std::unique_ptr<ConsentStatusController> controller;
    // The views being shown. Dropping them at deinitialisation ends their showing, cancelled, so
    // that an ask that waits for a view that never answers does not outlive the service.
    std::vector<std::shared_ptr<IConsentView>> shownViews;

    // Shows `view` while holding it here, not in the asking coroutine.
    [[nodiscard]] Task<ConsentViewResult> Show(std::shared_ptr<IConsentView> view,
                                               std::vector<ConsentState> states) {
        // Stored before showing starts, because the local pointer ends with this function while
        // the view may still be waiting for the player.
        shownViews.push_back(view);
        return view->Show(std::move(states));
    }
    // Compares addresses only, so the pointer need not refer to a living view. After Stop the list
    // is empty and nothing is removed.
    void Release(const IConsentView* view) {
        std::erase_if(shownViews, [view](const auto& shown) { return shown.get() == view; });
    }
    void Stop() {
        // Cleared first, so that an ask resumed by the steps below already sees that the service
        // has stopped.
        service = nullptr;
        // The controller can live on in a waiting coroutine, and its listener captures the
        // service's bare pointer. Clearing the list removes that pointer.
        controller->ConsentStatusChanged.Clear();
        // Moved out before they are destroyed: ending a view may resume its ask at once, and that
        // ask calls Release, which must not touch a list whose elements are being destroyed.
        std::vector<std::shared_ptr<IConsentView>> views = std::move(shownViews);
        shownViews.clear();
        views.clear();
    }

    // Splits a mask into one state for each single type, with the statuses as they are at the time
    // of the call.
    [[nodiscard]] std::vector<ConsentState> States(ConsentType mask) const {
        std::vector<ConsentState> states;
        for (ConsentType single : SingleConsentTypes)
            if (Contains(mask, single))
                states.emplace_back(single, controller->GetConsentStatus(single));
        return states;
    }
};

ServiceDeclaration ConsentService::Declaration() {
    return ServiceDeclaration::Class<ConsentService, IConsentService>(FullName)
        .InitializeAfterServices<IApplicationMetadataService, IDataService, ILocalizationService>();
}

// A mask of Profiling and AdvertisingIdentifier gives 2, because index 2 is reached before index
// 4. A mask without a listed type gives 5 and sorts last.
std::size_t ConsentService::PriorityOf(ConsentType mask) noexcept {
    for (std::size_t i = 0; i < ConsentPriority.size(); ++i)
        if (Intersects(mask, ConsentPriority[i])) return i;
    return ConsentPriority.size();
}

// Returning the full name lets entries for the same view be matched by comparing strings.
std::optional<std::string> ConsentService::ResolveView(std::string_view typeName) {
    std::string fullName = ConsentViewTypes::Resolve(typeName);
    if (fullName.empty()) {
        Log::ErrorFormat("{0} consent view type '{1}' not found. Check '{2}'.", ServiceName,
                         typeName, NodeName);
        return std::nullopt;
    }
    return fullName;
}

void ConsentService::OnInitialize() {
    const std::shared_ptr<Config> config = LiveConfig();
    // Without the node shared_ stays null: statuses read Unknown, setting one does nothing and
    // asking returns an error result.
    if (!config->Tree().Contains(ConsentConfigNode::NodeKey)) {
        Log::ErrorFormat("'{0}' is not set up. This is required for {1} to work.", NodeName,
                         ServiceName);
        return;
    }
    configNode_ =
        config->GetDeserializedPropertyTree<ConsentConfigNode>(ConsentConfigNode::NodeKey);

    shared_ = std::make_shared<Shared>();
    shared_->service = this;
    shared_->controller =
        std::make_unique<ConsentStatusController>(configNode_->consentStatusDataTypeName);
    shared_->controller->ConsentStatusChanged.Add([this](ConsentType type, ConsentStatus status) {
        consentStatusChanged_.Raise(type, status);
    });

    // Finds the view's entry or appends an empty one, so two configurations of one view, say for
    // Analytics and for Profiling, lead to a single showing for both. The reference must be used
    // at once, since a later append may move the entries.
    auto entryFor = [this](const std::string& fullName) -> ConsentViewInfo& {
        for (ConsentViewInfo& entry : consentViewsInfo_)
            if (entry.viewTypeName == fullName) return entry;
        return consentViewsInfo_.emplace_back(ConsentViewInfo{fullName, ConsentType::None});
    };
    ConsentType automaticMask = ConsentType::None;
    for (const ConsentTypeViewConfiguration& configuration :
         configNode_->consentTypeViewConfigurations) {
        if (configuration.consentViewTypeName.empty()) continue;
        const std::optional<std::string> fullName = ResolveView(configuration.consentViewTypeName);
        if (!fullName) continue;
        entryFor(*fullName).consentType |= configuration.consentType;
        supportedConsentTypes_ |= configuration.consentType;
        if (configuration.askForConsentAutomatically) automaticMask |= configuration.consentType;
    }
    // Sorting waits until the masks are complete: a view first listed for Analytics that later
    // gains PrivacyPolicy moves from priority 1 to 0. Being stable, it keeps the configured order
    // among equal priorities.
    std::stable_sort(consentViewsInfo_.begin(), consentViewsInfo_.end(),
                     [](const ConsentViewInfo& a, const ConsentViewInfo& b) {
                         return PriorityOf(a.consentType) < PriorityOf(b.consentType);
                     });
    if (!configNode_->consentManagementViewTypeName.empty()) {
        if (auto fullName = ResolveView(configNode_->consentManagementViewTypeName)) {
            consentConfigurationView_ = ConsentViewInfo{*fullName, ConsentType::None};
            // A management view that is also configured for asking takes over that entry's types;
            // otherwise its mask stays None.
            for (const ConsentViewInfo& entry : consentViewsInfo_)
                if (entry.viewTypeName == *fullName) consentConfigurationView_ = entry;
        }
    }

    // Comes last, because the ask reads the view entries and the supported mask and may do so
    // before this method returns.
    automaticAsk_ = AskForConsentAutomatically(shared_, automaticMask);
    Forget(automaticAsk_);
}

void ConsentService::OnDeinitialize() {
    consentViewsInfo_.clear();
    supportedConsentTypes_ = ConsentType::None;
    consentConfigurationView_.reset();
    // shared_ is emptied before Stop runs, so code that Stop resumes and that calls back into the
    // service finds it already stopped. It also makes a second stop, as from the destructor, do
    // nothing.
    if (auto shared = std::exchange(shared_, nullptr)) shared->Stop();
}

// Covers destruction without a prior OnDeinitialize, which would otherwise leave waiting
// coroutines with a dangling service pointer.
ConsentService::~ConsentService() {
    if (auto shared = std::exchange(shared_, nullptr)) shared->Stop();
}

ConsentStatus ConsentService::GetConsentStatus(ConsentType consentType) {
    // Types in a mask may have different statuses, so there is no single answer to give for
    // several.
    if (!IsSingle(consentType)) {
        Log::WarningFormat(
            "{0} {1} invalid '{2}'. {1} method does not support '{2}' parameter in form of "
            "bitmask.",
            ServiceName, "GetConsentStatus", ToString(consentType));
        return ConsentStatus::Unknown;
    }
    // Without a configuration node there is no controller: nothing is known.
    return shared_ ? shared_->controller->GetConsentStatus(consentType) : ConsentStatus::Unknown;
}

// Accepts a mask, unlike GetConsentStatus: Analytics and Profiling together become two calls to
// the controller.
void ConsentService::SetConsentStatus(ConsentType consentType, ConsentStatus consentStatus) {
    if (!shared_) return;
    for (ConsentType single : SingleConsentTypes)
        if (Contains(consentType, single))
            shared_->controller->SetConsentStatus(single, consentStatus);
}

Task<ConsentViewResult> ConsentService::AskForConsentAsync(ConsentType consentType) {
    // A service that was never configured gives this same error.
    if (!shared_) return Task<ConsentViewResult>::FromResult(ConsentViewResult(Deinitialized));
    // The coroutine gets its own copy of the pointer, which keeps the state alive while it waits.
    return Ask(shared_, consentType);
}

Task<ConsentViewResult> ConsentService::OpenConsentManagementAsync() {
    if (!shared_) return Task<ConsentViewResult>::FromResult(ConsentViewResult(Deinitialized));
    return OpenManagement(shared_);
}

Task<void> ConsentService::AskForConsentAutomatically(std::shared_ptr<Shared> shared,
                                                      ConsentType automaticMask) {
    Log::InfoFormat("{0} {1}", ServiceName, "AskForConsentAutomatically");
    // Before the controller is ready a stored answer could still read Unknown, and the player
    // would be asked again.
    co_await shared->controller->WaitForInitialization();
    if (shared->service == nullptr) co_return;
    ConsentType toAsk = ConsentType::None;
    for (ConsentType single : SingleConsentTypes)
        if (Contains(automaticMask, single) &&
            shared->controller->GetConsentStatus(single) == ConsentStatus::Unknown)
            toAsk |= single;
    // Shows nothing when no status is missing. The result can be dropped because Ask applies the
    // answers itself.
    if (toAsk != ConsentType::None) static_cast<void>(co_await Ask(shared, toAsk));
}

Task<ConsentViewResult> ConsentService::Ask(std::shared_ptr<Shared> shared,
                                            ConsentType consentType) {
    const ConsentType supported = shared->service->supportedConsentTypes_;
    // The request is refused as a whole when one type lacks a view. With only Analytics supported,
    // asking for Analytics and Profiling shows nothing, and the log names Profiling.
    if (!Contains(supported, consentType)) {
        Log::ErrorFormat(
            FormatText("{0} {1} unable to ask for consent of type '{2}'. Supported consent "
                       "types are '{3}'. Configure consent views for missing types in "
                       "'{4}'."),
            ServiceName, "AskForConsentAsync", ToString(consentType & ~supported),
            ToString(supported), NodeName);
        co_return ConsentViewResult(
            std::string("Unable to ask for consent. Unsupported consent type."));
    }
    // Copied, because OnDeinitialize clears the service's list and may do so while the loop below
    // is waiting.
    const std::vector<ConsentViewInfo> entries = shared->service->consentViewsInfo_;
    co_await shared->controller->WaitForInitialization();
    if (shared->service == nullptr) co_return ConsentViewResult(std::string(Deinitialized));
    // The baseline for deciding what changed, taken after loading and before the first view. It
    // covers all types, not just those requested.
    const std::vector<ConsentState> snapshot = shared->States(ConsentType::All);

    // Answers are held back until the last view has finished. An error or a deinitialisation on
    // the way returns early, and the answers of earlier views are then not applied.
    std::vector<ConsentState> collected;
    for (const ConsentViewInfo& entry : entries) {
        // One common type is enough, and the view is then shown for its whole mask: asking for
        // Analytics alone also asks for Profiling when one view is configured for both.
        if (!Intersects(entry.consentType, consentType)) continue;
        Log::InfoFormat("{0} {1} for type {2} using view {3}.", ServiceName, "AskForConsentAsync",
                        ToString(entry.consentType), entry.viewTypeName);
        std::shared_ptr<IConsentView> view = ConsentViewTypes::Create(entry.viewTypeName);
        if (!view || !Contains(view->SupportedConsentTypes(), entry.consentType)) {
            // A view that could not be created counts as supporting nothing, so the log lists its
            // whole mask.
            const ConsentType viewTypes = view ? view->SupportedConsentTypes() : ConsentType::None;
            Log::ErrorFormat(
                std::string_view("{0} {1} '{2}' does not support consent types '{3}'. Asking for "
                                 "consent type '{4}' failed. Fix configuration in '{5}'."),
                ServiceName, "AskForConsentAsync", entry.viewTypeName,
                ToString(entry.consentType & ~viewTypes), ToString(entry.consentType), NodeName);
            co_return ConsentViewResult(
                std::string("Configuration error. Invalid consent type for view."));
        }
        // Kept for Release, since the owning pointer is moved away in the next step.
        const IConsentView* shown = view.get();
        Task<ConsentViewResult> showing =
            shared->Show(std::move(view), shared->States(entry.consentType));
        ConsentViewResult result = co_await showing;
        shared->Release(shown);
        // The wait may have ended because Stop dropped the view, so this test comes before the
        // result is used.
        if (shared->service == nullptr) co_return ConsentViewResult(std::string(Deinitialized));
        Log::Info([&] {
            std::string text = "ConsentService AskForConsentAsync for type " +
                               ToString(entry.consentType) + " using view " + entry.viewTypeName +
                               ". Result is ";
            if (result.Error()) {
                text += "an error: '" + *result.Error() + "'.";
            } else {
                for (const ConsentState& state : *result.ConsentsStates())
                    text += "\n" + ToString(state.ConsentType()) + " : " +
                            std::string(ToString(state.ConsentStatus()));
            }
            return text;
        });
        if (result.Error()) co_return result;
        for (const ConsentState& state : *result.ConsentsStates()) collected.push_back(state);
    }
    // Awaited, so the caller gets the answers only after they have been applied.
    co_await ApplyConsentStatusChanges(shared, snapshot, collected);
    co_return ConsentViewResult(std::move(collected));
}

Task<ConsentViewResult> ConsentService::OpenManagement(std::shared_ptr<Shared> shared) {
    const std::optional<ConsentViewInfo> management = shared->service->consentConfigurationView_;
    if (!management)
        co_return ConsentViewResult(std::string("Configuration consent view is not configured."));
    const std::vector<ConsentState> snapshot = shared->States(ConsentType::All);
    std::shared_ptr<IConsentView> view = ConsentViewTypes::Create(management->viewTypeName);
    if (!view)
        co_return ConsentViewResult(std::string("Configuration consent view is not configured."));
    const IConsentView* shown = view.get();
    // The management view receives all types, whatever mask its own entry has.
    Task<ConsentViewResult> showing =
        shared->Show(std::move(view), shared->States(ConsentType::All));
    ConsentViewResult result = co_await showing;
    shared->Release(shown);
    if (shared->service == nullptr) co_return ConsentViewResult(std::string(Deinitialized));
    // After an error nothing is applied, and the error goes back to the caller as it came.
    if (!result.Error())
        co_await ApplyConsentStatusChanges(shared, snapshot, *result.ConsentsStates());
    co_return result;
}

// Compares with the snapshot, where a missing type counts as Unknown. If Analytics was Unknown and
// Profiling Granted, and both answers are Granted, only Analytics is written and announced. The
// arguments are references, so a caller must await this task while they are alive, as both callers
// do.
Task<void> ConsentService::ApplyConsentStatusChanges(const std::shared_ptr<Shared>& shared,
                                                     const std::vector<ConsentState>& snapshot,
                                                     const std::vector<ConsentState>& states) {
    bool changed = false;
    for (const ConsentState& state : states) {
        ConsentStatus before = ConsentStatus::Unknown;
        for (const ConsentState& old : snapshot)
            if (old.ConsentType() == state.ConsentType()) before = old.ConsentStatus();
        if (before == state.ConsentStatus()) continue;
        Log::InfoFormat(std::string_view("{0} {1} consent type '{2}' status changed from '{3}' to "
                                         "'{4}'."),

                        ServiceName, "ApplyConsentStatusChange", ToString(state.ConsentType()),
                        ToString(before), ToString(state.ConsentStatus()));
        shared->controller->SetConsentStatus(state.ConsentType(), state.ConsentStatus());
        changed = true;
        // A listener called for an earlier change may have deinitialised the service, so the
        // pointer is tested again for each state.
        if (shared->service != nullptr)
            shared->service->consentStatusChanged_.Raise(state.ConsentType(),
                                                         state.ConsentStatus());
    }
    // One save covers all the changes, and none is made when nothing changed. Its result is
    // dropped, so it does not alter what the ask returns.
    if (changed) static_cast<void>(co_await shared->controller->SaveConsentStatuses());
}

}  // namespace tessary
