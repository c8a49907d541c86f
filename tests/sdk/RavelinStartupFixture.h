#pragma once
// Ravelin on the simulated device with the framework services started by the registry, a
// recording ads provider in place of the ad network's, a connectivity probe that answers online,
// and the local configuration edited per test on a copy of the shipped resources.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "sdk/Ravelin.h"
#include "sdk/StartupTimeline.h"
#include "sdk/ads/IAdsProvider.h"
#include "sdk/analytics/AnalyticsTracker.h"
#include "tests/privacy/ServicesFixture.h"

namespace testing_support {

// Records what the start-up asks of the provider; readiness is set by the test.
class RecordingAdsProvider final : public engine::Component, public ravelin::IAdsProvider {
  public:
    void Initialize(bool autoInterstitialCaching) override {
        initialized.push_back(autoInterstitialCaching);
    }
    void SetConsent(bool hasConsent) override { consent = hasConsent; }
    void StartCachingInterstitial() override { ++cachingRequests; }
    bool IsInterstitialReady(std::string_view) override { return interstitialReady; }
    void ShowAdWithLocation(std::string_view placement) override {
        shown.push_back("interstitial:" + std::string(placement));
    }
    bool IsVideoAvailable(std::string_view) override { return videoAvailable; }
    bool IsVideoShowed() const override { return false; }
    void ShowVideo(std::string_view placement) override {
        shown.push_back("rewarded:" + std::string(placement));
    }
    void ShowBanner() override { shown.push_back("banner"); }
    void HideBanner() override { shown.push_back("hide banner"); }

    std::vector<bool> initialized;
    std::optional<bool> consent;
    int cachingRequests = 0;
    bool interstitialReady = false;
    bool videoAvailable = false;
    std::vector<std::string> shown;
};

class RavelinStartupFixture : public ServicesFixture {
  public:
    ~RavelinStartupFixture() override {
        std::error_code ignored;
        if (!resources_.empty()) std::filesystem::remove_all(resources_, ignored);
    }

    // Writes the local configuration asset (none: removed) into a copy of the shipped
    // resources that this and later engines read.
    void UseConfiguration(const std::optional<std::string>& text) {
        if (resources_.empty()) {
            resources_ = DataDir().parent_path() / (DataDir().filename().string() + "-sdk-res");
            std::filesystem::copy(E().GetResources().Root(), resources_,
                                  std::filesystem::copy_options::recursive);
        }
        const auto file = resources_ / "Android" / "AndroidConfiguration.xml";
        std::filesystem::remove(file);
        if (text) std::ofstream(file) << *text;
        E().GetResources().SetRoot(resources_);
    }
    // The shipped vendor keys and the given flags, as a property list.
    static std::string Plist(const std::map<std::string, std::string>& values,
                             bool vendorKeys = true) {
        std::string out = "<plist version=\"1.0\"><dict>";
        std::map<std::string, std::string> all = values;
        if (vendorKeys) {
            all.emplace("AppsFlyer_appId", "com.zoofold.game");
            all.emplace("AppsFlyer_devKey", "dev-key");
            all.emplace("IronSource_id", "is-key");
        }
        for (const auto& [key, value] : all)
            out += "<key>" + key + "</key><string>" + value + "</string>";
        return out + "</dict></plist>";
    }

    // Loads the first screen (the services start) and starts the SDK.
    void Boot() {
        Start();
        ravelin::Ravelin::StartRavelin();
        ASSERT_NE(ravelin::Ravelin::Instance(), nullptr);
    }
    [[nodiscard]] RecordingAdsProvider* Provider() {
        return E().FindObjectOfType<RecordingAdsProvider>(true);
    }
    // The steps reached so far, by name.
    [[nodiscard]] static std::vector<std::string> Steps() {
        std::vector<std::string> out;
        for (const auto& s : ravelin::StartupTimeline::Steps()) out.push_back(s.step);
        return out;
    }
    // The values the analytics user property `name` was set to this run, in order.
    [[nodiscard]] std::vector<std::string> UserProperties(const std::string& name) {
        std::vector<std::string> out;
        for (const auto& e : Recorded("firebase-analytics", "setUserProperty"))
            if (e.arguments.value("name", "") == name)
                out.push_back(e.arguments.value("value", ""));
        return out;
    }
    [[nodiscard]] static std::optional<double> StepTime(std::string_view step) {
        for (const auto& s : ravelin::StartupTimeline::Steps())
            if (s.step == step) return s.seconds;
        return std::nullopt;
    }

  protected:
    void Configure(engine::Engine& engine) override {
        ServicesFixture::Configure(engine);
        if (!resources_.empty()) engine.GetResources().SetRoot(resources_);
        // No test reaches out of the machine: the device counts as online.
        ravelin::AnalyticsTracker::SetConnectivityProbe(
            [](std::function<void(bool)> answer) { answer(true); });
        ravelin::Ravelin::SetAdsProviderFactory([](engine::GameObject& object) {
            return static_cast<ravelin::IAdsProvider*>(
                &object.AddComponent<RecordingAdsProvider>());
        });
    }

  private:
    std::filesystem::path resources_;
};

}  // namespace testing_support
