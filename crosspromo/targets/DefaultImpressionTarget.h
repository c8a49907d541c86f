#pragma once
// Counts an impression by requesting the creation's own impression tracking address: up to
// three attempts, one right after the other.
#include <cstdint>
#include <memory>

#include "crosspromo/IImpressionTarget.h"

namespace tessary {

class HttpClient;

class DefaultImpressionTarget final : public IImpressionTarget {
  public:
    static constexpr const char* FullName = "tessary.DefaultImpressionTarget";
    static constexpr int MaxAttempts = 3;

    DefaultImpressionTarget();
    ~DefaultImpressionTarget() override;

    [[nodiscard]] std::int32_t Priority() const override { return 0; }
    void Initialize() override {}
    void Deinitialize() override {}
    // False without an impression tracking address, or after three failed attempts (each
    // logged); true at the first success status.
    Task<bool> ExecuteImpression(AdUnit adUnit, DisplayedAdInfo adInfo) override;

  private:
    std::shared_ptr<HttpClient> client_;
};

}  // namespace tessary
