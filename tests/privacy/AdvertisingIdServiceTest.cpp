// The advertising-identifier service's query sharing, cache and change announcements, with a
// platform the test answers; and the device's answer turned into a status.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "privacy/adid/AdvertisingIdService.h"
#include "privacy/adid/AndroidAdvertisingIdService.h"

namespace {

using namespace tessary;
using CS = ConsentStatus;

// Counts fetches and leaves them open until the test calls Answer, so the test decides exactly
// which queries overlap.
class TestAdvertisingIdService final : public AdvertisingIdService {
  public:
    int fetches = 0;
    // Plays the platform's callback. The answer enters through OnAdvertisingIdInfoReceived, which
    // completes the waiting queries, updates the cache and announces a change.
    void Answer(CS status, std::string id) {
        auto info = std::make_shared<AdvertisingIdInfo>();
        info->IsSupported = true;
        info->Id = std::move(id);
        info->ConsentStatus = status;
        OnAdvertisingIdInfoReceived(std::move(info));
    }

  protected:
    // Must not answer from here: the sharing test needs the fetch to stay open while a second
    // query arrives.
    void FetchAdvertisingIdInfo() override { ++fetches; }
};

TEST(AdvertisingIdService, OverlappingQueriesShareOneAnswerAndOnlyChangesAreAnnounced) {
    TestAdvertisingIdService service;
    std::vector<CS> announced;
    service.ConsentStatusChanged().Add([&](CS status) { announced.push_back(status); });
    EXPECT_EQ(service.GetCachedConsentStatus(), CS::Unknown);

    auto first = service.GetAdvertisingIdInfoAsync();
    auto second = service.GetAdvertisingIdInfoAsync();
    // The second query came while the first fetch was open, so it joined that fetch instead of
    // starting its own.
    EXPECT_EQ(service.fetches, 1);
    service.Answer(CS::Granted, "id-1");
    ASSERT_TRUE(first.IsCompleted() && second.IsCompleted());
    // Compares pointers: both callers get the same object, not two equal copies.
    EXPECT_EQ(first.Result(), second.Result());
    EXPECT_EQ(announced, std::vector<CS>{CS::Granted});

    // The same status again: no announcement, the first answer's id stays cached.
    auto third = service.GetAdvertisingIdInfoAsync();
    // The earlier fetch is finished, so a new query goes to the platform again even though a
    // cached answer exists.
    EXPECT_EQ(service.fetches, 2);
    service.Answer(CS::Granted, "id-2");
    EXPECT_EQ(third.Result()->Id, "id-2");
    EXPECT_EQ(service.CachedAdvertisingIdInfo()->Id, "id-1");
    EXPECT_EQ(announced.size(), 1u);

    // A changed status replaces the cache and is announced once.
    auto fourth = service.GetAdvertisingIdInfoAsync();
    service.Answer(CS::Denied, "id-3");
    EXPECT_EQ(service.GetCachedConsentStatus(), CS::Denied);
    EXPECT_EQ(service.CachedAdvertisingIdInfo()->Id, "id-3");
    EXPECT_EQ(announced, (std::vector<CS>{CS::Granted, CS::Denied}));
}

TEST(AdvertisingIdService, DeviceAnswerGivesTheStatusWhateverTheErrorText) {
    // The limit flag alone decides: true gives Denied and false gives Granted. The error text is
    // only carried along in ErrorMessage.
    const struct {
        bool limited;
        const char* error;
        CS status;
    } cases[] = {{false, "", CS::Granted},
                 {true, "", CS::Denied},
                 {false, "service unavailable", CS::Granted},
                 {true, "service unavailable", CS::Denied}};
    for (const auto& c : cases) {
        const AdvertisingIdInfo info =
            AndroidAdvertisingIdService::InfoFrom(c.limited, "x", c.error);
        EXPECT_TRUE(info.IsSupported);
        EXPECT_EQ(info.ConsentStatus, c.status) << c.limited << " " << c.error;
        EXPECT_EQ(info.ErrorMessage, c.error);
    }
}

}  // namespace
