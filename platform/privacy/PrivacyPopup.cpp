/*
 * Shows the privacy popup on the main thread from requests that may come from another one. Show
 * only records the texts and parks them; ApplyPending, run before each frame, takes them, builds
 * the panel and handles the back key. The buttons lead to the two link methods, which leave the
 * popup open, and to Accept, which closes it and sends the closed message by way of the platform
 * thread. The mutex guards the parked texts and the pause setting, and the panel is touched
 * without it.
 */
#include "platform/privacy/PrivacyPopup.h"

#include "engine/ui/EventSystem.h"
#include "engine/ui/UiFactory.h"

namespace platform {

namespace {

// Hangs an element from the top centre of its parent, so y is the negative distance down to its
// top edge. The title at -40 with height 120 ends 160 below the top, and the description at -180
// starts 20 under that.
void Place(engine::RectTransform& rt, float y, glm::vec2 size) {
    rt.SetAnchors({0.5f, 1.0f}, {0.5f, 1.0f});
    rt.SetPivot({0.5f, 1.0f});
    rt.SetAnchoredPosition({0.0f, y});
    rt.SetSizeDelta(size);
}

engine::Text& AddText(engine::GameObject& parent, std::string name, std::string text, float size,
                      float y, float height, bool bold) {
    engine::Text& t = engine::UiFactory::CreateText(parent, std::move(name), std::move(text), size);
    t.alignment = engine::TextAnchor::MiddleCenter;
    t.bold = bold;
    // Keeps the label from catching presses meant for what lies behind it.
    t.raycastTarget = false;
    Place(*t.Owner().GetComponent<engine::RectTransform>(), y, {820.0f, height});
    return t;
}

engine::Button& AddButton(engine::GameObject& parent, std::string name, std::string label, float y,
                          engine::Color color, std::function<void()> onClick) {
    engine::Button& b = engine::UiFactory::CreateButton(parent, std::move(name), std::move(label));
    if (auto* image = b.Owner().GetComponent<engine::Image>()) image->color = color;
    Place(*b.Owner().GetComponent<engine::RectTransform>(), y, {700.0f, 120.0f});
    b.onClick.Add(std::move(onClick));
    return b;
}

}  // namespace

PrivacyPopup::PrivacyPopup(engine::Engine& engine, VendorRecord& record, PlatformThread& thread)
    : engine_(engine), record_(record), thread_(thread) {}

PrivacyPopup::~PrivacyPopup() = default;

void PrivacyPopup::Configure(bool pauseWhileShown) {
    record_.Append(Vendor, "ConfigureTosAndPrivacyPolicyPopup", {{"pause", pauseWhileShown}});
    std::lock_guard lock(mutex_);
    // Read when a popup is built, so a change made while one is on screen leaves that one as it
    // is.
    pauseWhileShown_ = pauseWhileShown;
}

void PrivacyPopup::Show(PrivacyPopupTexts texts) {
    record_.Append(Vendor, "ShowTosAndPrivacyPolicyPopup",
                   {{"title", texts.title},
                    {"description", texts.description},
                    {"tosButton", texts.tosButton},
                    {"ppButton", texts.ppButton},
                    {"acknowledgeButton", texts.acknowledgeButton},
                    {"tosUrl", texts.tosUrl},
                    {"ppUrl", texts.ppUrl},
                    {"cancelMessage", texts.cancelMessage}});
    std::lock_guard lock(mutex_);
    // There is one slot: a second Show before the next frame replaces the first, though both are
    // recorded.
    pendingShow_ = std::move(texts);
}

bool PrivacyPopup::IsShowing() const {
    return panel_.Exists();
}

void PrivacyPopup::ApplyPending() {
    std::optional<PrivacyPopupTexts> show;
    {
        std::lock_guard lock(mutex_);
        // Taking the texts out leaves the slot empty, so a request is built once, and lets Build,
        // which locks mutex_ itself, run after the lock is released.
        show.swap(pendingShow_);
    }
    if (show) {
        // Replaces an open popup without going through Close, so a pause it made stays in force
        // for its successor.
        if (panel_.Exists()) engine_.DestroyImmediate(panel_.Get());
        Build(*show);
    }
    // The back key: Escape on a keyboard, "AC Back" from a device's navigation bar.
    const auto& input = engine_.GetInput();
    if (IsShowing() &&
        (input.KeyPressedThisFrame("Escape") || input.KeyPressedThisFrame("AC Back")))
        Back();
}

void PrivacyPopup::Build(const PrivacyPopupTexts& texts) {
    // Keeps a copy for the link buttons, which need the addresses long after the caller's texts
    // are gone.
    shown_ = texts;
    (void)engine::EventSystem::Of(engine_);
    engine::Canvas& canvas = engine::UiFactory::CreateCanvas(engine_, PanelName, SortOrder);
    engine::GameObject& root = canvas.Owner();
    // A scene load while the popup is open must not remove it before the player has answered.
    root.KeepAcrossLoads();
    panel_ = &root;

    // The dimmed backdrop takes every press, so nothing under the popup can be reached.
    engine::UiFactory::CreateStretched(root, "Blocker");
    auto& blocker = *root.Find("Blocker");
    blocker.AddComponent<engine::Image>().color = engine::Color::Black().WithAlpha(0.6f);

    auto& window = engine::UiFactory::CreateImage(root, "Window", engine::Color::White());
    auto& wrt = *window.Owner().GetComponent<engine::RectTransform>();
    wrt.SetSizeDelta({900.0f, 1180.0f});
    engine::GameObject& w = window.Owner();
    AddText(w, "Title", texts.title, 56.0f, -40.0f, 120.0f, true);
    AddText(w, "Description", texts.description, 40.0f, -180.0f, 360.0f, false);
    const engine::Color link{0.85f, 0.90f, 1.0f, 1.0f};
    AddButton(w, "PrivacyPolicyLinkButton", texts.ppButton, -570.0f, link,
              [this] { OpenPrivacyPolicy(); });
    AddButton(w, "TermsLinkButton", texts.tosButton, -710.0f, link, [this] { OpenTerms(); });
    AddButton(w, "AcceptButton", texts.acknowledgeButton, -870.0f,
              engine::Color{0.55f, 0.85f, 0.55f, 1.0f}, [this] { Accept(); });
    auto& cancel = AddText(w, "CancelMessage", texts.cancelMessage, 34.0f, -1010.0f, 120.0f, false);
    cancel.color = engine::Color{0.75f, 0.1f, 0.1f, 1.0f};
    // Built hidden; Back reveals it.
    cancel.Owner().SetActive(false);

    bool pause = false;
    {
        std::lock_guard lock(mutex_);
        pause = pauseWhileShown_;
    }
    // The flag guards savedTimeScale_ when a popup is replaced. If the game ran at 1, the first
    // build saves 1 and sets 0; a second save would store 0, and Close would then leave the game
    // standing still.
    if (pause && !pausedByUs_) {
        pausedByUs_ = true;
        savedTimeScale_ = engine_.GetTime().TimeScale();
        engine_.GetTime().SetTimeScale(0.0);
        engine_.SetPaused(true);
    }
}

void PrivacyPopup::OpenPrivacyPolicy() {
    // The texts are gone once the popup has closed, so a late press does nothing.
    if (!shown_) return;
    record_.Append(Vendor, "openPrivacyPolicy", {{"url", shown_->ppUrl}});
    engine_.App().OpenURL(shown_->ppUrl);
}

void PrivacyPopup::OpenTerms() {
    if (!shown_) return;
    record_.Append(Vendor, "openTerms", {{"url", shown_->tosUrl}});
    engine_.App().OpenURL(shown_->tosUrl);
}

void PrivacyPopup::Back() {
    if (!IsShowing()) return;
    record_.Append(Vendor, "back", nlohmann::json::object());
    // The back key does not dismiss the popup, it only brings up the cancel message. Pressing it
    // again records another entry and changes nothing on screen.
    if (auto* cancel = panel_->Find("Window/CancelMessage")) cancel->SetActive(true);
}

void PrivacyPopup::Accept() {
    // Close resets the panel handle, so a second press ends here and one popup sends one closed
    // message.
    if (!IsShowing()) return;
    record_.Append(Vendor, "accept", nlohmann::json::object());
    Close();
    // The Java side answers from its own thread.
    thread_.Post(
        [&engine = engine_] { engine.SendNativeMessage(ReceiverObject, ClosedMessage, ""); });
}

void PrivacyPopup::Close() {
    if (panel_.Exists()) engine_.Destroy(panel_.Get());
    // Dropping the handle makes IsShowing false at once, whenever the engine actually removes the
    // object.
    panel_.Reset();
    shown_.reset();
    // Undoes only a pause this popup made; with pausing switched off, the time scale and the
    // paused state stay as the game set them.
    if (pausedByUs_) {
        pausedByUs_ = false;
        engine_.GetTime().SetTimeScale(savedTimeScale_);
        engine_.SetPaused(false);
    }
}

}  // namespace platform
