#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/EngineFixture.h"

using engine::Component;
using engine::GameObject;
using testing_support::EngineFixture;

namespace {

// Records every hook it receives into a shared journal as "name:hook".
class Recorder : public Component {
  public:
    Recorder(std::vector<std::string>& journal, std::string tag, int order = 0)
        : journal_(journal), tag_(std::move(tag)) {
        SetExecutionOrder(order);
    }
    std::function<void(Recorder&)> onUpdate;

  protected:
    void OnCreate() override { Note("create"); }
    void OnEnable() override { Note("enable"); }
    void OnStart() override { Note("start"); }
    void OnUpdate() override {
        Note("update");
        if (onUpdate) onUpdate(*this);
    }
    void OnLateUpdate() override { Note("late"); }
    void OnDisable() override { Note("disable"); }
    void OnDestroy() override { Note("destroy"); }
    void OnApplicationPause(bool p) override { Note(p ? "pause" : "resume"); }
    void OnApplicationFocus(bool f) override { Note(f ? "focus" : "blur"); }
    void OnApplicationQuit() override { Note("quit"); }

  private:
    void Note(const char* hook) { journal_.push_back(tag_ + ":" + hook); }
    std::vector<std::string>& journal_;
    std::string tag_;
};

using Journal = std::vector<std::string>;

class LifecycleTest : public EngineFixture {
  protected:
    Journal journal;
};

TEST_F(LifecycleTest, HooksRunInLifecycleOrder) {
    struct Step {
        const char* what;
        std::function<void(LifecycleTest&, GameObject&, Recorder&)> act;
        Journal expected;
    };
    GameObject& o = E().CreateObject("O");
    Recorder* added = nullptr;
    journal.clear();
    added = &o.AddComponent<Recorder>(journal, "r");
    EXPECT_EQ(journal, (Journal{"r:create", "r:enable"})) << "added";
    Recorder& r = *added;
    const std::vector<Step> steps = {
        {"first frame",
         [](auto& t, auto&, auto&) { t.Frames(1); },
         {"r:start", "r:update", "r:late"}},
        {"second frame", [](auto& t, auto&, auto&) { t.Frames(1); }, {"r:update", "r:late"}},
        {"disable component", [](auto&, auto&, auto& c) { c.SetEnabled(false); }, {"r:disable"}},
        {"frame while disabled", [](auto& t, auto&, auto&) { t.Frames(1); }, {}},
        {"enable again", [](auto&, auto&, auto& c) { c.SetEnabled(true); }, {"r:enable"}},
        {"deactivate object", [](auto&, auto& obj, auto&) { obj.SetActive(false); }, {"r:disable"}},
        {"activate object", [](auto&, auto& obj, auto&) { obj.SetActive(true); }, {"r:enable"}},
        {"pause", [](auto& t, auto&, auto&) { t.E().SetPaused(true); }, {"r:pause"}},
        {"resume", [](auto& t, auto&, auto&) { t.E().SetPaused(false); }, {"r:resume"}},
        {"focus lost", [](auto& t, auto&, auto&) { t.E().SetFocus(false); }, {"r:blur"}},
        {"quit",
         [](auto& t, auto&, auto&) { t.E().Shutdown(); },
         {"r:quit", "r:disable", "r:destroy"}},
    };
    for (const auto& step : steps) {
        journal.clear();
        step.act(*this, o, r);
        EXPECT_EQ(journal, step.expected) << step.what;
    }
}

TEST_F(LifecycleTest, InactiveObjectDefersCreationUntilActivated) {
    GameObject& o = E().CreateObject("O");
    o.SetActive(false);
    o.AddComponent<Recorder>(journal, "r");
    Frames(2);
    EXPECT_TRUE(journal.empty());
    o.SetActive(true);
    Frames(1);
    EXPECT_EQ(journal, (Journal{"r:create", "r:enable", "r:start", "r:update", "r:late"}));
}

TEST_F(LifecycleTest, OrderedComponentsRunBeforeOthersInEveryPhase) {
    GameObject& a = E().CreateObject("A");
    a.AddComponent<Recorder>(journal, "late-added-first");
    GameObject& b = E().CreateObject("B");
    b.AddComponent<Recorder>(journal, "ordered", -100);
    journal.clear();
    Frames(1);
    EXPECT_EQ(journal,
              (Journal{"ordered:start", "late-added-first:start", "ordered:update",
                       "late-added-first:update", "ordered:late", "late-added-first:late"}));
}

TEST_F(LifecycleTest, ComponentAddedDuringUpdateStartsNextFrameAndNothingRunsTwice) {
    GameObject& o = E().CreateObject("O");
    auto& r = o.AddComponent<Recorder>(journal, "r");
    bool spawned = false;
    r.onUpdate = [&](Recorder& self) {
        if (spawned) return;
        spawned = true;
        // An ordered component is inserted before the running one; the loop must not repeat r.
        self.Owner().AddComponent<Recorder>(journal, "new", -5);
    };
    Frames(1);
    EXPECT_EQ(journal, (Journal{"r:create", "r:enable", "r:start", "r:update", "new:create",
                                "new:enable", "r:late"}));
    journal.clear();
    Frames(1);
    EXPECT_EQ(journal, (Journal{"new:start", "new:update", "r:update", "new:late", "r:late"}));
}

TEST_F(LifecycleTest, DestructionDuringFrameIsDeferredAndHandlesDieTogether) {
    GameObject& parent = E().CreateObject("Parent");
    GameObject& child = E().CreateObject("Child", &parent);
    auto& pr = parent.AddComponent<Recorder>(journal, "p");
    child.AddComponent<Recorder>(journal, "c");
    engine::Handle<GameObject> hp(&parent), hc(&child);
    engine::Handle<Recorder> hr(&pr);
    Frames(1);
    journal.clear();
    bool seenAliveAfterDestroyCall = false;
    pr.onUpdate = [&](Recorder& self) {
        self.GetEngine().Destroy(&self.Owner());
        seenAliveAfterDestroyCall = hp.Exists() && hc.Exists();
    };
    Frames(1);
    EXPECT_TRUE(seenAliveAfterDestroyCall);
    EXPECT_FALSE(hp.Exists());
    EXPECT_FALSE(hc.Exists());
    EXPECT_FALSE(hr.Exists());
    EXPECT_EQ(hr.Get(), nullptr);
    // Both update in the frame of the call; then both are disabled before either is destroyed.
    EXPECT_EQ(journal, (Journal{"p:update", "c:update", "p:late", "c:late", "c:disable",
                                "p:disable", "p:destroy", "c:destroy"}));
    EXPECT_TRUE(E().Objects().empty());
}

TEST_F(LifecycleTest, ExceptionInHookIsLoggedAndOthersKeepRunning) {
    GameObject& o = E().CreateObject("Thrower");
    auto& bad = o.AddComponent<Recorder>(journal, "bad");
    o.AddComponent<Recorder>(journal, "good");
    bad.onUpdate = [](Recorder&) { throw std::runtime_error("boom"); };
    Frames(2);
    EXPECT_TRUE(LogHas(engine::LogLevel::Error, "boom"));
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "good:update"), 2);
}

