#pragma once
// Configured class names: "Full.Name" or "Full.Name, Module" (version, culture and public-key
// token parts ignored), with the names a class had before (array and generic forms of a former
// name are mapped the same way). A generic name must name its module.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "framework/util/ReflectionUtility.h"

namespace tessary {

// A generic class name without module name.
class InvalidTypeNameError : public std::invalid_argument {
  public:
    explicit InvalidTypeNameError(std::string_view typeName);
};

class TypeNameResolver {
  public:
    // The registered class the name denotes; nullopt when it matches none. Throws
    // InvalidTypeNameError for a generic name that names no module.
    [[nodiscard]] static std::optional<RegisteredType> Resolve(std::string_view typeName);
    // The name with every former class name in it (the element of an array form, the
    // definition and the arguments of a generic form) replaced by the current one.
    [[nodiscard]] static std::string MapFormerNames(std::string_view typeName);
    // Whether the class part of the name is generic ("Name`1[[Argument, Module]]").
    [[nodiscard]] static bool IsGenericName(std::string_view typeName);
};

}  // namespace tessary
