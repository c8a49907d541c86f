/*
 * Keeps an optional culture per engine, or per process while no engine runs, and falls back to
 * ICU's default locale.
 */
#include "framework/util/Culture.h"

#include <unicode/locid.h>

#include <optional>

#include "engine/core/Engine.h"

namespace tessary {

namespace {

struct CultureState {
    std::optional<std::string> current;
};

CultureState& State() {
    if (engine::Engine* running = engine::Engine::Current()) return running->State<CultureState>();
    static CultureState* state = new CultureState();
    return *state;
}

}  // namespace

bool Culture::IsTurkic() const noexcept {
    // "tr-TR" and "tr_TR" both give "tr"; without a separator the whole name is compared.
    const std::string_view language = std::string_view(name_).substr(0, name_.find_first_of("-_"));
    return language == "tr" || language == "az";
}

Culture Culture::Current() {
    CultureState& state = State();
    if (state.current) return Culture(*state.current);
    std::string name = icu::Locale::getDefault().getName();
    // ICU writes "tr_TR", while culture names use the hyphen.
    for (char& c : name)
        if (c == '_') c = '-';
    return Culture(std::move(name));
}

void Culture::SetCurrent(Culture culture) {
    State().current = culture.Name();
}

}  // namespace tessary