TEST_F(LifecycleTest, FindsObjectsByTypeIncludingInactiveOnlyWhenAsked) {
    GameObject& a = E().CreateObject("A");
    a.AddComponent<Recorder>(journal, "a");
    GameObject& b = E().CreateObject("B");
    b.AddComponent<Recorder>(journal, "b");
    b.SetActive(false);
    EXPECT_EQ(E().FindObjectsOfType<Recorder>().size(), 1u);
    EXPECT_EQ(E().FindObjectsOfType<Recorder>(true).size(), 2u);
    EXPECT_EQ(E().FindObject("B"), nullptr);
    EXPECT_EQ(E().FindObject("B", true), &b);
}

// An interface reached by a cross-cast, as the event handlers are.
struct Marker {
    virtual ~Marker() = default;
};
class MarkedRecorder : public Recorder, public Marker {
  public:
    using Recorder::Recorder;
};

TEST_F(LifecycleTest, ComponentLookUpsFollowAddedAndDestroyedComponents) {
    GameObject& o = E().CreateObject("Looked");
    // Asked before any exists: the remembered miss must not outlive the next add.
    EXPECT_EQ(o.GetComponent<Recorder>(), nullptr);
    EXPECT_TRUE(o.GetComponents<Marker>().empty());
    auto& first = o.AddComponent<Recorder>(journal, "first");
    EXPECT_EQ(o.GetComponent<Recorder>(), &first);
    EXPECT_EQ(o.GetComponent<Marker>(), nullptr);
    auto& marked = o.AddComponent<MarkedRecorder>(journal, "marked");
    EXPECT_EQ(o.GetComponent<Recorder>(), &first) << "the first in order";
    EXPECT_EQ(o.GetComponent<Marker>(), static_cast<Marker*>(&marked));
    EXPECT_EQ(o.GetComponents<Recorder>(), (std::vector<Recorder*>{&first, &marked}));
    EXPECT_EQ(o.GetComponents<Marker>(), (std::vector<Marker*>{&marked}));
    Frames(1);
    // Destroyed during a frame: gone from look-ups at once, though removed only at its end.
    first.onUpdate = [&](Recorder& self) {
        self.GetEngine().Destroy(&self);
        EXPECT_EQ(o.GetComponent<Recorder>(), &marked);
        EXPECT_EQ(o.GetComponents<Recorder>(), (std::vector<Recorder*>{&marked}));
    };
    Frames(1);
    EXPECT_EQ(o.GetComponent<Recorder>(), &marked);
    E().Destroy(&marked);
    EXPECT_EQ(o.GetComponent<Recorder>(), nullptr);
    EXPECT_EQ(o.GetComponent<Marker>(), nullptr);
    EXPECT_EQ(E().FindObjectsOfType<Recorder>().size(), 0u);
}

