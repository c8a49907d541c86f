/*
 * Runs delayed calls from a single pass per frame over a list of items. The static functions reach
 * one lazily made instance; Schedule puts new items on a pending list, and OnUpdate moves them to
 * the active list, runs those that are due, and sweeps out the finished ones. Cancelling only sets
 * an item's count to zero, so the list keeps its shape while callbacks run. A CallHandle carries
 * just an id and passes its operations to the matching static functions.
 */
#include "game/scheduler/CInvoker.h"

#include <exception>
#include <random>

#include "engine/core/Engine.h"

namespace zoofold {

namespace {

struct CInvokerState {
    engine::Handle<CInvoker> instance;
};

}  // namespace

std::string NewGuidText() {
    // One generator per thread, seeded once on first use, so threads share no generator state.
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<unsigned> digit(0, 15);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 32; ++i) {
        // Dashes go in before digits 8, 12, 16 and 20, giving 32 digits plus 4 dashes, the 36
        // characters reserved above.
        if (i == 8 || i == 12 || i == 16 || i == 20) out.push_back('-');
        unsigned value = digit(generator);
        if (i == 12) value = 4;                   // version 4: random
        // Keeps the two low random bits and sets the high bit: 13 becomes 8 + 1 = 9, and the
        // result is one of 8, 9, a or b.
        if (i == 16) value = 8 + (value & 0x3u);  // variant 10xx
        out.push_back(hex[value]);
    }
    return out;
}

bool CallHandle::Cancel() const {
    return CInvoker::CancelInvoke(id);
}
bool CallHandle::IsValid() const {
    return CInvoker::HasTimer(id);
}
void CallHandle::AddRepetitions(int num) const {
    CInvoker::AddRepetitions(id, num);
}

CInvoker& CInvoker::Instance() {
    engine::Engine& e = engine::Engine::Get();
    auto& held = e.State<CInvokerState>().instance;
    // The handle stops resolving once the instance is destroyed, and the code below then makes a
    // new one.
    if (CInvoker* current = held.Get()) return *current;
    engine::GameObject& object = e.CreateObject(ObjectName);
    CInvoker& made = object.AddComponent<CInvoker>();
    held = &made;
    return made;
}

void CInvoker::OnStart() {
    Owner().KeepAcrossLoads();
}

double CInvoker::RealNow() const {
    return GetEngine().GetTime().RealtimeSinceStartup();
}

void CInvoker::Schedule(std::function<void()> func, double delaySeconds, int repetitions,
                        std::string id) {
    InvokableItem item;
    item.func = std::move(func);
    item.id = std::move(id);
    item.delay = delaySeconds;
    item.repetitions = repetitions;
    // Before the first frame the delay counts from application start.
    item.executeAtTime =
        GetEngine().GetTime().GameTime() == 0.0 ? delaySeconds : RealNow() + delaySeconds;
    invokeListPendingAddition.push_back(std::move(item));
}

void CInvoker::InvokeDelayed(std::function<void()> func, double delaySeconds, std::string id) {
    Instance().Schedule(std::move(func), delaySeconds, 1, std::move(id));
}

void CInvoker::InvokeDelayedRepeating(std::function<void()> func, double delaySeconds,
                                      int repetitions, std::string id) {
    Instance().Schedule(std::move(func), delaySeconds, repetitions, std::move(id));
}

CallHandle CInvoker::InvokeDelayedCancelable(std::function<void()> func, double delaySeconds,
                                             int repetitions) {
    CallHandle handle{NewGuidText()};
    Instance().Schedule(std::move(func), delaySeconds, repetitions, handle.id);
    return handle;
}

void CInvoker::CancelAll() {
    for (auto& item : Instance().invokeList) item.repetitions = 0;
}

bool CInvoker::CancelInvoke(std::string_view id) {
    bool found = false;
    for (auto& item : Instance().invokeList)
        if (item.id == id) {
            // The item stays in the list because this may run inside a callback during the walk in
            // OnUpdate; the end of a pass removes it.
            item.repetitions = 0;
            found = true;
        }
    return found;
}

bool CInvoker::HasTimer(std::string_view id) {
    for (const auto& item : Instance().invokeList)
        if (item.id == id) return true;
    return false;
}

void CInvoker::AddRepetitions(std::string_view timerID, int num) {
    for (auto& item : Instance().invokeList)
        if (item.id == timerID) item.repetitions += num;
}

double CInvoker::RealDeltaTime() {
    return Instance().fRealDeltaTime;
}

void CInvoker::OnUpdate() {
    const double now = RealNow();
    // On the first pass the previous time is still 0, so the delta is the whole real time since
    // start.
    fRealDeltaTime = now - fRealTimeLastFrame;
    fRealTimeLastFrame = now;

    for (auto& item : invokeListPendingAddition) invokeList.push_back(std::move(item));
    invokeListPendingAddition.clear();

    // Index walk: callbacks reach this list only to change counts; new calls go to the pending
    // list, so the active list is never restructured during the walk.
    for (std::size_t i = 0; i < invokeList.size(); ++i) {
        if (invokeList[i].executeAtTime > RealNow()) continue;
        if (invokeList[i].repetitions >= 1 && invokeList[i].func) {
            // A copy: the callback may schedule, which must not invalidate what is running.
            auto func = invokeList[i].func;
            // A throwing callback is logged and still counts as one repetition, so it does not
            // keep the other due calls from running.
            try {
                func();
            } catch (const std::exception& error) {
                GetEngine().Log().Error(std::string("CInvoker: a scheduled call failed: ") +
                                        error.what());
            } catch (...) {
                GetEngine().Log().Error("CInvoker: a scheduled call failed");
            }
        }
        // Looked up after the call, so changes made by the callback count: with 3 repetitions
        // left, adding 2 inside it leaves 5 - 1 = 4.
        InvokableItem& item = invokeList[i];
        item.repetitions -= 1;
        // The next delay starts after the call, so late runs are not caught up: a 2-second call
        // due at 10.0 that finishes at 10.3 is next due at 12.3.
        if (item.repetitions >= 1) item.executeAtTime = RealNow() + item.delay;
    }

    // Also removes cancelled items that were not yet due, which the walk skipped.
    std::erase_if(invokeList, [](const InvokableItem& item) { return item.repetitions <= 0; });
}

}  // namespace zoofold
