#pragma once
// The game's real-time scheduler: parameterless calls after a delay in real seconds, once or a
// number of times, run from one pass per frame. One process-wide instance survives screen loads.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"

namespace zoofold {

// One scheduled call.
struct InvokableItem {
    std::function<void()> func;  // may be empty: not called, but still counted down
    double executeAtTime = 0.0;  // seconds of real time since start when next due
    std::string id;              // caller-chosen; empty when none was given
    double delay = 0.0;          // reused between repetitions
    int repetitions = 0;         // calls still to make; 0 or less: finished or cancelled
};

// Refers to a scheduled call by its id; does not own it.
struct CallHandle {
    std::string id;

    // CancelInvoke(id).
    bool Cancel() const;
    // HasTimer(id).
    [[nodiscard]] bool IsValid() const;
    // AddRepetitions(id, num).
    void AddRepetitions(int num) const;
};

class CInvoker : public engine::Component {
  public:
    static constexpr const char* ObjectName = "_WexleyInvoker";
    // The pass runs before every other component's update, so a call scheduled during a frame
    // runs at the earliest in the next one.
    static constexpr int PassExecutionOrder = -1'000'000;

    CInvoker() { SetExecutionOrder(PassExecutionOrder); }

    // The scheduler, made on an object "_WexleyInvoker" on first use (or after it was destroyed).
    [[nodiscard]] static CInvoker& Instance();

    static void InvokeDelayed(std::function<void()> func, double delaySeconds, std::string id = {});
    static void InvokeDelayedRepeating(std::function<void()> func, double delaySeconds,
                                       int repetitions, std::string id = {});
    // Like the repeating form, under a fresh GUID id; returns a handle with that id.
    static CallHandle InvokeDelayedCancelable(std::function<void()> func, double delaySeconds,
                                              int repetitions);

    // The id-based operations and CancelAll see only the active list: calls scheduled since the
    // last pass are neither found, counted nor cancelled.
    static void CancelAll();
    static bool CancelInvoke(std::string_view id);
    [[nodiscard]] static bool HasTimer(std::string_view id);
    static void AddRepetitions(std::string_view timerID, int num);
    // Real seconds between the last two passes.
    [[nodiscard]] static double RealDeltaTime();

  protected:
    void OnStart() override;
    void OnUpdate() override;

  private:
    void Schedule(std::function<void()> func, double delaySeconds, int repetitions, std::string id);
    [[nodiscard]] double RealNow() const;

    double fRealTimeLastFrame = 0.0;
    double fRealDeltaTime = 0.0;
    std::vector<InvokableItem> invokeList;
    std::vector<InvokableItem> invokeListPendingAddition;
};

// A fresh random GUID text: 32 lower-case hexadecimal digits grouped 8-4-4-4-12.
[[nodiscard]] std::string NewGuidText();

}  // namespace zoofold
