#include "engine/storage/StoreSalvage.h"

#include <sqlite3.h>

#include <algorithm>
#include <deque>
#include <iterator>
#include <utility>

namespace engine {

Salvage Unreadable() {
    Salvage salvage;
    salvage.lost.push_back({});
    return salvage;
}

namespace {

std::string Quoted(const std::optional<std::string>& key) {
    return key ? "'" + *key + "'" : std::string();
}

}  // namespace

std::string Describe(const Salvage& salvage) {
    std::string text = "recovered " + std::to_string(salvage.entries.size()) + " entries";
    for (std::size_t i = 0; i < salvage.lost.size(); ++i) {
        const KeyGap& gap = salvage.lost[i];
        text += i == 0 ? "; the entries " : ", ";
        if (gap.after) text += "after " + Quoted(gap.after);
        if (gap.after && gap.before) text += " and ";
        if (gap.before) text += "before " + Quoted(gap.before);
        if (!gap.after && !gap.before) text += "of the whole table";
        if (i + 1 == salvage.lost.size()) text += " could not be read";
    }
    if (!salvage.unknownType.empty())
        text += "; " + std::to_string(salvage.unknownType.size()) +
                " entries of an unknown type were left out";
    return text;
}

namespace {

// A key strictly between `low` and `high` (none: the start, the end), or none when there is no
// room: both read as base-256 fractions, halfway between them.
std::optional<std::string> KeyBetween(const std::optional<std::string>& low,
                                      const std::optional<std::string>& high) {
    const std::string lo = low.value_or(std::string());
    const std::size_t n = std::max(lo.size(), high ? high->size() : lo.size()) + 1;
    const auto digit = [](const std::string& key, std::size_t i) -> unsigned {
        return i < key.size() ? static_cast<unsigned char>(key[i]) : 0u;
    };
    std::vector<unsigned> sum(n);
    unsigned carry = 0;
    for (std::size_t i = n; i-- > 0;) {
        const unsigned value = digit(lo, i) + (high ? digit(*high, i) : 255u) + carry;
        sum[i] = value & 255u;
        carry = value >> 8;
    }
    std::string middle(n, '\0');
    unsigned remainder = carry;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned value = remainder * 256u + sum[i];
        middle[i] = static_cast<char>(value / 2);
        remainder = value % 2;
    }
    while (!middle.empty() && middle.back() == '\0') middle.pop_back();
    if (middle > lo && (!high || middle < *high)) return middle;
    return std::nullopt;
}

// A key below `anchor` (or above it) that differs from it `step` bytes from its end: successive
// steps move away from the anchor by whole byte places, which halving from an open end cannot.
std::optional<std::string> KeyStepped(const std::string& anchor, std::size_t step, bool below) {
    for (std::size_t s = step; s <= anchor.size(); ++s) {
        const std::size_t i = anchor.size() - s;
        const auto c = static_cast<unsigned char>(anchor[i]);
        if (below ? c == 0 : c == 255) continue;
        return anchor.substr(0, i) + static_cast<char>(below ? c - 1 : c + 1);
    }
    return std::nullopt;
}

std::string KeyOf(sqlite3_stmt* statement) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, 0));
    const int size = sqlite3_column_bytes(statement, 0);
    return bytes ? std::string(bytes, static_cast<std::size_t>(size)) : std::string();
}

// Reads rows in `[lower` or `(lower`, `upper)` (none: unbounded), in key order or reverse,
// until the end or the first failure; `last` is the last key read. True at the end.
bool ScanRows(sqlite3* db, const RowReader& readRow, const std::optional<std::string>& lower,
              bool lowerInclusive, const std::optional<std::string>& upper, bool descending,
              Salvage& salvage, std::optional<std::string>& last) {
    std::string sql = "SELECT key, type, value FROM preferences WHERE 1";
    if (lower) sql += lowerInclusive ? " AND key >= ?1" : " AND key > ?1";
    if (upper) sql += " AND key < ?2";
    sql += descending ? " ORDER BY key DESC;" : " ORDER BY key;";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return false;
    }
    if (lower)
        sqlite3_bind_text64(statement, 1, lower->data(), lower->size(), SQLITE_STATIC, SQLITE_UTF8);
    if (upper)
        sqlite3_bind_text64(statement, 2, upper->data(), upper->size(), SQLITE_STATIC, SQLITE_UTF8);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        last = KeyOf(statement);
        if (auto entry = readRow(statement))
            salvage.entries.insert_or_assign(*last, std::move(*entry));
        else
            salvage.unknownType.insert(*last);
    }
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE;
}

}  // namespace

