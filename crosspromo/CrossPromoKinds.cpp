// The waterfall-source, impression-target and click-target kinds this system ships.
#include "crosspromo/CrossPromoKinds.h"

#include "crosspromo/targets/DefaultClickTarget.h"
#include "crosspromo/targets/DefaultImpressionTarget.h"
#include "crosspromo/targets/RedirectAndOpenStoreClickTarget.h"
#include "crosspromo/zelka/ZelkaImpressionTarget.h"
#include "crosspromo/zelka/ZelkaWaterfallSource.h"

namespace tessary {

namespace {

template <class I, class T>
CrossPromoKind<I> KindOf() {
    return CrossPromoKind<I>{T::FullName, [] { return std::shared_ptr<I>(std::make_shared<T>()); }};
}

}  // namespace

// The order within the target lists matters: targets of equal priority are asked in the order they
// are added here.
CrossPromoKindTable CrossPromoKinds::BuiltIn() {
    CrossPromoKindTable table;
    table.waterfallsSources.push_back(KindOf<IWaterfallsSource, ZelkaWaterfallSource>());
    table.impressionTargets.push_back(KindOf<IImpressionTarget, DefaultImpressionTarget>());
    table.impressionTargets.push_back(KindOf<IImpressionTarget, ZelkaImpressionTarget>());
    table.clickTargets.push_back(KindOf<IClickTarget, RedirectAndOpenStoreClickTarget>());
    table.clickTargets.push_back(KindOf<IClickTarget, DefaultClickTarget>());
    return table;
}

}  // namespace tessary
