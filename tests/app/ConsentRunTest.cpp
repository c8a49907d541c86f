// Consent through the zoofold runner, driven by the shipped consent scripts: a fresh data
// directory shows the popup and delivers nothing until AcceptButton is tapped; after it the four
// answers are stored and the merge's events are delivered; a stored Analytics denial drops events
// and turns crash collection off; a restart does not ask again, resumes the new-player guide and
// delivers the paid impressions the first run could not.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/storage/PreferenceStore.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/RunZoofold.h"
#include "tools/zelka-dev/ZelkaDevServer.h"

namespace {

using testing_support::RunZoofoldWith;

std::vector<std::string> Lines(const std::string& out, const std::string& fragment) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.find(fragment) != std::string::npos) lines.push_back(line);
    return lines;
}

class ConsentRunTest : public ::testing::Test {
  protected:
    testing_support::TempDir dir{"zoofold-consent"};
    [[nodiscard]] std::string Data() const { return " --data-dir '" + dir.Path().string() + "'"; }
    // `impressionEndpoint` (when not empty) becomes the sandbox's impression-data address.
    testing_support::RunResult Play(const std::string& script,
                                    const std::string& impressionEndpoint = "") {
        std::string sandbox;
        if (!impressionEndpoint.empty()) {
            const auto file = dir.Path().parent_path() / (dir.Path().filename().string() + ".json");
            std::ofstream(file)
                << nlohmann::json{{"servers", {{"impressionEndpoint", impressionEndpoint}}}}.dump();
            // A development server answers: the runner waits for it before each frame.
            sandbox = " --settle-network --sandbox '" + file.string() + "'";
        }
        return RunZoofoldWith("", "--headless --script '" + std::string(ZOOFOLD_SOURCE_DIR) +
                                      "/tools/scripts/" + script + "'" + Data() + sandbox);
    }
    std::string Events(const std::string& vendor) {
        return RunZoofoldWith("", "events --vendor " + vendor + Data()).out;
    }
    std::string Prefs() { return RunZoofoldWith("", "prefs" + Data()).out; }
};

TEST_F(ConsentRunTest, FreshInstallWaitsForAcceptThenStoresAnswersAndDeliversEvents) {
    auto waited = Play("consent-wait.script");
    ASSERT_EQ(waited.status, 0) << waited.out;
    EXPECT_EQ(Lines(Events("privacy-popup"), "ShowTosAndPrivacyPolicyPopup").size(), 1u);
    EXPECT_TRUE(Lines(Events("firebase-analytics"), "delivered").empty());
    EXPECT_TRUE(Lines(Prefs(), "consent_status_").empty());

    // The popup is asked for again on the next start, since nothing was answered.
    auto accepted = Play("consent-accept-merge.script");
    ASSERT_EQ(accepted.status, 0) << accepted.out;
    EXPECT_EQ(Lines(Events("privacy-popup"), "ShowTosAndPrivacyPolicyPopup").size(), 2u);
    const std::string prefs = Prefs();
    for (const char* key : {"consent_status_PrivacyPolicy", "consent_status_Analytics",
                            "consent_status_Profiling", "consent_status_Over16YearsOld"})
        EXPECT_EQ(Lines(prefs, std::string(key) + "\tint\t1").size(), 1u) << prefs;
    const std::string analytics = Events("firebase-analytics");
    EXPECT_EQ(Lines(analytics, "setConsent\t{\"granted\":true}").size(), 1u) << analytics;
    for (const char* event : {"\"name\":\"animal_unlocked\"", "\"name\":\"animal_merged\""}) {
        const auto lines = Lines(analytics, event);
        ASSERT_EQ(lines.size(), 1u) << analytics;
        EXPECT_EQ(lines[0].substr(lines[0].rfind('\t') + 1), "delivered");
    }
    EXPECT_TRUE(Lines(analytics, "\tdropped").empty());

    // A restart does not ask again.
    auto again = RunZoofoldWith("", "--headless --frames 60" + Data());
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(Lines(Events("privacy-popup"), "ShowTosAndPrivacyPolicyPopup").size(), 2u);
}

TEST_F(ConsentRunTest, StoredAnalyticsDenialDropsEventsAndTurnsCrashCollectionOff) {
    {
        engine::PreferenceStore store(dir.Path());
        store.SetInt("consent_status_PrivacyPolicy", 1);
        store.SetInt("consent_status_Analytics", 2);
    }
    // No popup: both automatically asked types are answered; the merge script's accept step
    // is therefore not used here.
    const std::string script = (dir.Path() / "merge.script").string();
    {
        std::ofstream out(script);
        out << "wait 1\ntap Animal:Lion\nframes 2\ntap PartnerList/Animal:Eagle\nframes 2\n"
               "tap MergeButton\nwait 10\nexpect-text HybridName Ligle\nquit\n";
    }
    auto run = RunZoofoldWith("", "--headless --script '" + script + "'" + Data());
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(Events("privacy-popup").empty());
    const std::string analytics = Events("firebase-analytics");
    EXPECT_EQ(Lines(analytics, "setConsent\t{\"granted\":false}").size(), 1u) << analytics;
    const auto merged = Lines(analytics, "\"name\":\"animal_merged\"");
    ASSERT_EQ(merged.size(), 1u) << analytics;
    EXPECT_EQ(merged[0].substr(merged[0].rfind('\t') + 1), "dropped");
    EXPECT_TRUE(Lines(analytics, "\tdelivered").empty());
    EXPECT_EQ(Lines(Events("firebase-crashlytics"),
                    "setCrashlyticsCollectionEnabled\t{\"enabled\":false}")
                  .size(),
              1u);
}

