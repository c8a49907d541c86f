// The embedded square on the engine's video player with real clips: what happens at the end of a
// video by the square's settings, an impression per display, the click (a second one while the
// first runs is ignored) and the behaviour on click, and the errors of Show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crosspromo/EmbeddedSquare.h"
#include "engine/media/VideoPlayer.h"
#include "framework/config/PropertyTree.h"
#include "framework/services/Exceptions.h"
#include "tests/crosspromo/CrossPromoFixture.h"
#include "tests/support/media/VideoClip.h"

namespace crosspromo_test {
namespace {

class EmbeddedSquareTest : public CrossPromoFixture {
  protected:
    // Starts the service with the squares a, b (clips of three frames at 10 frames a second) and
    // `behaviourOnClick`.
    void StartWith(int behaviourOnClick = 1) {
        // One engine frame then matches one clip frame, so about three frames play a clip to its
        // end.
        E().GetTime().SetTargetFrameRate(10);
        for (const std::string id : {"a", "b"}) {
            const auto clip = DataDir() / (id + ".mp4");
            testing_support::WriteVideoClip(clip,
                                            {16, 16, 10, testing_support::DistinctColours(3)});
            // The player opens this path, so it must lead to a real clip, unlike the made-up cache
            // paths of OnDisk.
            onDisk[ContentUrl(id)] = clip.string();
        }
        crossPromoNode = std::string(R"({"waterfallsSource": ")") + SourceKind +
                         R"(", "embeddedSquareConfiguration": {"behaviourOnClick": )" +
                         std::to_string(behaviourOnClick) + "}}";
        Start();
        // The empty host URL is passed as a string and not as nullopt, so these entries have a
        // video but no page. They come after onDisk is filled, which makes a square available at
        // once.
        Deliver(AdUnit::EmbeddedSquare,
                {Entry("a", "default", std::string()), Entry("b", "default", std::string())});
    }

    // A square shown on a new host, its callbacks counted.
    std::shared_ptr<EmbeddedSquare> ShowSquare(bool autoNext = true, bool loop = true) {
        auto square = running->GetAd<EmbeddedSquare>();
        if (!square) return nullptr;
        // Settings and callbacks are in place before Show, because the first Shown is raised
        // during Show and would otherwise be missed.
        square->AutoDisplayNextCreation = autoNext;
        square->LoopCreationInManualMode = loop;
        for (auto [list, name] : {std::pair{&square->Shown(), "Shown"},
                                  {&square->Hidden(), "Hidden"},
                                  {&square->ShowFailed(), "ShowFailed"},
                                  {&square->Clicked(), "Clicked"}})
            list->Add([this, name = std::string(name)] { events.push_back(name); });
        host = &E().CreateObject("Square");
        texture = std::make_shared<engine::Texture>();
        square->Show(texture, host, [this](EmbeddedSquare&) { events.push_back("hide element"); });
        return square;
    }
    static std::string App(const EmbeddedSquare& square) {
        return square.CurrentlyDisplayedAdInfo().promotedAppId;
    }
    // Counts lines beginning with "True EmbeddedSquare". The default click target is also named
    // True and writes the same line, so a test that clicks before counting has to allow for that
    // through clicksAsked.
    long Impressions() const {
        return std::count_if(journal->begin(), journal->end(),
                             [](const std::string& line) {
                                 return line.rfind("True EmbeddedSquare", 0) == 0;
                             }) -
               clicksAsked;
    }

