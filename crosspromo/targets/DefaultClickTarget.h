#pragma once
// The last click target: opens the alternative click address (sending the tracking request
// alongside) or, without one, the click tracking address itself.
#include <cstdint>
#include <memory>

#include "crosspromo/IClickTarget.h"

namespace tessary {

class HttpClient;

class DefaultClickTarget final : public IClickTarget {
  public:
    static constexpr const char* FullName = "tessary.DefaultClickTarget";

    DefaultClickTarget();
    ~DefaultClickTarget() override;

    [[nodiscard]] std::int32_t Priority() const override { return -1000; }
    // Creates the client, following redirects.
    void Initialize() override;
    void Deinitialize() override {}
    // With an alternative address: the tracking GET starts, the alternative address opens, and
    // the answer is true once the GET has ended, whatever its status. A tracking address that
    // cannot be requested throws before anything opens; a failed GET throws after.
    Task<bool> ExecuteClick(AdUnit adUnit, DisplayedAdInfo adInfo) override;

  private:
    std::shared_ptr<HttpClient> client_;
};

}  // namespace tessary
