#pragma once
// A stand-in for what the game calls in Ravelin: readiness set by the test, every show, no-fill
// report and banner call recorded, and a rewarded video answered through Ravelin's own callback
// lists the way the test chooses (or left open for the test to answer).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/ads/AdManager.h"
#include "sdk/Ravelin.h"

namespace game_test {

class FakeAdsSdk final : public zoofold::IAdsSdk {
  public:
    enum class Answer { Open, Watched, Cancelled, Failed };

    // Puts a fresh one behind the game's ad rules on the current engine.
    static std::shared_ptr<FakeAdsSdk> Install() {
        auto sdk = std::make_shared<FakeAdsSdk>();
        zoofold::AdManager::SetSdk(sdk);
        return sdk;
    }

    void StartRavelin() override { calls.emplace_back("start"); }
    bool InitializationComplete() override { return initialized; }
    bool IsInterstitialReady(std::string_view) override { return interstitialReady; }
    void ShowInterstitial(std::string_view placement) override {
        calls.push_back("interstitial:" + std::string(placement));
    }
    bool IsRewardedReady(std::string_view placement, bool) override {
        asked.emplace_back(placement);
        return rewardedReady;
    }
    void ShowRewarded(std::string_view placement) override {
        calls.push_back("rewarded:" + std::string(placement));
        if (answer == Answer::Open) return;
        ravelin::Ravelin::VideoDisplayEvent().Raise();
        if (answer == Answer::Watched) ravelin::Ravelin::VideoSuccessEvent().Raise();
        if (answer == Answer::Cancelled) ravelin::Ravelin::VideoCancelEvent().Raise();
        if (answer == Answer::Failed) ravelin::Ravelin::VideoFailEvent().Raise();
    }
    void TrackNoRewardedVideo(std::string_view placement) override {
        calls.push_back("no-fill:" + std::string(placement));
    }
    void ShowBanner() override { calls.emplace_back("banner"); }
    void HideBanner() override { calls.emplace_back("hide banner"); }

    // The calls whose text starts with `prefix`.
    [[nodiscard]] std::vector<std::string> Calls(std::string_view prefix) const {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.starts_with(prefix)) out.push_back(c);
        return out;
    }

    bool initialized = false;
    bool interstitialReady = false;
    bool rewardedReady = false;
    Answer answer = Answer::Open;
    std::vector<std::string> calls;
    std::vector<std::string> asked;  // placements whose rewarded readiness was asked
};

}  // namespace game_test