// The impression records the endpoint received, in order.
std::vector<nlohmann::json> DeliveredImpressions(const zelka_dev::ZelkaDevServer& server) {
    std::vector<nlohmann::json> out;
    for (const nlohmann::json& line : server.Record())
        if (line.value("kind", "") == "impression-data") out.push_back(line);
    return out;
}

// A new player by script: the popup, then the guide through the first merge, while the
// impression endpoint fails; the next run resumes the guide at its next stage with the merge and
// the answers kept, and delivers the impressions left waiting before its own.
TEST_F(ConsentRunTest, OnboardingGuidesTheFirstMergeAndResumesAfterARestart) {
    zelka_dev::ZelkaDevServer failing;
    failing.Start({.statuses = {{"send-data/ironsource/v1", 503}}});
    auto first = Play("onboarding-first-run.script", failing.Url("/"));
    ASSERT_EQ(first.status, 0) << first.out;
    // The first run's paid impressions (the banner's), each tried and kept.
    const auto firstReported = Lines(Events("ironsource"), "\tonImpressionDataReady\t");
    ASSERT_FALSE(firstReported.empty()) << first.out;
    const auto tried = DeliveredImpressions(failing);
    ASSERT_FALSE(tried.empty());
    for (const auto& attempt : tried) EXPECT_EQ(attempt["status"], 503) << attempt;
    const auto queued = Lines(Prefs(), "MP_IMP_LIST\ttext\t");
    ASSERT_EQ(queued.size(), 1u);
    const auto waiting = nlohmann::json::parse(queued[0].substr(queued[0].rfind('\t') + 1));
    ASSERT_EQ(waiting.size(), firstReported.size()) << waiting;
    std::string analytics = Events("firebase-analytics");
    const auto merged = Lines(analytics, "\"name\":\"animal_merged\"");
    ASSERT_EQ(merged.size(), 1u) << analytics;
    EXPECT_EQ(merged[0].substr(merged[0].rfind('\t') + 1), "delivered");
    EXPECT_EQ(Lines(analytics, "\"name\":\"onboarding_stage_complete\"").size(), 1u) << analytics;
    std::string prefs = Prefs();
    EXPECT_EQ(Lines(prefs, "DATABASED_VARIABLE.StageIndex\ttext\t1").size(), 1u) << prefs;
    EXPECT_EQ(Lines(prefs, "DATABASED_VARIABLE.StepIndex\ttext\t0").size(), 1u) << prefs;

    zelka_dev::ZelkaDevServer healthy;
    healthy.Start({});
    auto resumed = Play("onboarding-resume.script", healthy.Url("/"));
    ASSERT_EQ(resumed.status, 0) << resumed.out;
    // Every impression of both runs once, the waiting ones first, each with its first event
    // time; the queue is empty.
    std::vector<nlohmann::json> reported;
    for (const auto& line : Lines(Events("ironsource"), "\tonImpressionDataReady\t"))
        reported.push_back(nlohmann::json::parse(line.substr(line.rfind('\t') + 1)));
    const auto delivered = DeliveredImpressions(healthy);
    ASSERT_EQ(delivered.size(), reported.size()) << "one record per impression, none twice";
    ASSERT_GT(reported.size(), waiting.size()) << "the second run has its own banner";
    for (std::size_t i = 0; i < delivered.size(); ++i) {
        SCOPED_TRACE(i);
        const nlohmann::json& body = delivered[i]["body"];
        EXPECT_EQ(delivered[i]["status"], 200);
        EXPECT_EQ(body.value("adUnit", ""), reported[i].value("adUnit", ""));
        if (i < waiting.size()) {
            EXPECT_EQ(body["event_timestamp"], waiting[i]["event_timestamp"]);
        }
        if (i > 0) {
            EXPECT_LE(std::stoll(delivered[i - 1]["body"]["event_timestamp"].get<std::string>()),
                      std::stoll(body["event_timestamp"].get<std::string>()));
        }
    }
    EXPECT_EQ(Lines(Events("privacy-popup"), "ShowTosAndPrivacyPolicyPopup").size(), 1u);
    prefs = Prefs();
    EXPECT_EQ(Lines(prefs, "DATABASED_VARIABLE.StageIndex\ttext\t2").size(), 1u) << prefs;
    EXPECT_EQ(Lines(prefs, "DATABASED_VARIABLE.Ligle.Unlocked\ttext\tTrue").size(), 1u) << prefs;
    EXPECT_EQ(Lines(prefs, "consent_status_Analytics\tint\t1").size(), 1u) << prefs;
    EXPECT_TRUE(Lines(prefs, "MP_IMP_LIST\t").empty()) << prefs;
    analytics = Events("firebase-analytics");
    const auto stages = Lines(analytics, "\"name\":\"onboarding_stage_complete\"");
    ASSERT_EQ(stages.size(), 2u) << analytics;
    EXPECT_NE(stages[1].find("\"stage\":\"1\""), std::string::npos) << stages[1];
    EXPECT_TRUE(Lines(analytics, "\tdropped").empty()) << analytics;
}

}  // namespace
