/*
 * Turns the function text a compiler supplies into logging categories, in two steps.
 * ParseCallerName strips suffixes, parameters and the return type, splits the rest at its
 * top-level "::" and sorts the parts into namespace, class and method. CategoriesOf then joins
 * these with dots and returns the prefixes, shortest first. The intermediate pieces are views, so
 * the input text must stay alive during the call, but the results own their strings.
 */
#include "framework/logging/CallSite.h"

#include <cctype>

namespace tessary {

namespace {

bool IsIdentifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Position of the function's own parameter list, or npos.
std::size_t ParameterListStart(std::string_view s) {
    int angle = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // Matches operator only as a whole word, so a name such as operators is scanned normally.
        // From here the angle count is abandoned, since the < in operator< opens no template list.
        if (s.compare(i, 8, "operator") == 0 && (i == 0 || !IsIdentifierChar(s[i - 1])) &&
            (i + 8 >= s.size() || !IsIdentifierChar(s[i + 8]))) {
            std::size_t j = i + 8;
            // The first () belongs to the name here: in operator()(int) the list starts at the
            // second opening parenthesis.
            if (s.compare(j, 2, "()") == 0) return j + 2;
            while (j < s.size() && s[j] != '(') ++j;
            return j < s.size() ? j : std::string_view::npos;
        }
        if (c == '<')
            ++angle;
        else if (c == '>' && angle > 0)
            --angle;
        else if (c == '(' && angle == 0)
            return i;
    }
    return std::string_view::npos;
}

// Splits "a::b<c::d>::e" at the top-level "::".
std::vector<std::string_view> SplitQualified(std::string_view name) {
    std::vector<std::string_view> parts;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '<' || c == '(' || c == '[' || c == '{')
            ++depth;
        else if ((c == '>' || c == ')' || c == ']' || c == '}') && depth > 0)
            --depth;
        else if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':') {
            parts.push_back(name.substr(start, i - start));
            start = i + 2;
            ++i;
        }
    }
    // Runs even when no separator was found, so the result has at least one part and the caller
    // may use back().
    parts.push_back(name.substr(start));
    return parts;
}

std::string_view WithoutTemplateArguments(std::string_view part) {
    const auto open = part.find('<');
    // A part that starts with < is kept whole, since cutting it there would leave an empty name.
    return open == std::string_view::npos || open == 0 ? part : part.substr(0, open);
}

bool IsAnonymousNamespace(std::string_view part) {
    return part == "{anonymous}" || part == "(anonymous namespace)";
}

std::string_view FileStem(std::string_view file) {
    const auto slash = file.find_last_of("/\\");
    if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
    // The first dot counts, so Shop.test.cpp gives Shop.
    const auto dot = file.find('.');
    return dot == std::string_view::npos ? file : file.substr(0, dot);
}

}  // namespace

std::optional<CallerName> ParseCallerName(std::string_view function, std::string_view file) {
    if (function.empty()) return std::nullopt;
    // "... [with T = int]" lists template arguments; a lambda names its enclosing function first.
    if (const auto with = function.find(" [with "); with != std::string_view::npos)
        function = function.substr(0, with);
    // Cutting here turns a::F()::<lambda(int)> into a::F(), so the message is filed under F.
    if (const auto lambda = function.find("::<lambda"); lambda != std::string_view::npos)
        function = function.substr(0, lambda);

    const auto params = ParameterListStart(function);
    std::string_view head =
        params == std::string_view::npos ? function : function.substr(0, params);
    // The qualified name follows the return type and specifiers.
    int depth = 0;
    // Ends up just past the last space outside brackets: for "void a::Shop::Buy" it is 5. The
    // space after operator does not count, so "a::Shop::operator bool" stays one name.
    std::size_t nameStart = 0;
    for (std::size_t i = 0; i < head.size(); ++i) {
        const char c = head[i];
        if (c == '<' || c == '(')
            ++depth;
        else if ((c == '>' || c == ')') && depth > 0)
            --depth;
        else if (c == ' ' && depth == 0 && head.compare(i + 1, 8, "operator") != 0 &&
                 !(i >= 8 && head.compare(i - 8, 8, "operator") == 0))
            nameStart = i + 1;
    }
    std::string_view name = head.substr(nameStart);
    while (!name.empty() && (name.front() == '*' || name.front() == '&')) name.remove_prefix(1);
    if (name.empty()) return std::nullopt;

    std::vector<std::string_view> parts = SplitQualified(name);
    CallerName caller;
    caller.method = std::string(parts.back());
    // Operators keep their full text, because cutting operator< at its < would lose the symbol.
    if (caller.method.compare(0, 8, "operator") != 0)
        caller.method = std::string(WithoutTemplateArguments(caller.method));
    parts.pop_back();

    std::vector<std::string_view> qualifiers;
    // Dropping empty parts, such as the one before a leading "::", is what makes front() valid
    // below.
    for (auto part : parts)
        if (!IsAnonymousNamespace(part) && !part.empty()) qualifiers.push_back(part);

    // Also reached when the only qualifiers were anonymous namespaces. Without a file only the
    // method is set, and CategoriesOf then returns nothing.
    if (qualifiers.empty()) {
        if (file.empty()) return caller;
        caller.typeName = std::string(FileStem(file));
        return caller;
    }
    // The last qualifier is the class when it is named like one; everything before it (enclosing
    // classes included) makes the namespace.
    const std::size_t last = qualifiers.size() - 1;
    if (std::isupper(static_cast<unsigned char>(qualifiers[last].front())) != 0)
        caller.typeName = std::string(WithoutTemplateArguments(qualifiers[last]));
    // For a::b::Shop::Buy the loop stops before Shop and gives a.b; for a::b::Buy no class was
    // found, so both qualifiers are joined.
    const std::size_t namespaceEnd = caller.typeName.empty() ? qualifiers.size() : last;
    for (std::size_t i = 0; i < namespaceEnd; ++i) {
        if (!caller.nameSpace.empty()) caller.nameSpace += '.';
        caller.nameSpace += WithoutTemplateArguments(qualifiers[i]);
    }
    return caller;
}

std::vector<std::string> CategoriesOf(const CallerName& caller) {
    std::vector<std::string> categories;
    if (caller.typeName.empty()) {
        // A free function: its namespace stands in for the class.
        if (caller.nameSpace.empty() || caller.method.empty()) return categories;
    } else {
        const std::string full =
            caller.nameSpace.empty() ? caller.typeName : caller.nameSpace + '.' + caller.typeName;
        if (full == "tessary.Log" || full == "tessary.Logger") return categories;
        if (caller.nameSpace.empty()) {
            categories.push_back(caller.typeName);
            return categories;
        }
    }
    std::string text = caller.nameSpace;
    if (!caller.typeName.empty()) text += '.' + caller.typeName;
    text += '.' + caller.method;
    // Each pass adds the text before one dot; the whole text is added after the loop. Namespace
    // a.b with free function Buy gives a, a.b, a.b.Buy.
    for (std::size_t dot = text.find('.'); dot != std::string::npos; dot = text.find('.', dot + 1))
        categories.push_back(text.substr(0, dot));
    categories.push_back(std::move(text));
    return categories;
}

}  // namespace tessary
