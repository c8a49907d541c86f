/*
 * Lets a test run connector code on its own thread, against real HTTP on the loopback and timers
 * that advance with frames. The callbacks from Environment() read the fixture's members when they
 * are called, so a test can change consent, width or config after the object under test has been
 * built. Server answers arrive in real time while waits fire on engine time; Until() joins the two
 * by running frames until a condition holds. SetUp() has to run before Environment() is used,
 * because it starts the host that carries the waits and points the config at the server's port.
 */
#pragma once
// An engine with a frame host (its timers run on the virtual clock), the consent,
// advertising-identifier and metadata services played by the test, recording controllers, and
// the connector's environment pointing at a scripted loopback server.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "crosspromo/IAdUnitController.h"
#include "crosspromo/IWaterfallsSource.h"
#include "crosspromo/zelka/ZelkaConfigNode.h"
#include "crosspromo/zelka/ZelkaEnvironment.h"
#include "framework/threading/FrameHostService.h"
#include "framework/threading/ThreadUtility.h"
#include "metadata/IApplicationMetadataService.h"
#include "privacy/adid/IAdvertisingIdService.h"
#include "privacy/consent/IConsentService.h"
#include "tests/crosspromo/ZelkaScriptedServer.h"
#include "tests/support/EngineFixture.h"

namespace zelka_test {

using tessary::ConsentStatus;
using tessary::ConsentType;

class FakeConsentService final : public tessary::IConsentService {
  public:
    // A type without an entry reads as Unknown, which is how a test plays a user who has not
    // decided. Writing here is silent; Decide() also tells the listeners.
    std::map<ConsentType, ConsentStatus> statuses;

    [[nodiscard]] bool IsInitialized() const override { return true; }
    void Initialize() override {}
    void Deinitialize() override {}
    ConsentStatus GetConsentStatus(ConsentType type) override {
        const auto found = statuses.find(type);
        return found == statuses.end() ? ConsentStatus::Unknown : found->second;
    }
    // Stores without raising changed_, so code waiting for a decision is not woken by it.
    void SetConsentStatus(ConsentType type, ConsentStatus status) override {
        statuses[type] = status;
    }
    tessary::Task<tessary::ConsentViewResult> AskForConsentAsync(ConsentType) override {
        return tessary::Task<tessary::ConsentViewResult>::FromResult(
            tessary::ConsentViewResult(std::string("not asked in tests")));
    }
    tessary::Task<tessary::ConsentViewResult> OpenConsentManagementAsync() override {
        return AskForConsentAsync(ConsentType::All);
    }
    engine::CallbackList<ConsentType, ConsentStatus>& ConsentStatusChanged() override {
        return changed_;
    }
    // Stores the answer and announces it, as the service does.
    void Decide(ConsentType type, ConsentStatus status) {
        // Stored before the raise, so a handler that reads the status back sees the new value.
        statuses[type] = status;
        changed_.Raise(type, status);
    }

  private:
    engine::CallbackList<ConsentType, ConsentStatus> changed_;
};

class FakeAdvertisingIdService final : public tessary::IAdvertisingIdService {
  public:
    // By default a successful answer: an identifier, a grant and no error text. Tests replace it
    // before starting the object under test.
    tessary::AdvertisingIdInfo answer{true, std::string("38400000-8cf0-11bd-b23e-10b96e40000d"),
                                      ConsentStatus::Granted, std::nullopt};
    bool throws = false;
    int queries = 0;

    [[nodiscard]] bool IsInitialized() const override { return true; }
    void Initialize() override {}
    void Deinitialize() override {}
    engine::CallbackList<ConsentStatus>& ConsentStatusChanged() override { return changed_; }
    tessary::Task<std::shared_ptr<const tessary::AdvertisingIdInfo>> GetAdvertisingIdInfoAsync()
        override {
        ++queries;
        // Thrown from the call itself, before a task exists, so the caller meets it at the call
        // and not in a task's result. The query has already been counted.
        if (throws) throw std::runtime_error("platform bridge gone");
        // The task is complete when returned, and it carries a copy, so a later change to `answer`
        // does not alter an info already handed out.
        return tessary::Task<std::shared_ptr<const tessary::AdvertisingIdInfo>>::FromResult(
            std::make_shared<const tessary::AdvertisingIdInfo>(answer));
    }
    ConsentStatus GetCachedConsentStatus() const override { return answer.ConsentStatus; }

  private:
    engine::CallbackList<ConsentStatus> changed_;
};

class FakeMetadataService final : public tessary::IApplicationMetadataService {
  public:
    // Differs from the fixture's packageIdentifier by the missing ".android", so a test can tell
    // which of the two a request carries.
    std::string storeIdentifier = "com.brindle.zoofold";

    [[nodiscard]] bool IsInitialized() const override { return true; }
    void Initialize() override {}
    void Deinitialize() override {}
    const std::string& StoreApplicationIdentifier() const override { return storeIdentifier; }
    std::string GetPrivacyPolicyUrl(bool) const override { return {}; }
    std::string GetTermsOfServiceUrl(bool) const override { return {}; }
};

class RecordingController final : public tessary::IAdUnitController {
  public:
    // One inner list per SetWaterfallsData() call: the outer size counts deliveries and
    // received[0] is the first. A delivery of no entries would still count.
    std::vector<std::vector<tessary::WaterfallEntry>> received;