    engine::GameObject* host = nullptr;
    std::shared_ptr<engine::Texture> texture;
    std::vector<std::string> events;
    long clicksAsked = 0;
};

TEST_F(EmbeddedSquareTest, AtTheEndOfAVideoTheSquarePlaysTheNextOneHidesOrLoops) {
    struct Case {
        const char* name;
        bool autoNext;
        bool loop;
        std::vector<std::string> events;
        std::string showing;  // "" once hidden
        long impressions;
    };
    // The rows share one service, and its waterfall goes on from row to row: a, b, a in the first,
    // b in the second, a in the third. Changing the order of the rows changes what the last one
    // shows.
    const Case cases[] = {
        {"next creation", true, true, {"Shown", "Shown", "Shown"}, "com.example.a", 3},
        {"manual, no loop: hidden", false, false, {"Shown", "hide element", "Hidden"}, "", 1},
        {"manual, looping", false, true, {"Shown"}, "com.example.a", 1},
    };
    StartWith();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        journal->clear();
        const auto square = ShowSquare(c.autoNext, c.loop);
        ASSERT_TRUE(square);
        ASSERT_TRUE(square->Player());
        // The player loops by itself only in manual mode. With autoNext on, loop has no effect, as
        // the end of the video must lead to the next creation.
        EXPECT_EQ(square->Player()->isLooping, !c.autoNext && c.loop);
        EXPECT_EQ(square->Player()->TargetTexture(), texture);
        // Two videos of 0.3 s and a little more.
        Frames(7);
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(Impressions(), c.impressions);
        if (c.showing.empty()) {
            EXPECT_TRUE(square->IsDestroyed());
            EXPECT_FALSE(square->Player());
            // The square lets go of its player at once, but the component is expected to be off
            // the host only after another frame.
            Frames(1);
            EXPECT_FALSE(host->GetComponent<engine::VideoPlayer>()) << "the player was removed";
        } else {
            EXPECT_EQ(App(*square), c.showing);
            EXPECT_TRUE(square->Player()->IsPlaying());
            // Hidden while its host still exists. The events this adds are cleared at the start of
            // the next turn.
            square->Hide();
        }
        E().DestroyImmediate(host);
    }
    EXPECT_TRUE(LogHas(engine::LogLevel::Info,
                       "[CP] Show embedded square with promoted app id com.example.b."));
}

TEST_F(EmbeddedSquareTest, EachDisplayCountsAnImpressionAndMovesTheWaterfallOn) {
    StartWith();
    const auto square = ShowSquare();
    EXPECT_EQ(App(*square), "com.example.a");
    // The index moves on at display and not at the end of the video: 1 while a shows, 2 while b
    // shows.
    EXPECT_EQ(Queue(AdUnit::EmbeddedSquare)->CurrentAdIndex(), 1);
    square->Next();
    EXPECT_EQ(App(*square), "com.example.b");
    EXPECT_EQ(Queue(AdUnit::EmbeddedSquare)->CurrentAdIndex(), 2);
    EXPECT_EQ(Impressions(), 2);
    // The display has already counted its impression, so this call must not count it again.
    square->Impress();
    EXPECT_EQ(Impressions(), 2) << "Impress adds one only with AutoExecuteImpression off";
    square->AutoExecuteImpression = false;
    square->Impress();
    EXPECT_EQ(Impressions(), 3);
}

TEST_F(EmbeddedSquareTest, ASecondClickWhileTheFirstDispatchRunsIsIgnored) {
    // Pending keeps the first dispatch open, so it is still running when the second Click comes.
    clickKinds = {{"slow", 0, Answer::Pending}};
    StartWith(0);  // DoNothing
    const auto square = ShowSquare();
    square->Click();
    square->Click();
    EXPECT_TRUE(square->IsClickInProgress());
    EXPECT_EQ(std::count(journal->begin(), journal->end(), "slow EmbeddedSquare creation-a"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "Clicked"), 1) << "right away";
    clickTargets[0]->Finish(true);
    Pump();
    EXPECT_FALSE(square->IsClickInProgress());
    square->Click();
    EXPECT_EQ(std::count(journal->begin(), journal->end(), "slow EmbeddedSquare creation-a"), 2);
    EXPECT_EQ(App(*square), "com.example.a") << "DoNothing keeps the creation";
    // The first Finish emptied the pending list, so this one completes the third Click and leaves
    // no dispatch running at teardown.
    clickTargets[0]->Finish(true);
    Pump();
}

TEST_F(EmbeddedSquareTest, TheBehaviourOnClickComesFromTheConfiguration) {
    struct Case {
        int behaviour;
        std::string showing;  // "" when hidden
        bool error;
    };
    // 0 keeps the creation, 1 moves on to b and 2 hides the square. 7 is no known behaviour: the
    // error is logged, a keeps showing, and Clicked is still raised once.
    const Case cases[] = {{0, "com.example.a", false},
                          {1, "com.example.b", false},
                          {2, "", false},
                          {7, "com.example.a", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        Log().Clear();
        // StartWith replaces the service without stopping it, so the one of the previous row is
        // stopped here; the first row has none.
        if (running) running->Deinitialize();
        StartWith(c.behaviour);
        // With raising on, the error for 7 is thrown during Click, which must catch and log it, or
        // the test would end there.
        Exceptions::Initialize(nullptr);  // raise
        const auto square = ShowSquare();
        square->Click();
        // Checked without Pump: the default click target answers at once, and the behaviour has
        // taken effect when Click returns.
        EXPECT_EQ(square->IsDestroyed(), c.showing.empty());
        if (!c.showing.empty()) {
            EXPECT_EQ(App(*square), c.showing);
        }
        EXPECT_EQ(LogHas(engine::LogLevel::Error, "[CP] Exception during click.\n"), c.error);
        EXPECT_EQ(std::count(events.begin(), events.end(), "Clicked"), 1);
        events.clear();
        E().DestroyImmediate(host);
    }
}

TEST_F(EmbeddedSquareTest, TheElementDisplayingTheSquareMayDropItWhenToldItHides) {
    StartWith();
    // The test's only strong reference; watch shows when the square is really gone without keeping
    // it alive.
    auto square = running->GetAd<EmbeddedSquare>();
    const std::weak_ptr<EmbeddedSquare> watch = square;
    int hidden = 0;
    square->Hidden().Add([&] { ++hidden; });
    auto& object = E().CreateObject("Host");
    square->Show(std::make_shared<engine::Texture>(), &object,
                 [&](EmbeddedSquare&) { square.reset(); });
    EmbeddedSquare* raw = square.get();
    raw->Hide();  // the handler drops the only reference while Hide runs
    // Hidden still arrives after the handler has dropped the square, so Hide must keep the object
    // alive until it is done and then let it go.
    EXPECT_EQ(hidden, 1);
    EXPECT_TRUE(watch.expired());
}

TEST_F(EmbeddedSquareTest, ShowNamesTheMissingArgumentAndAHiddenSquareCannotShowAgain) {
    StartWith();
    Exceptions::Initialize(nullptr);  // raise
    auto square = running->GetAd<EmbeddedSquare>();
    auto& object = E().CreateObject("Host");
    const auto target = std::make_shared<engine::Texture>();
    const auto handler = [](EmbeddedSquare&) {};
    // Returns the exception's text, or an empty string if none came; no argument name is found in
    // that, so the check fails.
    const auto message = [&](const std::function<void()>& call) -> std::string {
        try {
            call();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    };
    // Arguments are checked in the order handler, host, texture. Each call supplies one more, and
    // the error names the next one missing.
    EXPECT_NE(message([&] {
                  square->Show(nullptr, nullptr, nullptr);
              }).find("'hideElementDisplayingAdHandler'"),
              std::string::npos);
    EXPECT_NE(message([&] { square->Show(nullptr, nullptr, handler); }).find("'host'"),
              std::string::npos);
    EXPECT_NE(message([&] { square->Show(nullptr, &object, handler); }).find("'targetTexture'"),
              std::string::npos);
    // Called through IAd, whose Show takes no arguments; a square needs a texture, a host and a
    // handler.
    EXPECT_EQ(message([&] { static_cast<IAd&>(*square).Show(); }),
              EmbeddedSquare::ShowNotSupportedMessage);
    EXPECT_FALSE(square->Player()) << "nothing was displayed";

    // The refused calls have not used the square up: given its three arguments, it displays.
    // Hiding it is what makes it final.
    square->Show(target, &object, handler);
    ASSERT_TRUE(square->Player());
    square->Hide();
    int failed = 0;
    // Subscribed before both of the attempts that follow, so the final count of 1 shows that a
    // raised error does not also raise ShowFailed.
    square->ShowFailed().Add([&] { ++failed; });
    EXPECT_EQ(message([&] { square->Show(target, &object, handler); }), WebViewAd::DisposedMessage);
    Exceptions::Initialize(
        std::make_shared<PropertyTree>(PropertyTree::Parse(R"({"throwExceptions": "false"})")));
    square->Show(target, &object, handler);
    EXPECT_EQ(failed, 1) << "logged, then ShowFailed";
}

}  // namespace
}  // namespace crosspromo_test
