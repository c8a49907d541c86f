#pragma once
// Test support for the merge sequence, selection UI and viewers: the game fixture with every
// template and screen of the game registered, a small catalogue, and probes for steps.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "game/content/GameSetup.h"
#include "game/merge/ScriptedAnimation.h"
#include "tests/game/GameFixture.h"

namespace game_test {

// A catalogue of four unlocked base animals, two locked ones and their hybrids.
inline std::string SmallCatalogue() {
    return CatalogueJson({Base("Lion"), Hybrid("Ligle", "Lion", "Eagle"), Base("Eagle"),
                          Base("Zebra"), Hybrid("Zeagle", "Zebra", "Eagle"), Base("Frog"),
                          Base("Tiger", false), Base("Owl", false),
                          Hybrid("Towl", "Tiger", "Owl")});
}

class MergeFixture : public GameFixture {
  protected:
    void Configure(engine::Engine& e) override {
        GameFixture::Configure(e);
        zoofold::RegisterGame(e);
    }
    void SetUp() override {
        GameFixture::SetUp();
        UseCatalogue(SmallCatalogue());
    }
    // Game time now, seconds.
    double Now() { return E().GetTime().GameTime(); }
    std::int64_t FrameNumber() { return E().GetTime().FrameCount(); }
};

// A timed step that records every progress it is given.
class ProbeAsync : public zoofold::ScriptedAnimation_Async {
  public:
    std::vector<float> progress;
    std::vector<std::int64_t> frames;
    void OnFrame(float delta) override {
        progress.push_back(delta);
        frames.push_back(GetEngine().GetTime().FrameCount());
    }
};

// A step that completes at once and records the frames it played in.
class ProbeStep : public zoofold::ScriptedAnimation {
  public:
    std::vector<std::int64_t> played;
    void Play() override {
        played.push_back(GetEngine().GetTime().FrameCount());
        Complete();
    }
};

// Counts the completions of a step.
inline std::shared_ptr<int> CountCompletions(zoofold::ScriptedAnimation& step) {
    auto count = std::make_shared<int>(0);
    step.OnComplete.Add([count] { ++*count; });
    return count;
}

}  // namespace game_test
