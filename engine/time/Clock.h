#pragma once
// The clock the engine reads once per frame: the real one for a window, a virtual one that
// tests and headless runs step by exact amounts.
#include <chrono>

namespace engine {

class IClock {
public:
    virtual ~IClock() = default;
    // Seconds since an arbitrary fixed origin; never decreases.
    [[nodiscard]] virtual double Now() const = 0;
};

class RealClock final : public IClock {
public:
    [[nodiscard]] double Now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

class VirtualClock final : public IClock {
public:
    [[nodiscard]] double Now() const override { return now_; }
    // Moves the clock forward; negative amounts are ignored.
    void Advance(double seconds) noexcept {
        if (seconds > 0) now_ += seconds;
    }

private:
    double now_ = 0.0;
};

}  // namespace engine
