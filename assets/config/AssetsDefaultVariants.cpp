/*
 * Adds to, reads and clears one list kept in the engine's state; the reference handed out is to
 * the live list, so later additions and a clear show through it.
 */
#include "assets/config/AssetsDefaultVariants.h"

#include "framework/config/EngineState.h"

namespace tessary {

namespace {

struct DefaultVariantsState {
    std::vector<std::string> variants;
};

}  // namespace

void AssetsDefaultVariants::AddDefaultVariant(std::string variantIdentifier) {
    EngineState<DefaultVariantsState>().variants.push_back(std::move(variantIdentifier));
}

const std::vector<std::string>& AssetsDefaultVariants::GetDefaultVariants() {
    return EngineState<DefaultVariantsState>().variants;
}

void AssetsDefaultVariants::Clear() {
    EngineState<DefaultVariantsState>().variants.clear();
}

}  // namespace tessary