class ScreenTest : public EngineFixture {
  protected:
    void Configure(engine::Engine& e) override {
        e.RegisterScreen("One", [this](engine::Engine& en) {
            en.CreateObject("OneRoot").AddComponent<Recorder>(journal, "one");
        });
        e.RegisterScreen("Two", [this](engine::Engine& en) {
            en.CreateObject("TwoRoot").AddComponent<Recorder>(journal, "two");
        });
    }
    Journal journal;
};

TEST_F(ScreenTest, LoadDuringFrameHappensAtItsEndKeepingPersistentObjects) {
    ASSERT_TRUE(E().LoadScreen("One"));
    GameObject& keeper = E().CreateObject("Keeper");
    keeper.KeepAcrossLoads();
    auto& k = keeper.AddComponent<Recorder>(journal, "keep");
    Frames(1);
    journal.clear();
    k.onUpdate = [](Recorder& self) {
        if (self.GetEngine().ActiveScreen() == "One") self.GetEngine().LoadScreen("Two");
    };
    Frames(1);
    EXPECT_EQ(E().ActiveScreen(), "Two");
    EXPECT_EQ(journal, (Journal{"one:update", "keep:update", "one:late", "keep:late", "one:disable",
                                "one:destroy", "two:create", "two:enable"}));
    journal.clear();
    k.onUpdate = nullptr;
    Frames(1);
    // The new screen's component starts before its first frame.
    EXPECT_EQ(journal,
              (Journal{"two:start", "keep:update", "two:update", "keep:late", "two:late"}));
    EXPECT_NE(E().FindObject("Keeper"), nullptr);
    EXPECT_EQ(E().FindObject("OneRoot"), nullptr);
}

TEST_F(ScreenTest, UnknownScreenIsAnErrorAndChangesNothing) {
    E().LoadScreen("One");
    EXPECT_FALSE(E().LoadScreen("Nowhere"));
    EXPECT_EQ(E().ActiveScreen(), "One");
    EXPECT_TRUE(LogHas(engine::LogLevel::Error, "Nowhere"));
}

TEST_F(ScreenTest, StartupHookRunsOnceAfterFirstScreen) {
    int runs = 0;
    std::string screenSeen;
    E().AddStartupHook([&](engine::Engine& e) {
        ++runs;
        screenSeen = e.ActiveScreen();
    });
    E().LoadScreen("One");
    E().LoadScreen("Two");
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(screenSeen, "One");
}

}  // namespace
