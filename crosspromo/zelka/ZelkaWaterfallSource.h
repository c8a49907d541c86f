#pragma once
// Fills the cross-promotion waterfalls from the publisher's server: once per initialisation,
// after the advertising-identifier consent is decided, one "api/queue" request (up to three
// attempts, three seconds apart) whose answer is handed to each unit's controller.
#include <cstdint>
#include <memory>
#include <string>

#include "crosspromo/IWaterfallsSource.h"
#include "crosspromo/zelka/ZelkaEnvironment.h"
#include "engine/events/CallbackList.h"

namespace tessary {

enum class ConsentStatus : std::int32_t;

class ZelkaWaterfallSource final : public IWaterfallsSource {
  public:
    static constexpr const char* FullName = "tessary.ZelkaWaterfallSource";
    static constexpr std::string_view QueuePath = "api/queue";
    static constexpr int MaxAttempts = 3;
    static constexpr double RetryWaitSeconds = 3.0;

    ZelkaWaterfallSource();
    explicit ZelkaWaterfallSource(ZelkaEnvironment environment);
    ~ZelkaWaterfallSource() override;

    // Starts the flow and returns at once. Raises std::out_of_range ("status") when the consent
    // service reports a status outside the three.
    void Initialize(AdUnitControllerLookup getAdUnitController) override;
    // Drops the lookup and the settings and stops waiting for consent; an exchange under way
    // runs to its end.
    void Deinitialize() override;
    // Completes at once with an empty signature; nothing is sent on this platform.
    Task<std::shared_ptr<IAdSignature>> GetSkAdNetworkSignatureAsync(
        std::string promotedAppId, AdUnit adUnit, std::uint16_t fidelityType) override;

    // The flow's state, shared with the exchanges under way.
    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace tessary
