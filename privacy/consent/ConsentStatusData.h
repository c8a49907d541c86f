#pragma once
// The two storage back-ends of the consent answers: the engine's preference store (one integer
// per type), and the default local container of an outside data service.
#include <string>
#include <string_view>

#include "privacy/consent/IConsentStatusData.h"

namespace tessary {

// Integers under "consent_status_<Type>"; a missing key reads Unknown. A stored value that is not
// a status (not 0, 1 or 2, or not an integer) reads Unknown with an error naming the key.
class PreferenceStoreConsentStatusData final : public IConsentStatusData {
  public:
    static constexpr const char* FullName = "tessary.PreferenceStoreConsentStatusData";

    [[nodiscard]] Task<void> WaitForInitialization() override { return Task<void>::Completed(); }
    [[nodiscard]] ConsentStatus GetConsentStatus(ConsentType type) override;
    void SetConsentStatus(ConsentType type, ConsentStatus status) override;
    // The store persists every write by itself.
    [[nodiscard]] Task<bool> SaveConsentStatuses() override { return Task<bool>::FromResult(true); }
};

// The answers as properties of the data service's default local container. This system has no
// data service: creating the back-end then fails with the fixed message.
class DataServiceConsentStatusData final : public IConsentStatusData {
  public:
    static constexpr const char* FullName = "tessary.DataServiceConsentStatusData";
    static constexpr const char* MissingDataModuleMessage =
        "DataServiceConsentStatusData requires Data module that is not installed. Either install "
        "Data module or change '$consentStatusDataTypeName' in '$ConsentConfigNode'.";

    // Throws std::runtime_error with MissingDataModuleMessage when no data service is registered.
    DataServiceConsentStatusData();

    [[nodiscard]] Task<void> WaitForInitialization() override;
    [[nodiscard]] ConsentStatus GetConsentStatus(ConsentType type) override;
    void SetConsentStatus(ConsentType type, ConsentStatus status) override;
    [[nodiscard]] Task<bool> SaveConsentStatuses() override;

  private:
    [[nodiscard]] bool IsValid() const;
};

}  // namespace tessary
