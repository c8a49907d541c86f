/*
 * Turns a configured "Name, Module" text into a registered type, following former names to current
 * ones. Resolve() tries the name as written first and maps former names only when that lookup or
 * its module check fails. Mapping is recursive: MapName() peels off array suffixes and takes
 * generic names apart, MapArgument() handles one argument and calls back into MapName(), and
 * CurrentName() looks up the plain names at the bottom. The splitting helpers return views into
 * the caller's text, which must outlive them.
 */
#include "framework/services/TypeNameResolver.h"

#include <vector>

namespace tessary {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Splits at the commas outside brackets.
std::vector<std::string_view> SplitTopLevel(std::string_view text) {
    // There is at least one part, even for empty text, so Split() can read parts[0]. "Box`1[[A,
    // M]], Core" gives "Box`1[[A, M]]" and "Core", because the inner comma is at depth 2.
    std::vector<std::string_view> parts;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '[') {
            ++depth;
        } else if (c == ']') {
            // A stray ']' is ignored, so the depth cannot go negative and later commas still
            // split.
            if (depth > 0) --depth;
        } else if (c == ',' && depth == 0) {
            parts.push_back(Trim(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    parts.push_back(Trim(text.substr(start)));
    return parts;
}

struct SplitName {
    std::string_view name;
    std::string_view module;  // empty when none is named
};

// Parts after the second are dropped: "Name, Module, Extra" gives only Name and Module.
SplitName Split(std::string_view typeName) {
    const auto parts = SplitTopLevel(typeName);
    return {parts[0], parts.size() > 1 ? parts[1] : std::string_view()};
}

// The current name of a plain class name (itself when it is current or unknown).
std::string CurrentName(std::string_view name) {
    // A current name wins over a former one, so a name that has been reused means the class that
    // bears it now.
    if (ReflectionUtility::GetType(name)) return std::string(name);
    if (auto type = ReflectionUtility::GetTypeIncludingFormerNames(name)) return type->fullName;
    return std::string(name);
}

// "[]" or "[,]" (and so on) at the end of the name: the length of that suffix, else 0.
std::size_t ArraySuffixLength(std::string_view name) {
    if (name.empty() || name.back() != ']') return 0;
    const auto open = name.rfind('[');
    if (open == std::string_view::npos) return 0;
    // Anything but commas between the brackets means generic arguments: "Item[,]" gives 3, while
    // "Box`1[A]" gives 0.
    for (std::size_t i = open + 1; i + 1 < name.size(); ++i)
        if (name[i] != ',') return 0;
    return name.size() - open;
}

std::string MapName(std::string_view name);

// One generic argument: "[Name, Module, ...]" or a plain "Name".
std::string MapArgument(std::string_view argument) {
    if (argument.size() >= 2 && argument.front() == '[' && argument.back() == ']') {
        const SplitName inner = Split(argument.substr(1, argument.size() - 2));
        const std::string mapped = MapName(inner.name);
        // The written module is kept unless the name changed, since a renamed class may now live
        // in another module. If the new name is not found, the written module stays too.
        std::string module(inner.module);
        if (mapped != inner.name)
            if (auto type = ReflectionUtility::GetType(mapped)) module = type->moduleName;
        std::string out = "[" + mapped;
        if (!module.empty()) out += ", " + module;
        return out + "]";
    }
    return MapName(argument);
}

std::string MapName(std::string_view name) {
    name = Trim(name);
    // Peels one suffix per call, so "Item[][]" is mapped as "Item" and gets both suffixes back. A
    // text that is all suffix, such as "[]", is left out, as nothing would remain to map.
    if (const std::size_t suffix = ArraySuffixLength(name); suffix != 0 && suffix < name.size())
        return MapName(name.substr(0, name.size() - suffix)) +
               std::string(name.substr(name.size() - suffix));
    const auto tick = name.find('`');
    const auto open = name.find('[');
    if (tick != std::string_view::npos && open != std::string_view::npos && open > tick &&
        name.back() == ']') {
        // The generic class and its arguments are mapped separately. If Old was renamed New,
        // "Old`1[[A, M]]" becomes "New`1[[A, M]]".
        std::string out = CurrentName(name.substr(0, open)) + "[";
        bool first = true;
        for (std::string_view argument :
             SplitTopLevel(name.substr(open + 1, name.size() - open - 2))) {
            if (!first) out += ",";
            first = false;
            out += MapArgument(argument);
        }
        return out + "]";
    }
    return CurrentName(name);
}

}  // namespace

InvalidTypeNameError::InvalidTypeNameError(std::string_view typeName)
    : std::invalid_argument("Invalid type name exception for type '" + std::string(typeName) +
                            "'. Generic types names are required to have assembly name "
                            "specified") {}

bool TypeNameResolver::IsGenericName(std::string_view typeName) {
    // Only the name part is tested, so a backtick in the module does not count.
    return Split(typeName).name.find('`') != std::string_view::npos;
}

std::string TypeNameResolver::MapFormerNames(std::string_view typeName) {
    const SplitName split = Split(typeName);
    std::string mapped = MapName(split.name);
    // The module is carried over as written, even when the name has changed.
    if (!split.module.empty()) mapped += ", " + std::string(split.module);
    return mapped;
}

std::optional<RegisteredType> TypeNameResolver::Resolve(std::string_view typeName) {
    const SplitName split = Split(typeName);
    if (split.name.empty()) return std::nullopt;
    // Checked before the lookup, so a generic name without a module throws even if it is
    // registered.
    if (split.name.find('`') != std::string_view::npos && split.module.empty())
        throw InvalidTypeNameError(typeName);
    if (auto type = ReflectionUtility::GetType(split.name);
        type && (split.module.empty() || split.module == type->moduleName))
        return type;
    // A former name: the class may have moved to another module with its new name.
    const std::string mapped = MapName(split.name);
    // For a plain name, no change means it is unknown, or current but registered in a module other
    // than the one asked for; either way nothing matches.
    if (mapped == split.name) return std::nullopt;
    return ReflectionUtility::GetType(mapped);
}

}  // namespace tessary
