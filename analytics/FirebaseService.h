/*
 * Fits the shared platform implementation into the service framework: the constructor obtains it,
 * the start and stop hooks drive it, and the operations pass straight through. The service keeps
 * no analytics state of its own, so the app instance id lives in the implementation.
 */
#pragma once
// The Firebase analytics service: forwards every operation, and its own start and stop, to the
// platform implementation of FirebaseWrapper.
#include <memory>

#include "analytics/FirebaseWrapper.h"
#include "framework/services/CoreService.h"
#include "privacy/consent/IConsentService.h"

namespace tessary {

class FirebaseService final : public CoreService<IFirebaseService> {
  public:
    static constexpr const char* FullName = "tessary.FirebaseService";

    // Takes the platform implementation (throws when there is none).
    FirebaseService() : firebase_(FirebaseWrapper::FirebaseShared()) {}

    void LogEvent(std::string_view eventName) override { firebase_->LogEvent(eventName); }
    void LogEvent(std::string_view eventName, const EventParameters& parameters) override {
        firebase_->LogEvent(eventName, parameters);
    }
    void LogEventOnce(std::string_view eventName) override { firebase_->LogEventOnce(eventName); }
    void SetConsent(bool hasConsent) override { firebase_->SetConsent(hasConsent); }
    void SetUserId(std::string_view userID) override { firebase_->SetUserId(userID); }
    void SetUserPropertyString(std::string_view name, std::string_view propertyString) override {
        firebase_->SetUserPropertyString(name, propertyString);
    }
    // The reference points into the implementation, and its content changes with the next
    // SetAppInstanceId().
    [[nodiscard]] const std::optional<std::string>& AppInstanceId() const override {
        return firebase_->AppInstanceId();
    }
    void SetAppInstanceId(std::optional<std::string> id) override {
        firebase_->SetAppInstanceId(std::move(id));
    }

    // The consent service is required because starting the Android implementation looks it up to
    // follow the Analytics answer, and without it that step does nothing.
    [[nodiscard]] static ServiceDeclaration Declaration() {
        return ServiceDeclaration::Class<FirebaseService, IFirebaseService>(FullName)
            .RequiredServices<IConsentService>();
    }

  protected:
    void OnInitialize() override { firebase_->Initialize(); }
    void OnDeinitialize() override { firebase_->Deinitialize(); }

  private:
    // PlatformImplementations keeps a reference too, so this service does not decide alone how
    // long the object lives.
    std::shared_ptr<IFirebase> firebase_;
};

}  // namespace tessary
