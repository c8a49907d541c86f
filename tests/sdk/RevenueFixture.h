#pragma once
// The impression tracker on the simulated device with the real framework services (Firebase,
// Facebook, remote configuration), a scripted impression endpoint and a fixed Unix clock.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "sdk/Ravelin.h"
#include "sdk/revenue/AdImpressionTracker.h"
#include "tests/privacy/ServicesFixture.h"

namespace testing_support {

// An endpoint that answers from a script: each post takes the next answer (200 {"status":"ok"}
// once the script is used up); a "pending" answer leaves the post unanswered until Answer().
class ScriptedEndpoint final : public ravelin::IImpressionTransport {
  public:
    struct Sent {
        std::string path;
        nlohmann::json record;
        double gameTime = 0;
    };
    struct Step {
        ravelin::ImpressionAnswer answer;
        bool pending = false;
    };

    explicit ScriptedEndpoint(engine::Engine& engine) : engine_(engine) {}

    static Step Status(long status, std::string body = R"({"status":"ok"})") {
        return {{true, status, std::move(body), {}}, false};
    }
    static Step Failure(std::string error = "connection reset") {
        return {{false, 0, {}, std::move(error)}, false};
    }
    static Step Pending() { return {{}, true}; }

    tessary::Task<ravelin::ImpressionAnswer> Post(std::string path, std::string body,
                                                  tessary::CancellationToken token) override {
        posts.push_back(
            {std::move(path), nlohmann::json::parse(body), engine_.GetTime().GameTime()});
        Step step = Status(200);
        if (!script.empty()) {
            step = std::move(script.front());
            script.pop_front();
        }
        if (!step.pending) return tessary::Task<ravelin::ImpressionAnswer>::FromResult(step.answer);
        waiting.emplace_back();
        cancelled.push_back(token);
        return waiting.back().GetTask();
    }

    std::deque<Step> script;
    std::vector<Sent> posts;
    std::vector<tessary::TaskSource<ravelin::ImpressionAnswer>> waiting;
    std::vector<tessary::CancellationToken> cancelled;

  private:
    engine::Engine& engine_;
};

class RevenueFixture : public ServicesFixture {
  public:
    using RemoteValues = std::map<std::string, std::string>;
    static constexpr std::int64_t UnixNow = 1766620800;

    // Starts the services (with `remote` as the fetched remote values when given, answered
    // after `fetchSeconds`; never without), accepts the privacy popup, lets a second pass and
    // creates the tracker.
    void StartTracker(std::optional<std::map<std::string, std::string>> remote = std::nullopt,
                      double fetchSeconds = 0.3) {
        platform::Sandbox sandbox;
        if (remote) {
            sandbox.remoteConfig.values = *remote;
            sandbox.remoteConfig.latencySeconds = fetchSeconds;
        } else {
            sandbox.remoteConfig.neverAnswers = true;
        }
        D().Configure(sandbox);
        Start();
        Settle(0.2);
        // The player accepts the privacy popup of a fresh install (it pauses the game).
        if (D().Popup().IsShowing()) D().Popup().Accept();
        // The SDK's own start-up makes no provider (whose tracker would share the stored queue):
        // the test makes the tracker under test.
        ravelin::Ravelin::SetAdsProviderFactory(
            [](engine::GameObject&) -> ravelin::IAdsProvider* { return nullptr; });
        ASSERT_NE(ravelin::Ravelin::Instance(), nullptr);
        Settle(1.0);
        ASSERT_FALSE(D().Popup().IsShowing());
        ASSERT_GT(E().GetTime().TimeScale(), 0.0);
        MakeTracker();
    }

    // The tracker of this engine, created and initialised as the ads provider does.
    void MakeTracker() {
        endpoint_ = std::make_shared<ScriptedEndpoint>(E());
        ravelin::AdImpressionTracker::SetTransport(endpoint_);
        ravelin::AdImpressionTracker::SetUnixClock([this] { return unixNow_; });
        ravelin::AdImpressionTracker::SetAttemptClock(
            [this] { return E().GetTime().RealtimeSinceStartup(); });
        tracker_ = &E().CreateObject(ravelin::AdImpressionTracker::ObjectName)
                        .AddComponent<ravelin::AdImpressionTracker>();
        tracker_->Initialize();
    }

    // A new run on a data directory emptied of everything stored.
    void FreshInstall() {
        Restart();
        E().Prefs().DeleteAll();
    }

    ravelin::AdImpressionTracker& Tracker() { return *tracker_; }
    ScriptedEndpoint& Endpoint() { return *endpoint_; }
    void SetUnixNow(std::int64_t seconds) { unixNow_ = seconds; }

    // An impression as the ad network reports it.
    static nlohmann::json Impression(double revenue, std::string placement = "Main") {
        return {{"adUnit", "interstitial"}, {"placement", std::move(placement)},
                {"adNetwork", "sandbox"},   {"instanceName", "Sandbox"},
                {"country", "US"},          {"revenue", revenue},
                {"precision", "BID"}};
    }

    // Names of the recorded calls of one vendor and call, in order.
    std::vector<std::string> Names(std::string_view vendor, std::string_view call,
                                   const char* field = "name") {
        std::vector<std::string> out;
        for (const auto& e : Recorded(vendor, call))
            out.push_back(e.arguments.value(field, std::string()));
        return out;
    }
    // The recorded Firebase events whose name starts with `prefix`.
    std::vector<std::string> FirebaseEvents(std::string_view prefix) {
        std::vector<std::string> out;
        for (const std::string& name : Names("firebase-analytics", "logEvent"))
            if (name.rfind(prefix, 0) == 0) out.push_back(name);
        return out;
    }

  private:
    std::shared_ptr<ScriptedEndpoint> endpoint_;
    ravelin::AdImpressionTracker* tracker_ = nullptr;
    std::int64_t unixNow_ = UnixNow;
};

}  // namespace testing_support