Salvage SalvageRows(sqlite3* db, const RowReader& readRow) {
    static constexpr int MaxProbes = 2048;
    static constexpr int MaxFruitless = 12;
    Salvage salvage;
    std::optional<std::string> forward, backward;
    if (ScanRows(db, readRow, {}, false, {}, false, salvage, forward)) return salvage;
    struct Gap {
        std::optional<std::string> lo;
        bool loInclusive = false;
        std::optional<std::string> hi;
        // Probes made so far from the one known end of a gap open at the other.
        std::size_t step = 1;
        // Probes in a row that read nothing either way: the gap lies in one bad page.
        int fruitless = 0;
    };
    std::deque<Gap> open;
    std::vector<Gap> closed;
    if (!ScanRows(db, readRow, forward, false, {}, true, salvage, backward))
        open.push_back({forward, false, backward});
    // Breadth first, so that the probes spread over every gap.
    for (int probes = 0; !open.empty();) {
        Gap gap = std::move(open.front());
        open.pop_front();
        // A gap open at one end steps out of a bad page by itself; a closed one is given up
        // after a few probes that find nothing.
        const bool halving = gap.lo.has_value() == gap.hi.has_value();
        std::optional<std::string> middle;
        if (probes < MaxProbes && (!halving || gap.fruitless < MaxFruitless))
            middle = !halving && gap.lo ? KeyStepped(*gap.lo, gap.step, false)
                     : !halving         ? KeyStepped(*gap.hi, gap.step, true)
                                        : KeyBetween(gap.lo, gap.hi);
        if (!middle) {
            closed.push_back(std::move(gap));
            continue;
        }
        ++probes;
        std::optional<std::string> up, down;
        const bool upDone = ScanRows(db, readRow, middle, true, gap.hi, false, salvage, up);
        const bool downDone =
            ScanRows(db, readRow, gap.lo, gap.loInclusive, middle, true, salvage, down);
        const int fruitless = !upDone && !downDone && !up && !down ? gap.fruitless + 1 : 0;
        // A side still open at its far end keeps stepping from where it was.
        if (!upDone)
            open.push_back(up ? Gap{up, false, gap.hi, 1, fruitless}
                              : Gap{middle, true, gap.hi, gap.hi ? 1 : gap.step + 1, fruitless});
        if (!downDone)
            open.push_back(
                down ? Gap{gap.lo, gap.loInclusive, down, 1, fruitless}
                     : Gap{gap.lo, gap.loInclusive, middle, gap.lo ? 1 : gap.step + 1, fruitless});
    }
    // Each gap as the recovered keys around it; pieces of one run of lost rows coincide.
    for (const Gap& gap : closed) {
        KeyGap lost;
        if (gap.lo) {
            auto at = salvage.entries.lower_bound(*gap.lo);
            if (at != salvage.entries.end() && at->first == *gap.lo && !gap.loInclusive) ++at;
            if (at != salvage.entries.begin()) lost.after = std::prev(at)->first;
        }
        if (gap.hi) {
            const auto at = salvage.entries.lower_bound(*gap.hi);
            if (at != salvage.entries.end()) lost.before = at->first;
        }
        salvage.lost.push_back(std::move(lost));
    }
    const auto order = [](const KeyGap& a, const KeyGap& b) {
        if (a.after != b.after) return !a.after || (b.after && *a.after < *b.after);
        return a.before && (!b.before || *a.before < *b.before);
    };
    std::sort(salvage.lost.begin(), salvage.lost.end(), order);
    salvage.lost.erase(std::unique(salvage.lost.begin(), salvage.lost.end()), salvage.lost.end());
    return salvage;
}

}  // namespace engine
