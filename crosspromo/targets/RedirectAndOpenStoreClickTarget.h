#pragma once
// Follows a click tracking address one step (no redirects) and opens where it leads; a store
// page on the Google Play web store opens in the store app ("market://details?...").
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "crosspromo/IClickTarget.h"

namespace tessary {

class HttpClient;

class RedirectAndOpenStoreClickTarget final : public IClickTarget {
  public:
    static constexpr const char* FullName = "tessary.RedirectAndOpenStoreClickTarget";
    // Looked for in the destination's host.
    static constexpr std::string_view GooglePlayHost = "play.google.com";
    static constexpr std::string_view StoreAppAddress = "market://details";

    RedirectAndOpenStoreClickTarget();
    ~RedirectAndOpenStoreClickTarget() override;

    [[nodiscard]] std::int32_t Priority() const override { return 80; }
    // Creates the client, with redirect following off.
    void Initialize() override;
    void Deinitialize() override {}
    // Only ads with a click tracking address and no alternative one; any failure answers false
    // without a log line, so the next target is asked.
    Task<bool> ExecuteClick(AdUnit adUnit, DisplayedAdInfo adInfo) override;

    // The address to open for a destination: its "market://details" form for the Google Play
    // web store, else the destination itself.
    [[nodiscard]] static std::string StoreAddressFor(std::string_view destination);

  private:
    std::shared_ptr<HttpClient> client_;
};

}  // namespace tessary
