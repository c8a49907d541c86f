#pragma once
// A fresh engine per test: virtual clock, its own data directory, log capture, input injection
// and screen loading, so a test plays the game as a player would.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Engine.h"

namespace testing_support {

// A unique directory below the system's temporary directory, removed on destruction.
class TempDir {
public:
    explicit TempDir(std::string_view prefix = "zoofold-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    [[nodiscard]] const std::filesystem::path& Path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
};

class EngineFixture : public ::testing::Test {
public:
    EngineFixture();
    ~EngineFixture() override;

    void SetUp() override;
    // Stops the engine while the test's own members still exist (hooks may write to them).
    void TearDown() override;

    engine::Engine& E() { return *engine_; }
    engine::EngineLog& Log() { return engine_->Log(); }
    [[nodiscard]] const std::filesystem::path& DataDir() const { return dataDir_.Path(); }

    // Drops the engine (as a process exit would) and starts a new one on the same data directory.
    void Restart();
    void Frames(int count) { engine_->StepFrames(count); }
    void Seconds(double seconds) { engine_->StepSeconds(seconds); }
    // Presses and releases the pointer at a screen point over two frames.
    void Click(float x, float y);
    [[nodiscard]] bool LogHas(engine::LogLevel level, std::string_view fragment) const {
        return engine_->Log().Contains(level, fragment);
    }

protected:
    // Called for each new engine, from SetUp and Restart (registering screens, templates).
    virtual void Configure(engine::Engine&) {}

private:
    void Make();
    TempDir dataDir_;
    std::unique_ptr<engine::Engine> engine_;
};

}  // namespace testing_support
