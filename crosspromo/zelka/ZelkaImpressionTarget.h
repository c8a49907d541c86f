#pragma once
// Reports the display of a house ad without an impression address of its own to the
// cross-promotion server, as a "display" event posted to "api/event". Follows the analytics and
// advertising-identifier consents.
#include <cstdint>
#include <memory>
#include <string_view>

#include "crosspromo/IImpressionTarget.h"
#include "crosspromo/zelka/ZelkaEnvironment.h"

namespace tessary {

class ZelkaImpressionTarget final : public IImpressionTarget {
  public:
    static constexpr const char* FullName = "tessary.ZelkaImpressionTarget";
    static constexpr std::string_view EventPath = "api/event";

    ZelkaImpressionTarget();
    explicit ZelkaImpressionTarget(ZelkaEnvironment environment);
    ~ZelkaImpressionTarget() override;

    [[nodiscard]] std::int32_t Priority() const override { return -10; }
    // Reads the settings, fetches the identifier when the consent allows and listens for
    // consent changes.
    void Initialize() override;
    void Deinitialize() override;
    // False for creations with their own impression address and when Analytics is denied;
    // otherwise sends one event and answers true whatever the server said. Raises
    // std::out_of_range for a unit outside the four ("adUnit") or an unknown status ("status").
    Task<bool> ExecuteImpression(AdUnit adUnit, DisplayedAdInfo adInfo) override;

    // The target's state, shared with the fetches and sends under way.
    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace tessary
