/*
 * Turns a composite format and its arguments into text. FormatTo gathers pointers to the arguments
 * and hands them to WriteComposite, which copies literal text and splits each item into index,
 * alignment and specification. TranslateFormatSpec rewrites the last two in fmt's syntax, and the
 * argument's own formatter appends the value. If any step fails, FormatTo cuts the output back to
 * where it began and appends the raw format instead.
 */
#include "framework/logging/MessageArgs.h"

#include <cctype>
#include <vector>

namespace tessary {

namespace detail {
void FormatTextArg(const MessageArg& arg, std::string_view spec, fmt::memory_buffer& out) {
    if (spec.empty())
        out.append(arg.Text());
    else
        FormatWithSpec(arg.Text(), spec, out);
}
}  // namespace detail

namespace {

void Append(fmt::memory_buffer& out, std::string_view text) {
    out.append(text);
}

// True for an empty text too, which lets a bare "X" or "F" count as a specification without
// digits.
bool AllDigits(std::string_view s) {
    for (char c : s)
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
    return true;
}

// Parses a composite format; false when it is malformed or names a missing argument.
bool WriteComposite(std::string_view format, std::span<const MessageArg* const> args,
                    fmt::memory_buffer& out) {
    fmt::memory_buffer spec;
    std::size_t i = 0;
    while (i < format.size()) {
        std::size_t special = i;
        while (special < format.size() && format[special] != '{' && format[special] != '}')
            ++special;
        if (special == format.size()) {
            Append(out, format.substr(i));
            return true;
        }
        Append(out, format.substr(i, special - i));
        i = special;
        const char c = format[i];
        // A doubled brace is checked before an item is opened or a lone "}" rejected, so "{{0}}"
        // gives the literal "{0}".
        if (i + 1 < format.size() && format[i + 1] == c) {  // "{{" or "}}"
            out.push_back(c);
            i += 2;
            continue;
        }
        if (c == '}') return false;
        const std::size_t close = format.find('}', i);
        if (close == std::string_view::npos) return false;
        // For "{1,-8:F2}" the item is "1,-8:F2", the specification "F2", the alignment "-8" and
        // the head "1". Cutting at the colon first keeps a comma inside the specification from
        // being taken for an alignment.
        const std::string_view item = format.substr(i + 1, close - i - 1);
        const std::size_t colon = item.find(':');
        std::string_view head = item.substr(0, colon);
        const std::string_view itemSpec =
            colon == std::string_view::npos ? std::string_view() : item.substr(colon + 1);
        std::string_view alignment;
        if (const std::size_t comma = head.find(','); comma != std::string_view::npos) {
            alignment = head.substr(comma + 1);
            head = head.substr(0, comma);
        }
        while (!head.empty() && head.back() == ' ') head.remove_suffix(1);
        // At most four digits are accepted, so the index stays below 10000 and the sum below
        // cannot overflow.
        if (head.empty() || head.size() > 4 || !AllDigits(head)) return false;
        std::size_t index = 0;
        for (char digit : head) index = index * 10 + static_cast<std::size_t>(digit - '0');
        if (index >= args.size()) return false;
        // The buffer is shared by all items, so the previous item's options must be cleared.
        spec.clear();
        TranslateFormatSpec(alignment, itemSpec, spec);
        args[index]->Format(std::string_view(spec.data(), spec.size()), out);
        i = close + 1;
    }
    return true;
}

}  // namespace

void TranslateFormatSpec(std::string_view alignment, std::string_view spec,
                         fmt::memory_buffer& out) {
    while (!alignment.empty() && alignment.front() == ' ') alignment.remove_prefix(1);
    if (!alignment.empty()) {
        // A negative width aligns left, a positive one right.
        if (alignment.front() == '-') {
            out.push_back('<');
            alignment.remove_prefix(1);
        } else {
            out.push_back('>');
        }
        Append(out, alignment);
    }
    if (spec.empty()) return;
    const char kind = spec.front();
    const std::string_view digits = spec.substr(1);
    // Anything but one letter followed by digits, such as "0.00", is handed to fmt as it stands.
    if (!AllDigits(digits)) {
        Append(out, spec);
        return;
    }
    switch (kind) {
        case 'X':
        case 'x':
        case 'D':
        case 'd':
            // Zero padding uses fmt's width field, which an alignment has already filled. So "X4"
            // alone gives "04X", but with alignment "-8" it gives "<8X" and the digit count is
            // dropped.
            if (!digits.empty() && alignment.empty()) {
                out.push_back('0');
                Append(out, digits);
            }
            out.push_back(kind == 'D' ? 'd' : kind);
            return;
        case 'F':
        case 'f':
        case 'N':
        case 'n':
            // The precision follows any width written above: alignment "10" with "F2" gives
            // ">10.2f", and a bare "F" gives ".2f".
            out.push_back('.');
            Append(out, digits.empty() ? std::string_view("2") : digits);
            out.push_back('f');
            return;
        case 'E':
        case 'e':
            out.push_back('.');
            Append(out, digits.empty() ? std::string_view("6") : digits);
            out.push_back(kind);
            return;
        case 'G':
        case 'g':
            if (!digits.empty()) {
                out.push_back('.');
                Append(out, digits);
            }
            out.push_back('g');
            return;
        default:
            Append(out, spec);
    }
}

void MessageArgs::FormatTo(fmt::memory_buffer& out) const {
    // Without arguments the format is not parsed at all, so doubled braces stay doubled.
    if (argsCount < 1 || (argsCount > 3 && argsCount != ParametersCount)) {
        Append(out, format);
        return;
    }
    // The buffer may already hold the caller's text, so a failure rolls back to this length rather
    // than to zero.
    const std::size_t start = out.size();
    bool written = false;
    try {
        if (argsCount == ParametersCount) {
            std::vector<const MessageArg*> list;
            list.reserve(parameters.size());
            for (const MessageArg& arg : parameters) list.push_back(&arg);
            written = WriteComposite(format, list, out);
        } else {
            const MessageArg* const list[3] = {&arg1, &arg2, &arg3};
            // The span covers just the arguments that were given, so "{2}" with two arguments
            // counts as missing.
            written =
                WriteComposite(format, std::span(list, static_cast<std::size_t>(argsCount)), out);
        }
    } catch (const fmt::format_error&) {
        // fmt throws when an option does not suit the argument's type, for example "F2" on a text.
        written = false;
    }
    if (!written) {
        out.resize(start);
        Append(out, format);
    }
}

std::string MessageArgs::GetMessage() const {
    if (argsCount == 0) return std::string(format);
    fmt::memory_buffer out;
    FormatTo(out);
    return fmt::to_string(out);
}

}  // namespace tessary
