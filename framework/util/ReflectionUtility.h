#pragma once
// Type lookup by name for configured class names: explicit registration of each type's full name
// and module, and of the names it had before.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

struct RegisteredType {
    std::string fullName;
    std::string moduleName;
};

class ReflectionUtility {
  public:
    // Registers (or re-registers) a type under its full name.
    static void RegisterType(std::string fullName, std::string moduleName);
    // Lets `previousName` find the type now called `currentTypeName`.
    static void AddFormerTypeName(std::string_view currentTypeName, std::string previousName);
    // Exact full name; nullopt when none is registered.
    [[nodiscard]] static std::optional<RegisteredType> GetType(std::string_view fullName);
    // "Full.Name" or "Full.Name, Module[, Version=..., Culture=..., PublicKeyToken=...]"; when no
    // type has the name (or the module differs), the former names are tried.
    [[nodiscard]] static std::optional<RegisteredType> GetTypeIncludingFormerNames(
        std::string_view typeName);
    // The former names registered for a type.
    [[nodiscard]] static std::vector<std::string> FormerNames(std::string_view currentTypeName);
};

}  // namespace tessary
