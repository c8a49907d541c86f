#pragma once
// The privacy popup of the simulated device: a modal panel over the current screen with a
// title, a text, buttons PrivacyPolicyLinkButton and TermsLinkButton (opening the addresses
// through the engine) and AcceptButton. The back key shows the cancel message and keeps the
// popup. With the pause setting the game is paused while it shows. On accept the panel goes and
// the native message "NativePopupClosed" is sent to "core_default_pp_tos_view" from the
// platform thread.
#include <mutex>
#include <optional>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Handle.h"
#include "platform/device/PlatformThread.h"
#include "platform/record/VendorRecord.h"

namespace platform {

struct PrivacyPopupTexts {
    std::string title;
    std::string description;
    std::string tosButton;
    std::string ppButton;
    std::string acknowledgeButton;
    std::string tosUrl;
    std::string ppUrl;
    std::string cancelMessage;
};

class PrivacyPopup {
  public:
    static constexpr const char* Vendor = "privacy-popup";
    static constexpr const char* ReceiverObject = "core_default_pp_tos_view";
    static constexpr const char* ClosedMessage = "NativePopupClosed";
    static constexpr const char* PanelName = "PrivacyPopup";
    static constexpr int SortOrder = 30000;

    PrivacyPopup(engine::Engine& engine, VendorRecord& record, PlatformThread& thread);
    ~PrivacyPopup();
    PrivacyPopup(const PrivacyPopup&) = delete;
    PrivacyPopup& operator=(const PrivacyPopup&) = delete;

    // Any thread; the panel itself is built and changed on the main thread, at the next frame.
    void Configure(bool pauseWhileShown);
    void Show(PrivacyPopupTexts texts);

    // Main thread.
    [[nodiscard]] bool IsShowing() const;
    void Accept();
    void Back();
    void OpenPrivacyPolicy();
    void OpenTerms();
    // Builds or changes the panel as asked; the device runs it before every frame.
    void ApplyPending();

  private:
    void Build(const PrivacyPopupTexts& texts);
    void Close();
    engine::Engine& engine_;
    VendorRecord& record_;
    PlatformThread& thread_;
    std::mutex mutex_;
    bool pauseWhileShown_ = false;
    std::optional<PrivacyPopupTexts> pendingShow_;
    std::optional<PrivacyPopupTexts> shown_;
    engine::Handle<engine::GameObject> panel_;
    bool pausedByUs_ = false;
    double savedTimeScale_ = 1.0;
};

}  // namespace platform
