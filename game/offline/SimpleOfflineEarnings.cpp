/*
 * Turns a stored moment and the current one into hours away. CheckOfflineTime reads the stored
 * text, works out the difference, stores the new time, and only then calls the handler with the
 * capped hours.
 */
#include "game/offline/SimpleOfflineEarnings.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "engine/core/Engine.h"
#include "framework/util/CultureDateTime.h"

namespace zoofold {

SimpleOfflineEarnings::SimpleOfflineEarnings(engine::Engine& engine, std::string storeId)
    : id(std::move(storeId)), engine_(engine) {}

SimpleOfflineEarnings::SimpleOfflineEarnings(engine::Engine& engine, std::string storeId,
                                             float minHours, float maxHours)
    : minOfflineTime(minHours), maxOfflineTime(maxHours), id(std::move(storeId)), engine_(engine) {}

void SimpleOfflineEarnings::SaveOfflineTime() {
    const std::string text = tessary::FormatGeneralDateTime(tessary::Culture::Current(), clock());
    if (!engine_.Prefs().SetString(Key(), text))
        engine_.Log().Warning(fmt::format("Stored value under \"{}\" could not be written", Key()));
}

void SimpleOfflineEarnings::CheckOfflineTime() {
    const auto now = clock();
    // Starting from now makes a missing or unreadable value count as zero hours.
    auto last = now;
    if (const auto stored = engine_.Prefs().Get(Key())) {
        const std::string text = engine_.Prefs().GetString(Key());
        if (const auto parsed = tessary::ParseGeneralDateTime(tessary::Culture::Current(), text)) {
            last = *parsed;
        } else {
            // A culture change on the device leaves a text this culture cannot read.
            engine_.Log().Warning(
                fmt::format("Stored offline time under \"{}\" is not a date and time of culture "
                            "\"{}\": \"{}\"; "
                            "it is replaced with the current time.",
                            Key(), tessary::Culture::Current().Name(), text));
        }
    }
    const double hours = std::chrono::duration<double, std::ratio<3600>>(now - last).count();
    // Stored even when nothing is reported, so short absences do not add up, and before the
    // handler runs, so a later check does not count the same hours again.
    SaveOfflineTime();
    // With the default limits, 30 seconds is about 0.0083 hours and is dropped, 15 hours is
    // reported as 12, and a clock set back gives a negative value that is dropped too.
    if (hours < static_cast<double>(minOfflineTime)) return;
    if (onOfflineEarnings) onOfflineEarnings(std::min(hours, static_cast<double>(maxOfflineTime)));
}

}  // namespace zoofold
