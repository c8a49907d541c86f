#pragma once
// The kinds the cross-promotion service creates from: waterfall sources by the name stored in
// "waterfallsSource" (the class's full name, e.g. "tessary.ZelkaWaterfallSource"), and every
// impression-target and click-target kind, one instance of each per initialisation.
//
// BuiltIn() (CrossPromoKinds.cpp) lists the kinds this system ships. Tests replace the table
// of the running engine with Replace() (or ScopedCrossPromoKinds) to put fake kinds in.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crosspromo/IClickTarget.h"
#include "crosspromo/IImpressionTarget.h"
#include "crosspromo/IWaterfallsSource.h"

namespace tessary {

template <class I>
struct CrossPromoKind {
    std::string name;
    // A new instance; null stands for an instance that is not an I.
    std::function<std::shared_ptr<I>()> create;
};

struct CrossPromoKindTable {
    std::vector<CrossPromoKind<IWaterfallsSource>> waterfallsSources;
    std::vector<CrossPromoKind<IImpressionTarget>> impressionTargets;
    std::vector<CrossPromoKind<IClickTarget>> clickTargets;

    // The waterfall-source kind of that exact name, or null.
    [[nodiscard]] const CrossPromoKind<IWaterfallsSource>* FindWaterfallsSource(
        std::string_view name) const;
};

class CrossPromoKinds {
  public:
    // The kinds this system ships.
    [[nodiscard]] static CrossPromoKindTable BuiltIn();
    // The table the service creates from: the running engine's replacement, else BuiltIn().
    [[nodiscard]] static CrossPromoKindTable Current();
    // Replaces the table for the running engine (one per engine: the next test starts fresh).
    static void Replace(CrossPromoKindTable table);
    // Back to BuiltIn().
    static void Reset();
};

// Replaces the kind table while it lives.
class ScopedCrossPromoKinds {
  public:
    explicit ScopedCrossPromoKinds(CrossPromoKindTable table) {
        CrossPromoKinds::Replace(std::move(table));
    }
    ScopedCrossPromoKinds(const ScopedCrossPromoKinds&) = delete;
    ScopedCrossPromoKinds& operator=(const ScopedCrossPromoKinds&) = delete;
    ~ScopedCrossPromoKinds() { CrossPromoKinds::Reset(); }
};

}  // namespace tessary
