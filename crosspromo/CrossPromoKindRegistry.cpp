// The replaceable kind table of the running engine.
#include <mutex>

#include "crosspromo/CrossPromoKinds.h"
#include "framework/config/EngineState.h"

namespace tessary {

namespace {

// The mutex guards the optional. An unset optional means the built-in kinds apply, while a
// replacement with empty lists still counts as a replacement.
struct KindState {
    std::mutex mutex;
    std::optional<CrossPromoKindTable> replaced;
};

}  // namespace

// The result points into this table's vector, so the table must outlive it and stay unchanged
// meanwhile.
const CrossPromoKind<IWaterfallsSource>* CrossPromoKindTable::FindWaterfallsSource(
    std::string_view name) const {
    for (const auto& kind : waterfallsSources)
        if (kind.name == name) return &kind;
    return nullptr;
}

CrossPromoKindTable CrossPromoKinds::Current() {
    KindState& state = EngineState<KindState>();
    {
        std::lock_guard lock(state.mutex);
        // Returns a copy made under the lock, so a later Replace or Reset does not affect a caller
        // already using its table.
        if (state.replaced) return *state.replaced;
    }
    return BuiltIn();
}

void CrossPromoKinds::Replace(CrossPromoKindTable table) {
    KindState& state = EngineState<KindState>();
    std::lock_guard lock(state.mutex);
    state.replaced = std::move(table);
}

void CrossPromoKinds::Reset() {
    KindState& state = EngineState<KindState>();
    std::lock_guard lock(state.mutex);
    state.replaced.reset();
}

}  // namespace tessary
