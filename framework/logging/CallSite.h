#pragma once
// The code location a message is logged from, captured by default arguments at the call site.
// GCC builds use std::source_location (qualified function names); compilers without it fall back
// to the bare function name and the file, whose stem stands in for the class.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if __has_include(<source_location>)
#include <source_location>
#endif

namespace tessary {

class CallSite {
  public:
#if defined(__cpp_lib_source_location)
    static constexpr bool QualifiedNames = true;
    [[nodiscard]] static constexpr CallSite Current(
        std::source_location location = std::source_location::current()) noexcept {
        return CallSite(location.function_name(), location.file_name());
    }
#else
    static constexpr bool QualifiedNames = false;
    [[nodiscard]] static constexpr CallSite Current(const char* function = __builtin_FUNCTION(),
                                                    const char* file = __builtin_FILE()) noexcept {
        return CallSite(function, file);
    }
#endif

    constexpr CallSite() noexcept = default;
    constexpr CallSite(const char* function, const char* file) noexcept
        : function_(function), file_(file) {}

    // The function's name as the compiler gives it (qualified and with its signature where
    // available); null for an unknown location.
    [[nodiscard]] constexpr const char* Function() const noexcept {
        return function_;
    }
    [[nodiscard]] constexpr const char* File() const noexcept {
        return file_;
    }

  private:
    const char* function_ = nullptr;
    const char* file_ = nullptr;
};

// The namespace, class and method a function name denotes.
struct CallerName {
    std::string nameSpace;  // dotted, empty for the global namespace
    std::string typeName;   // innermost class, template arguments removed; empty for free functions
    std::string method;
};

// Parses a compiler's function name ("void a::b::Shop::Buy(int)", lambdas and templates
// included) into namespace, class and method. The last qualifier is the class when it begins
// with an upper-case letter (classes are named so), otherwise the function is a free one; the
// qualifiers before it, enclosing classes included, make the namespace. Anonymous namespaces are
// left out. When the name carries no qualifiers, `file` (its stem) stands in for the class.
[[nodiscard]] std::optional<CallerName> ParseCallerName(std::string_view function,
                                                        std::string_view file = {});

// The categories of a caller: each dotted prefix of "namespace.Type.Method" (A, A.B, A.B.Shop,
// A.B.Shop.Buy); a class without namespace gives the class alone. Free functions give their
// namespace prefixes and "namespace.function". Empty when the caller is the logger itself.
[[nodiscard]] std::vector<std::string> CategoriesOf(const CallerName& caller);

}  // namespace tessary
