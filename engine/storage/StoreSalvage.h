#pragma once
// Reading what can still be read from a damaged preference store, for the fresh store that
// replaces it.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/PreferenceStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// Keys (exclusive bounds; none: the start or the end of the table) between which rows could not
// be read.
struct KeyGap {
    std::optional<std::string> after, before;
    friend bool operator==(const KeyGap&, const KeyGap&) = default;
};

// What could be read from a damaged store.
struct Salvage {
    std::map<std::string, PreferenceEntry> entries;
    // In key order.
    std::vector<KeyGap> lost;
    // Rows that were read but hold no value of a known type.
    std::set<std::string> unknownType;
};

// A store holding nothing that could be read.
[[nodiscard]] Salvage Unreadable();
// "recovered N entries" and what could not be recovered, for the damage log line.
[[nodiscard]] std::string Describe(const Salvage& salvage);

// Reads a (key, type, value) row; nothing for a row of an unknown type.
using RowReader = std::function<std::optional<PreferenceEntry>(sqlite3_stmt*)>;

// Reads what rows it can from the open, damaged store `db`: in key order up to the first
// failure, then back from the end to it; the keys in between are probed by halving, and each
// probe that lands on a sound page reads on both ways, so that each bad page costs only its rows.
// When neither the first nor the last rows can be read, the probes have no key to start from and
// mostly find nothing.
[[nodiscard]] Salvage SalvageRows(sqlite3* db, const RowReader& readRow);

}  // namespace engine
