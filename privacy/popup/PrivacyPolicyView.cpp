/*
 * Shows the platform's acceptance popup and suspends until it reports being closed. Show prepares
 * a receiver object, subscribes to its component and calls the Java class; the native message then
 * travels through OnNativeMessage and PopupClosed to OnPopupClosed, which removes the receiver and
 * completes the task that Show awaits. The optional task source doubles as the mark that a popup
 * is open.
 */
#include "privacy/popup/PrivacyPolicyView.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Handle.h"
#include "framework/config/ConfigTools.h"
#include "framework/config/EngineState.h"
#include "framework/logging/Log.h"
#include "framework/services/Core.h"
#include "metadata/IApplicationMetadataService.h"
#include "platform/android/JavaObject.h"
#include "privacy/popup/PrivacyPolicyViewConfigNode.h"

namespace tessary {

void PrivacyPolicyViewController::NativePopupClosed(const std::string&) {
    PopupClosed.Raise();
}

bool PrivacyPolicyViewController::OnNativeMessage(std::string_view method,
                                                  const std::string& argument) {
    // The text must match the method name the platform sends; with any other name nothing is
    // raised and the popup's task stays pending.
    if (method != NativePopupClosedMethod) return false;
    NativePopupClosed(argument);
    return true;
}

namespace {

// The proxy objects this view made on the running engine. Kept by handle: a search by name that
// finds nothing walks the path of every object of the screen.
struct ProxyObjects {
    engine::Handle<engine::GameObject> parent;
    engine::Handle<engine::GameObject> receiver;
};

// The persistent parent of the native-message receivers, made on first use.
engine::GameObject& ProxyParent(engine::Engine& engine) {
    // The handles live in per-engine state rather than in the view, so several views share one
    // parent.
    ProxyObjects& proxies = EngineState<ProxyObjects>();
    if (engine::GameObject* parent = proxies.parent.Get()) return *parent;
    engine::GameObject& parent = engine.CreateObject(PrivacyPolicyView::ProxyParentName);
    parent.KeepAcrossLoads();
    proxies.parent = &parent;
    return parent;
}

// The six texts, from the localization service or the node.
struct PopupTexts {
    std::string title, body, privacyLabel, termsLabel, acknowledgeLabel, cancelMessage;
};

PopupTexts TextsFor(const PrivacyPolicyViewConfigNode& node) {
    // The localization contract of this system has no text lookup, so the literal texts serve
    // also when a localization service is registered.
    if (node.useLocalizationModule && Core::Localization() == nullptr)
        Log::Error(
            "There is no Localization module in the project. Check your Privacy Policy View Config "
            "Node.");
    // The order must follow the members of PopupTexts. All six are strings, so a swapped pair
    // would still compile and show the wrong text.
    return {node.popupTitleText,
            node.popupContentText,
            node.privacyPolicyButtonLabelText,
            node.termsOfServiceButtonLabelText,
            node.acknowledgeButtonLabelText,
            node.cancelMessageText};
}

}  // namespace

Task<ConsentViewResult> PrivacyPolicyView::Show(std::vector<ConsentState> consentsStates) {
    // An engaged source means this view's popup is still open; the second caller gets the error
    // and the first wait is untouched.
    if (taskCompletionSource_) co_return ConsentViewResult(std::string(MultipleScreensError));
    taskCompletionSource_.emplace();
    const Task<void> closed = taskCompletionSource_->GetTask();

    engine::Engine& engine = engine::Engine::Get();
    ProxyObjects& proxies = EngineState<ProxyObjects>();
    engine::GameObject* receiver = proxies.receiver.Get();
    // A receiver that is still alive is reused, as is its component below, so one native message
    // is not raised by two components.
    if (receiver == nullptr) {
        receiver = &engine.CreateObject(ProxyObjectName, &ProxyParent(engine));
        // The popup can stay up during a scene load; the receiver has to survive that for the
        // close message to find it.
        receiver->KeepAcrossLoads();
        proxies.receiver = receiver;
    }
    auto* controller = receiver->GetComponent<PrivacyPolicyViewController>();
    if (controller == nullptr) controller = &receiver->AddComponent<PrivacyPolicyViewController>();
    receiver_ = receiver;
    // Subscribed before the popup is shown, so that even an immediate close is noticed.
    closedToken_ = controller->PopupClosed.Add(this, &PrivacyPolicyView::OnPopupClosed);

    std::shared_ptr<Config> config = Core::Config();
    if (!config) config = ConfigTools::LoadConfig();
    const auto node = config->GetDeserializedPropertyTree<PrivacyPolicyViewConfigNode>(
        PrivacyPolicyViewConfigNode::NodeKey);

    // Both addresses stay empty without a metadata service, and the popup is still shown.
    std::string privacyUrl, termsUrl;
    if (auto* metadata = Core::GetService<IApplicationMetadataService>()) {
        privacyUrl = metadata->GetPrivacyPolicyUrl(node->useMobileLayoutForWebPages);
        termsUrl = metadata->GetTermsOfServiceUrl(node->useMobileLayoutForWebPages);
    }

    const platform::android::JavaClass popup(JavaClassName);
    popup.CallStatic("ConfigureTosAndPrivacyPolicyPopup", node->pausePellumWhenDisplayingPopup);
    const PopupTexts texts = TextsFor(*node);
    // Terms come before privacy here, for the labels and the addresses alike, the reverse of the
    // order in PopupTexts. All arguments are strings, so the compiler does not catch a mix-up.
    popup.CallStatic("ShowTosAndPrivacyPolicyPopup", texts.title, texts.body, texts.termsLabel,
                     texts.privacyLabel, texts.acknowledgeLabel, termsUrl, privacyUrl,
                     texts.cancelMessage);

    co_await closed;
    // Clears the open mark, so that a later Show is accepted again.
    taskCompletionSource_.reset();
    // The incoming statuses are not looked at: PrivacyPolicy Unknown and Analytics Denied both
    // come back Granted. An empty request gives an empty list.
    std::vector<ConsentState> granted;
    granted.reserve(consentsStates.size());
    for (const ConsentState& state : consentsStates)
        granted.emplace_back(state.ConsentType(), ConsentStatus::Granted);
    co_return ConsentViewResult(std::move(granted));
}

// The subscription points at this view, so it must go if the view dies while the popup is open.
// The receiver may already be gone, hence the lookups.
PrivacyPolicyView::~PrivacyPolicyView() {
    if (engine::GameObject* receiver = receiver_.Get())
        if (auto* controller = receiver->GetComponent<PrivacyPolicyViewController>())
            controller->PopupClosed.Remove(closedToken_);
}

// Runs inside the raise of PopupClosed and takes itself off that list. The receiver is let go
// before the task completes, because completing it lets Show carry on and finish.
void PrivacyPolicyView::OnPopupClosed() {
    if (engine::GameObject* receiver = receiver_.Get()) {
        if (auto* controller = receiver->GetComponent<PrivacyPolicyViewController>())
            controller->PopupClosed.Remove(closedToken_);
        receiver->GetEngine().Destroy(receiver);
    }
    receiver_.Reset();
    if (taskCompletionSource_) static_cast<void>(taskCompletionSource_->TrySetResult());
}

}  // namespace tessary
