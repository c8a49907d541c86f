// The consent service on its own (no registry): the text forms, the view priorities, the
// preference-store back-end's reading of stored values, and asking through configured views
// that the test answers.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "framework/config/ConfigTools.h"
#include "privacy/PrivacyModule.h"
#include "privacy/consent/ConsentService.h"
#include "privacy/consent/ConsentStatusData.h"
#include "privacy/consent/IConsentView.h"
#include "tests/privacy/ServicesFixture.h"

namespace {

using namespace tessary;
using Level = engine::LogLevel;
using CT = ConsentType;
using CS = ConsentStatus;

TEST(ConsentTypeText, NamesMembersAndJoinsCombinations) {
    // The members are the bits 1, 2, 4, 8 and 16, so 20 = 4 + 16 reads as two names. All five
    // bits, 31, have a name of their own. 33 = 32 + 1 has a bit no member owns, and the whole
    // value is then written as a number, without naming the part that is known.
    const struct {
        std::int32_t value;
        const char* text;
    } cases[] = {{0, "None"},
                 {1, "PrivacyPolicy"},
                 {3, "PrivacyPolicy, Analytics"},
                 {8, "AdvertisingIdentifier"},
                 {20, "Profiling, Over16YearsOld"},
                 {23, "PrivacyPolicy, Analytics, Profiling, Over16YearsOld"},
                 {31, "All"},
                 {33, "33"}};
    for (const auto& c : cases)
        EXPECT_EQ(ToString(static_cast<ConsentType>(c.value)), c.text) << c.value;
    // The member's name is part of the preference key, so an answer saved under one name would not
    // be found after a rename.
    EXPECT_EQ(IConsentStatusData::StorageKey(CT::Over16YearsOld), "consent_status_Over16YearsOld");
}

TEST(ConsentViewPriority, FirstPriorityMemberInTheMaskDecides) {
    // The lowest index among the mask's members wins: Over16YearsOld (3) with
    // AdvertisingIdentifier (4) gives 3. None matches no member and gets 5, one past the last,
    // which puts it behind every real type.
    const struct {
        ConsentType mask;
        std::size_t priority;
    } cases[] = {{CT::PrivacyPolicy, 0},
                 {CT::Analytics | CT::AdvertisingIdentifier, 1},
                 {CT::Profiling, 2},
                 {CT::Over16YearsOld | CT::AdvertisingIdentifier, 3},
                 {CT::AdvertisingIdentifier, 4},
                 {CT::None, 5},
                 {CT::Over16YearsOld | CT::PrivacyPolicy, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ConsentService::PriorityOf(c.mask), c.priority) << ToString(c.mask);
}

// A view whose answers the test gives: each Show waits until the test completes it.
struct ScriptedViews {
    // One recorded Show call, with the states as the service passed them.
    struct Shown {
        std::string view;
        std::vector<ConsentState> states;
    };
    std::vector<Shown> shown;
    std::map<std::string, ConsentType> supported;
    // Holds the one Show still waiting for its answer, and is empty when none is. A second Show
    // before the answer would replace the first one's source.
    std::optional<TaskSource<ConsentViewResult>> pending;

    // A single shared instance, because the service creates its views through the registered
    // factory and the test has no other way to reach them.
    static ScriptedViews& Get() {
        static ScriptedViews views;
        return views;
    }
    // Needs a waiting Show, since pending is dereferenced without a check.
    void Answer(ConsentViewResult result) {
        auto source = std::move(*pending);
        // The source is moved out and pending cleared before the result is set. Completing the
        // task may lead the service straight into the next view's Show, which fills pending anew,
        // and a reset afterwards would throw that one away.
        pending.reset();
        source.SetResult(std::move(result));
    }
};

// Keeps nothing but its name; what it supports and how it answers come from the shared state, so a
// test can change both after the service has created the view.
class ScriptedView final : public IConsentView {
  public:
    explicit ScriptedView(std::string name) : name_(std::move(name)) {}
    [[nodiscard]] ConsentType SupportedConsentTypes() const override {
        // operator[] inserts a missing name with the zero value, so a view the test never listed
        // supports None.
        return ScriptedViews::Get().supported[name_];
    }
    [[nodiscard]] bool SupportsConsentManagement() const override { return true; }
    [[nodiscard]] Task<ConsentViewResult> Show(std::vector<ConsentState> states) override {
        ScriptedViews& views = ScriptedViews::Get();
        views.shown.push_back({name_, states});
        views.pending.emplace();
        return views.pending->GetTask();
    }

  private:
    std::string name_;
};

class ConsentServiceTest : public testing_support::ServicesFixture {
  protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        RegisterPrivacyModule();
        // The factory copies the pointer, not the text. That is enough because the names are
        // string literals, which live as long as the program.
        for (const char* name : {"test.ViewA", "test.ViewB"})
            ConsentViewTypes::Register(name, "tests",
                                       [name] { return std::make_shared<ScriptedView>(name); });
        // The shared state outlives a test, so it is replaced as a whole before the supported
        // types are filled in.
        ScriptedViews::Get() = ScriptedViews();
        ScriptedViews::Get().supported = {{"test.ViewA", CT::All}, {"test.ViewB", CT::All}};
    }
    void TearDown() override {
        // A test may have made no service or have deinitialised it already, so both are checked.
        // The service goes before the base fixture tears down what it runs on.
        if (service_ && service_->IsInitialized()) service_->Deinitialize();
        service_.reset();
        ScriptedViews::Get() = ScriptedViews();
        ServicesFixture::TearDown();
    }
    // A service initialised from a "consent" node with these view configurations.
    ConsentService& Make(nlohmann::json configurations,
                         std::string backEnd = PreferenceStoreConsentStatusData::FullName) {
        EditConfig([&](nlohmann::json& doc) {
            doc["consent"] = {{"consentTypeViewConfigurations", configurations},
                              {"consentManagementViewTypeName", "test.ViewB"},
                              {"consentStatusDataTypeName", backEnd}};
        });
        // The edit has to be followed by this reset, or the service could still read a
        // configuration cached earlier.
        tessary::ConfigTools::ResetConfigCache();
        service_ = std::make_unique<ConsentService>();
        // Subscribes before Initialize, so a change announced during an automatic ask would be
        // recorded too.
        service_->ConsentStatusChanged().Add([this](ConsentType type, ConsentStatus status) {
            changes_.emplace_back(type, status);
        });
        service_->Initialize();
        // Gives the start-up work a frame, so an automatic ask has its view showing by the time
        // Make returns.
        Frames(1);
        return *service_;
    }
    // The type is the numeric mask as the configuration stores it: 3 means PrivacyPolicy and
    // Analytics together.
    static nlohmann::json View(int type, const char* view, bool automatic = false) {
        return {{"consentType", type},
                {"consentViewTypeName", view},
                {"askForConsentAutomatically", automatic}};
    }
    std::unique_ptr<ConsentService> service_;
    // The announced changes in order. Tests clear it when they need to see only the later ones.
    std::vector<ConsentState> changes_;
};

TEST_F(ConsentServiceTest, BitmaskQueriesWarnAndReadUnknown) {
    ConsentService& consent = Make(nlohmann::json::array({View(3, "test.ViewA")}));
    // A combined mask may be written, which sets each member, but it cannot be read back, since
    // its members may hold different answers.
    consent.SetConsentStatus(CT::PrivacyPolicy | CT::Analytics, CS::Granted);
    EXPECT_EQ(consent.GetConsentStatus(CT::Analytics), CS::Granted);
    for (ConsentType mask : {CT::PrivacyPolicy | CT::Analytics, CT::None, CT::All})
        EXPECT_EQ(consent.GetConsentStatus(mask), CS::Unknown);
    EXPECT_EQ(Lines(Level::Warning, "GetConsentStatus"),
              (std::vector<std::string>{
                  "ConsentService GetConsentStatus invalid 'PrivacyPolicy, Analytics'. "
                  "GetConsentStatus method does not support 'PrivacyPolicy, Analytics' parameter "
                  "in form of bitmask.",
                  "ConsentService GetConsentStatus invalid 'None'. GetConsentStatus method does "
                  "not support 'None' parameter in form of bitmask.",
                  "ConsentService GetConsentStatus invalid 'All'. GetConsentStatus method does not "
                  "support 'All' parameter in form of bitmask."}));
    // SetConsentStatus announces nothing.
    EXPECT_TRUE(changes_.empty());
}

TEST_F(ConsentServiceTest, UnsupportedTypeIsRefusedWithoutShowingAnything) {
    ConsentService& consent = Make(nlohmann::json::array({View(3, "test.ViewA")}));
    const Task<ConsentViewResult> asked = consent.AskForConsentAsync(CT::AdvertisingIdentifier);
    // The refusal is complete on return, without stepping a frame.
    ASSERT_TRUE(asked.IsCompleted());
    EXPECT_EQ(asked.Result().Error(), "Unable to ask for consent. Unsupported consent type.");
    EXPECT_TRUE(ScriptedViews::Get().shown.empty());
    EXPECT_EQ(Lines(Level::Error, "unable to ask"),
              std::vector<std::string>{
                  "ConsentService AskForConsentAsync unable to ask for consent of type "
                  "'AdvertisingIdentifier'. Supported consent types are 'PrivacyPolicy, "
                  "Analytics'. Configure consent views for missing types in "
                  "'ConsentConfigNode'."});
}

TEST_F(ConsentServiceTest, OneViewForTwoConfigurationsAsksOnceAndStoresAndAnnouncesChanges) {
    ConsentService& consent =
        Make(nlohmann::json::array({View(1, "test.ViewA"), View(2, "test.ViewA"), View(0, "")}));
    // The two entries naming the same view merge into one with the mask 1 | 2. The entry without a
    // type or a view is expected to add nothing.
    ASSERT_EQ(consent.ConsentViewsInfo().size(), 1u);
    EXPECT_EQ(consent.ConsentViewsInfo()[0].consentType, CT::PrivacyPolicy | CT::Analytics);

    const Task<ConsentViewResult> asked =
        consent.AskForConsentAsync(CT::PrivacyPolicy | CT::Analytics);
    // The view is shown within the call itself, before any frame is stepped.
    ASSERT_EQ(ScriptedViews::Get().shown.size(), 1u);
    EXPECT_EQ(ScriptedViews::Get().shown[0].states,
              (std::vector<ConsentState>{{CT::PrivacyPolicy, CS::Unknown},
                                         {CT::Analytics, CS::Unknown}}));
    ScriptedViews::Get().Answer(ConsentViewResult(
        std::vector<ConsentState>{{CT::PrivacyPolicy, CS::Granted}, {CT::Analytics, CS::Denied}}));
    // A frame lets the service take up the answer before the result is checked.
    Frames(1);
    ASSERT_TRUE(asked.IsCompleted());
    EXPECT_FALSE(asked.Result().Error());
    EXPECT_EQ(changes_, (std::vector<ConsentState>{{CT::PrivacyPolicy, CS::Granted},
                                                   {CT::Analytics, CS::Denied}}));
    // Statuses are stored as integers, 1 for Granted and 2 for Denied.
    EXPECT_EQ(E().Prefs().GetInt("consent_status_PrivacyPolicy"), 1);
    EXPECT_EQ(E().Prefs().GetInt("consent_status_Analytics"), 2);

    // The same answers again change and announce nothing.
    changes_.clear();
    // Asks for one type only, but the view still answers for both it is configured for. Neither
    // differs from what is stored.
    const Task<ConsentViewResult> again = consent.AskForConsentAsync(CT::Analytics);
    ScriptedViews::Get().Answer(ConsentViewResult(
        std::vector<ConsentState>{{CT::PrivacyPolicy, CS::Granted}, {CT::Analytics, CS::Denied}}));
    Frames(1);
    ASSERT_TRUE(again.IsCompleted());
    EXPECT_TRUE(changes_.empty());
}

TEST_F(ConsentServiceTest, ViewsAreShownOneAfterAnotherInPriorityOrder) {
    // Configured with the profiling view first; the privacy-policy view still comes first.
    ConsentService& consent =
        Make(nlohmann::json::array({View(4, "test.ViewB"), View(1, "test.ViewA")}));
    // PrivacyPolicy has priority 0 and Profiling 2, so the order of the configuration entries does
    // not count.
    const Task<ConsentViewResult> asked =
        consent.AskForConsentAsync(CT::PrivacyPolicy | CT::Profiling);
    ASSERT_EQ(ScriptedViews::Get().shown.size(), 1u);
    EXPECT_EQ(ScriptedViews::Get().shown[0].view, "test.ViewA");
    ScriptedViews::Get().Answer(
        ConsentViewResult(std::vector<ConsentState>{{CT::PrivacyPolicy, CS::Granted}}));
    Frames(1);
    // The second view only after the first answered.
    ASSERT_EQ(ScriptedViews::Get().shown.size(), 2u);
    EXPECT_EQ(ScriptedViews::Get().shown[1].view, "test.ViewB");
    ScriptedViews::Get().Answer(
        ConsentViewResult(std::vector<ConsentState>{{CT::Profiling, CS::Denied}}));
    Frames(1);
    ASSERT_TRUE(asked.IsCompleted());
    // The answers of both views are gathered into one result.
    EXPECT_EQ(asked.Result().ConsentsStates()->size(), 2u);
    EXPECT_EQ(consent.GetConsentStatus(CT::Profiling), CS::Denied);
}

TEST_F(ConsentServiceTest, AViewErrorOrAViewThatCannotAskLeavesEveryAnswerUntouched) {
    ConsentService& consent =
        Make(nlohmann::json::array({View(1, "test.ViewA"), View(2, "test.ViewB")}));
    const Task<ConsentViewResult> asked =
        consent.AskForConsentAsync(CT::PrivacyPolicy | CT::Analytics);
    ScriptedViews::Get().Answer(
        ConsentViewResult(std::vector<ConsentState>{{CT::PrivacyPolicy, CS::Granted}}));
    Frames(1);
    // The first view has granted already when the second one fails.
    ScriptedViews::Get().Answer(ConsentViewResult(std::string("closed by the test")));
    Frames(1);
    ASSERT_TRUE(asked.IsCompleted());
    EXPECT_EQ(asked.Result().Error(), "closed by the test");
    // Answers are applied only once all views have replied, so the grant held from the first view
    // is dropped along with the failed ask. The missing key shows that nothing was written, not
    // even an Unknown.
    EXPECT_EQ(consent.GetConsentStatus(CT::PrivacyPolicy), CS::Unknown);
    EXPECT_FALSE(E().Prefs().HasKey("consent_status_PrivacyPolicy"));

    // A view that does not support its configured types fails the ask before showing.
    ScriptedViews::Get().supported["test.ViewA"] = CT::Analytics;
    const Task<ConsentViewResult> refused = consent.AskForConsentAsync(CT::PrivacyPolicy);
    Frames(1);
    ASSERT_TRUE(refused.IsCompleted());
    EXPECT_EQ(refused.Result().Error(), "Configuration error. Invalid consent type for view.");
    EXPECT_EQ(Lines(Level::Error, "does not support consent types"),
              std::vector<std::string>{
                  "ConsentService AskForConsentAsync 'test.ViewA' does not support consent types "
                  "'PrivacyPolicy'. Asking for consent type 'PrivacyPolicy' failed. Fix "
                  "configuration in 'ConsentConfigNode'."});
    EXPECT_TRUE(changes_.empty());
}

TEST_F(ConsentServiceTest, AutomaticAskCoversOnlyUnansweredTypes) {
    // Both types are stored as Granted before the service starts, which leaves the automatic ask
    // nothing to do.
    E().Prefs().SetInt("consent_status_PrivacyPolicy", 1);
    E().Prefs().SetInt("consent_status_Analytics", 1);
    Make(nlohmann::json::array({View(3, "test.ViewA", true)}));
    EXPECT_TRUE(ScriptedViews::Get().shown.empty());
    // The task is complete even when no view had to be shown, so a caller waiting for it is not
    // held up.
    ASSERT_TRUE(service_->AutomaticAsk().IsCompleted());

    service_->Deinitialize();
    // Without its key the type reads Unknown again. It is deleted while the service is down, so
    // the next Initialize finds one open answer.
    E().Prefs().DeleteKey("consent_status_Analytics");
    service_->Initialize();
    Frames(1);
    ASSERT_EQ(ScriptedViews::Get().shown.size(), 1u);
    // The entry's mask decides what the view is shown with.
    EXPECT_EQ(ScriptedViews::Get().shown[0].states,
              (std::vector<ConsentState>{{CT::PrivacyPolicy, CS::Granted},
                                         {CT::Analytics, CS::Unknown}}));
}

TEST_F(ConsentServiceTest, AnAnswerArrivingAfterDeinitializationChangesNothing) {
    ConsentService& consent = Make(nlohmann::json::array({View(3, "test.ViewA", true)}));
    // Answer needs a waiting view, so the test must stop here if the automatic ask showed none.
    ASSERT_EQ(ScriptedViews::Get().shown.size(), 1u);
    consent.Deinitialize();
    ScriptedViews::Get().Answer(ConsentViewResult(
        std::vector<ConsentState>{{CT::PrivacyPolicy, CS::Granted}, {CT::Analytics, CS::Granted}}));
    // Gives a late continuation time to run, because checking at once could pass before it had a
    // chance to store anything.
    Frames(2);
    EXPECT_TRUE(changes_.empty());
    EXPECT_FALSE(E().Prefs().HasKey("consent_status_PrivacyPolicy"));
}

TEST_F(ConsentServiceTest, ManagementViewShowsAllTypesAndAppliesItsAnswer) {
    ConsentService& consent = Make(nlohmann::json::array({View(1, "test.ViewA")}));
    // The view comes from the separate management setting, which Make fills with test.ViewB,
    // although the configurations name only test.ViewA.
    const Task<ConsentViewResult> opened = consent.OpenConsentManagementAsync();
    ASSERT_EQ(ScriptedViews::Get().shown.size(), 1u);
    EXPECT_EQ(ScriptedViews::Get().shown[0].view, "test.ViewB");
    // One state for each of the five types, not just for the configured one.
    EXPECT_EQ(ScriptedViews::Get().shown[0].states.size(), 5u);
    // The answer names a type that no configured view covers. It is applied all the same, and the
    // types it leaves out do not change.
    ScriptedViews::Get().Answer(
        ConsentViewResult(std::vector<ConsentState>{{CT::Profiling, CS::Granted}}));
    Frames(1);
    ASSERT_TRUE(opened.IsCompleted());
    EXPECT_EQ(changes_, (std::vector<ConsentState>{{CT::Profiling, CS::Granted}}));
}

TEST_F(ConsentServiceTest, ConfigurationFaultsAreReportedAndLeaveTheServiceUsable) {
    // Two faults at once: a view type and a storage type that are not registered. Only the entry
    // with the known view remains, so the supported types come down to Analytics.
    ConsentService& consent =
        Make(nlohmann::json::array({View(1, "test.NoSuchView"), View(2, "test.ViewA")}),
             "test.NoSuchStorage");
    EXPECT_EQ(consent.SupportedConsentTypes(), CT::Analytics);
    EXPECT_EQ(Lines(Level::Error, "consent view type"),
              std::vector<std::string>{"ConsentService consent view type 'test.NoSuchView' not "
                                       "found. Check 'ConsentConfigNode'."});
    EXPECT_EQ(Lines(Level::Error, "could not create instance"),
              std::vector<std::string>{
                  "ConsentStatusController could not create instance of 'test.NoSuchStorage'. "
                  "Consent statuses won't be saved. Check 'ConsentConfigNode'"});
    // Without storage every answer reads Unknown and writes are dropped.
    consent.SetConsentStatus(CT::Analytics, CS::Granted);
    EXPECT_EQ(consent.GetConsentStatus(CT::Analytics), CS::Unknown);
}

TEST_F(ConsentServiceTest, MissingNodeIsReportedAndEveryAnswerReadsUnknown) {
    // Make is not used here because it would write the node back.
    EditConfig([](nlohmann::json& doc) { doc.erase("consent"); });
    tessary::ConfigTools::ResetConfigCache();
    service_ = std::make_unique<ConsentService>();
    service_->Initialize();
    EXPECT_EQ(Lines(Level::Error, "is not set up"),
              std::vector<std::string>{
                  "'ConsentConfigNode' is not set up. This is required for ConsentService to "
                  "work."});
    EXPECT_EQ(service_->GetConsentStatus(CT::Analytics), CS::Unknown);
    // With no node the service refuses with the same text as after Deinitialize, and the result is
    // there without stepping a frame.
    EXPECT_EQ(service_->AskForConsentAsync(CT::Analytics).Result().Error(),
              "Consent service was deinitialized.");
}

// Stored values the preference-store back-end reads; those that are no status read Unknown with
// an error naming the key.
TEST_F(ConsentServiceTest, PreferenceStoreValuesThatAreNoStatusReadUnknownWithTheKey) {
    // The back-end is used directly, without a service around it.
    PreferenceStoreConsentStatusData data;
    // Neither value set means the key is missing, which reads Unknown without an error, just as a
    // stored 0 does. 3 and -1 lie outside the range 0 to 2, and the text "1" is not converted to a
    // number; these read Unknown with an error.
    const struct {
        std::optional<std::int64_t> integer;
        std::optional<std::string> text;
        ConsentStatus status;
        bool error;
    } cases[] = {{std::nullopt, std::nullopt, CS::Unknown, false},
                 {0, std::nullopt, CS::Unknown, false},
                 {1, std::nullopt, CS::Granted, false},
                 {2, std::nullopt, CS::Denied, false},
                 {3, std::nullopt, CS::Unknown, true},
                 {-1, std::nullopt, CS::Unknown, true},
                 {std::nullopt, "1", CS::Unknown, true}};
    for (const auto& c : cases) {
        // The log and the key are cleared for each case, so neither an earlier error nor an
        // earlier value can leak into the next.
        Log().Clear();
        E().Prefs().DeleteKey("consent_status_Analytics");
        if (c.integer) E().Prefs().SetInt("consent_status_Analytics", *c.integer);
        if (c.text) E().Prefs().SetString("consent_status_Analytics", *c.text);
        EXPECT_EQ(data.GetConsentStatus(CT::Analytics), c.status);
        const auto errors = Lines(Level::Error, "'consent_status_Analytics'");
        // In a failure message, -99 marks the cases that store no integer.
        EXPECT_EQ(errors.size(), c.error ? 1u : 0u) << (c.integer ? *c.integer : -99);
    }
}

}  // namespace
