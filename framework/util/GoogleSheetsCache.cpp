/*
 * Finds the preferred sheet's guid by its position in the name list, comparing names exactly,
 * letter case included.
 */
#include "framework/util/GoogleSheetsCache.h"

namespace tessary {

std::string GoogleSheetsCache::PreferredSheetGuid() const {
    if (!sheetsNames || !sheetsGuids) return {};
    for (std::size_t i = 0; i < sheetsNames->size(); ++i)
        if ((*sheetsNames)[i] == preferredSheet)
            return i < sheetsGuids->size() ? (*sheetsGuids)[i] : std::string();
    return {};
}

}  // namespace tessary
