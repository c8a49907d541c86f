#pragma once
// Every time value the game and the framework read, updated by the engine at the start of each
// frame. Game time is scaled and reads 0 before the first frame; real time is unscaled.
#include <cstdint>

namespace engine {

class Time {
public:
    // Seconds of scaled game time since the first frame, as of the start of this frame.
    [[nodiscard]] double GameTime() const noexcept { return time_; }
    // Seconds of unscaled game time, as of the start of this frame.
    [[nodiscard]] double UnscaledTime() const noexcept { return unscaledTime_; }
    // Seconds of real time since the engine started, read from the clock now.
    [[nodiscard]] double RealtimeSinceStartup() const noexcept;
    [[nodiscard]] double DeltaTime() const noexcept { return deltaTime_; }
    [[nodiscard]] double UnscaledDeltaTime() const noexcept { return unscaledDeltaTime_; }
    [[nodiscard]] double TimeScale() const noexcept { return timeScale_; }
    void SetTimeScale(double scale) noexcept { timeScale_ = scale < 0 ? 0 : scale; }
    [[nodiscard]] std::int64_t FrameCount() const noexcept { return frameCount_; }
    [[nodiscard]] int TargetFrameRate() const noexcept { return targetFrameRate_; }
    // Frames per second the runner aims at; values below 1 select the default of 60.
    void SetTargetFrameRate(int fps) noexcept { targetFrameRate_ = fps < 1 ? 60 : fps; }
    // Fixed step of the physics update, seconds of game time.
    [[nodiscard]] double FixedDeltaTime() const noexcept { return fixedDeltaTime_; }
    void SetFixedDeltaTime(double dt) noexcept { fixedDeltaTime_ = dt > 0 ? dt : fixedDeltaTime_; }
    // Longest frame time fed to game time; longer stalls are cut to this.
    [[nodiscard]] double MaximumDeltaTime() const noexcept { return maximumDeltaTime_; }
    void SetMaximumDeltaTime(double dt) noexcept { maximumDeltaTime_ = dt > 0 ? dt : maximumDeltaTime_; }

private:
    friend class Engine;
    const class IClock* clock_ = nullptr;
    double startReal_ = 0.0;
    double lastFrameReal_ = 0.0;
    double time_ = 0.0;
    double unscaledTime_ = 0.0;
    double deltaTime_ = 0.0;
    double unscaledDeltaTime_ = 0.0;
    double timeScale_ = 1.0;
    double fixedDeltaTime_ = 0.02;
    double maximumDeltaTime_ = 1.0 / 3.0;
    double fixedAccumulator_ = 0.0;
    std::int64_t frameCount_ = 0;
    int targetFrameRate_ = 60;
};

}  // namespace engine
