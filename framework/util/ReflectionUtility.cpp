/*
 * Keeps a process-wide registry that turns a configured type name into its registered name and
 * module, and still finds a type under names it had before. Both maps sit in one object behind one
 * mutex, and lookups return copies, so no result refers into the maps. A type and its former names
 * can be registered in either order, because the former name is resolved only at lookup.
 */
#include "framework/util/ReflectionUtility.h"

#include <map>
#include <mutex>

namespace tessary {

namespace {

struct Types {
    std::mutex mutex;
    std::map<std::string, std::string, std::less<>> modules;      // full name -> module
    std::map<std::string, std::string, std::less<>> formerNames;  // previous -> current
};

// Created on first use and never deleted, so lookups still work while other statics are destroyed.
Types& Get() {
    static Types* types = new Types();
    return *types;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// "Full.Name, Module, Version=..." -> (Full.Name, Module); commas inside brackets belong to the
// name.
std::pair<std::string_view, std::string_view> SplitTypeName(std::string_view typeName) {
    // Bracket depth hides commas in type arguments: "List[[A, M]], Core" splits at the last comma,
    // giving "List[[A, M]]" and "Core".
    int depth = 0;
    for (std::size_t i = 0; i < typeName.size(); ++i) {
        const char c = typeName[i];
        if (c == '[')
            ++depth;
        else if (c == ']' && depth > 0)
            --depth;
        else if (c == ',' && depth == 0) {
            std::string_view rest = typeName.substr(i + 1);
            const auto next = rest.find(',');
            // Without a second comma `next` is npos, and substr takes the whole rest as the
            // module.
            return {Trim(typeName.substr(0, i)), Trim(rest.substr(0, next))};
        }
    }
    return {Trim(typeName), {}};
}

}  // namespace

void ReflectionUtility::RegisterType(std::string fullName, std::string moduleName) {
    Types& types = Get();
    std::lock_guard lock(types.mutex);
    types.modules.insert_or_assign(std::move(fullName), std::move(moduleName));
}

void ReflectionUtility::AddFormerTypeName(std::string_view currentTypeName,
                                          std::string previousName) {
    Types& types = Get();
    const auto [previous, module] = SplitTypeName(previousName);
    std::lock_guard lock(types.mutex);
    // Both names are stored without their module part. Adding the same former name again replaces
    // its target.
    types.formerNames.insert_or_assign(std::string(previous),
                                       std::string(SplitTypeName(currentTypeName).first));
}

std::optional<RegisteredType> ReflectionUtility::GetType(std::string_view fullName) {
    Types& types = Get();
    std::lock_guard lock(types.mutex);
    const auto it = types.modules.find(fullName);
    if (it == types.modules.end()) return std::nullopt;
    return RegisteredType{it->first, it->second};
}

std::optional<RegisteredType> ReflectionUtility::GetTypeIncludingFormerNames(
    std::string_view typeName) {
    const auto [name, module] = SplitTypeName(typeName);
    if (name.empty()) return std::nullopt;
    if (auto type = GetType(name); type && (module.empty() || module == type->moduleName))
        return type;
    std::string current;
    {
        // The lock ends with this block because GetType takes the same mutex, which is not
        // recursive.
        Types& types = Get();
        std::lock_guard lock(types.mutex);
        const auto it = types.formerNames.find(name);
        if (it == types.formerNames.end()) return std::nullopt;
        current = it->second;
    }
    // Follows one step and does not compare the requested module. With A leading to B and B to C,
    // asking for A looks up B alone.
    return GetType(current);
}

std::vector<std::string> ReflectionUtility::FormerNames(std::string_view currentTypeName) {
    Types& types = Get();
    std::lock_guard lock(types.mutex);
    std::vector<std::string> names;
    for (const auto& [previous, current] : types.formerNames)
        if (current == currentTypeName) names.push_back(previous);
    return names;
}

}  // namespace tessary
