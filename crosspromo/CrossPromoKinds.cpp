// The waterfall-source, impression-target and click-target kinds this system ships.
#include "crosspromo/CrossPromoKinds.h"

namespace tessary {

CrossPromoKindTable CrossPromoKinds::BuiltIn() {
    CrossPromoKindTable table;
    return table;
}

}  // namespace tessary