    [[nodiscard]] bool IsAvailable() const override { return !received.empty(); }
    void Initialize() override {}
    void Deinitialize() override {}
    std::shared_ptr<tessary::IAd> GetAdForPlacement(std::string_view) override { return nullptr; }
    void SetWaterfallsData(const std::vector<tessary::WaterfallEntry>& entries) override {
        received.push_back(entries);
    }
    bool IsAdAvailableForPlacement(std::string_view) override { return false; }
    void AdvanceQueue(std::string_view) override {}
};

class ZelkaFixture : public testing_support::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        tessary::ThreadUtility::SetMainThreadId();
        host.Initialize();
        // The server binds in its constructor, so the port is known by now. The URL ends in "/",
        // and the connector's paths such as api/queue follow it.
        config->serviceUrl = server.Url("/");
        for (tessary::AdUnit unit : {tessary::AdUnit::EmbeddedSquare, tessary::AdUnit::Banner,
                                     tessary::AdUnit::Interstitial, tessary::AdUnit::Rewarded})
            controllers[unit] = std::make_shared<RecordingController>();
    }
    void TearDown() override {
        // Reverse of SetUp(): the host stops while the engine it was started on is still there.
        host.Deinitialize();
        EngineFixture::TearDown();
    }

    // The connector's outside world as this fixture plays it; null services leave a gap.
    tessary::ZelkaEnvironment Environment() {
        // Every callback that captures `this` needs the fixture alive. The derived fixtures keep
        // the object under test in a member of their own, which is destroyed before the members of
        // this class.
        tessary::ZelkaEnvironment environment;
        environment.consent = [this]() -> tessary::IConsentService* {
            return withConsent ? &consent : nullptr;
        };
        environment.advertisingId = [this]() -> tessary::IAdvertisingIdService* {
            return withAdvertisingId ? &advertisingId : nullptr;
        };
        environment.metadata = [this]() -> tessary::IApplicationMetadataService* {
            return &metadata;
        };
        // Hands out the shared node itself, so a serviceUrl changed between two sends is seen by
        // the second.
        environment.config = [this] { return config; };
        environment.deviceRegion = [] { return std::string("AT"); };
        environment.deviceLanguage = [] { return std::string("de"); };
        environment.packageIdentifier = [] { return std::string("com.brindle.zoofold.android"); };
        environment.bannerWidth = [this] { return bannerWidth; };
        // Plays the connector's delay: notes the seconds asked for, then returns a task that a
        // host timer completes. The callback holds its own copy of the source, since the local one
        // is gone when the timer fires.
        environment.wait = [this](double seconds) {
            waits.push_back(seconds);
            tessary::TaskSource<void> source;
            tessary::Task<void> task = source.GetTask();
            const double startedAt = E().GetTime().UnscaledTime();
            (void)host.InvokeAfterRealtime(
                [this, source, startedAt]() mutable {
                    // Recorded before the task completes, so the value is there when the waiting
                    // code goes on.
                    waited.push_back(E().GetTime().UnscaledTime() - startedAt);
                    source.TrySetResult();
                },
                seconds);
            return task;
        };
        return environment;
    }
    tessary::AdUnitControllerLookup Lookup() {
        return [this](tessary::AdUnit unit) -> std::shared_ptr<tessary::IAdUnitController> {
            // at() throws for a unit without an entry, while an entry set to null passes through
            // as a missing controller.
            return controllers.at(unit);
        };
    }
    // Dereferences the entry, so it must not be called for a unit whose controller a test has set
    // to null.
    RecordingController& Controller(tessary::AdUnit unit) { return *controllers.at(unit); }

    // Runs frames until `done` holds (the server answers in real time); false after 20 s.
    bool Until(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The condition is tested before the first frame, so one that already holds runs none.
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            Frames(1);
            std::this_thread::yield();
        }
        return true;
    }
    // Log lines of one level containing `fragment`.
    [[nodiscard]] std::vector<std::string> Lines(engine::LogLevel level,
                                                 std::string_view fragment) {
        // Matches by substring over the whole log so far, in log order. Tests that expect one line
        // therefore need a fragment no other line contains, and a second run adds to the first
        // one's count.
        std::vector<std::string> out;
        for (const auto& entry : Log().Entries())
            if (entry.level == level && entry.message.find(fragment) != std::string::npos)
                out.push_back(entry.message);
        return out;
    }
    // The bodies the server received on a path, as JSON.
    [[nodiscard]] std::vector<nlohmann::json> Bodies(std::string_view path) const {
        std::vector<nlohmann::json> out;
        // In order of arrival, so back() is the latest. A body that is not JSON makes parse()
        // throw and fails the test.
        for (const ReceivedRequest& request : server.Received(path))
            out.push_back(nlohmann::json::parse(request.body));
        return out;
    }

    ScriptedServer server;
    tessary::FrameHostService host;
    FakeConsentService consent;
    FakeAdvertisingIdService advertisingId;
    FakeMetadataService metadata;
    bool withConsent = true;
    bool withAdvertisingId = true;
    // Narrow enough for the standard banner creative; a test sets 728 to get the tablet one.
    float bannerWidth = 320.0f;
    std::shared_ptr<tessary::ZelkaConfigNode> config = std::make_shared<tessary::ZelkaConfigNode>();
    std::map<tessary::AdUnit, std::shared_ptr<RecordingController>> controllers;
    std::vector<double> waits;   // asked for
    std::vector<double> waited;  // engine time that passed until each fired
};

}  // namespace zelka_test
