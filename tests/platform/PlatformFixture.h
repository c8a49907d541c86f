#pragma once
// A fresh engine with its simulated device; Settle runs frames and lets the platform thread
// finish what is due after each, so answers with a latency arrive without sleeping.
#include "platform/device/Device.h"
#include "tests/support/EngineFixture.h"

namespace testing_support {

class PlatformFixture : public EngineFixture {
  public:
    platform::Device& D() { return platform::Device::Of(E()); }
    void Settle(double seconds) {
        const int frames =
            std::max(1, static_cast<int>(seconds * E().GetTime().TargetFrameRate() + 0.5));
        for (int i = 0; i < frames; ++i) {
            E().StepFrame();
            D().WaitIdle();
        }
    }
    // The record entries of this run for one vendor (and call, when given).
    std::vector<platform::RecordEntry> Recorded(std::string_view vendor,
                                                std::string_view call = {}) {
        std::vector<platform::RecordEntry> out;
        for (auto& e : D().Record().Entries())
            if (e.vendor == vendor && (call.empty() || e.call == call)) out.push_back(std::move(e));
        return out;
    }
};

}  // namespace testing_support
