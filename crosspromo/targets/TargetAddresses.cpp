/*
 * Takes addresses apart by plain text search and opens them through the running engine. The host
 * and web-address checks build on the authority, the part between "://" and the path, query or
 * fragment. AuthorityOf and QueryOf return views into the caller's text, which must outlive them;
 * HostOf and ResolveLocation return their own strings.
 */
#include "crosspromo/targets/TargetAddresses.h"

#include "engine/core/Engine.h"

namespace tessary {

namespace {

char Lower(char c) noexcept {
    // Changes ASCII letters only, whatever the locale, so bytes of UTF-8 characters pass through
    // untouched.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only the text is lowered, so the prefix must be given in lower case.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) noexcept {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[i]) != prefix[i]) return false;
    return true;
}

// The part after "scheme://" up to the path, query or fragment; nullopt-like empty view when
// the address has no authority.
std::string_view AuthorityOf(std::string_view url) noexcept {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return {};
    const std::string_view rest = url.substr(scheme + 3);
    return rest.substr(0, rest.find_first_of("/?#"));
}

}  // namespace

bool IsWebAddress(std::string_view url) noexcept {
    if (!StartsWithIgnoringCase(url, "http://") && !StartsWithIgnoringCase(url, "https://"))
        return false;
    return !HostOf(url).empty();
}

std::string HostOf(std::string_view url) {
    std::string_view authority = AuthorityOf(url);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    // An IPv6 host has colons of its own, so it is cut at the bracket: "[::1]:8080" gives "[::1]".
    // Without a closing bracket the whole authority stays.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        authority =
            authority.substr(0, close == std::string_view::npos ? authority.size() : close + 1);
    } else {
        authority = authority.substr(0, authority.find(':'));
    }
    std::string host(authority);
    for (char& c : host) c = Lower(c);
    return host;
}

std::string_view QueryOf(std::string_view url) noexcept {
    const std::size_t fragment = url.find('#');
    const std::string_view head = url.substr(0, fragment);
    const std::size_t query = head.find('?');
    return query == std::string_view::npos ? std::string_view() : head.substr(query);
}

std::string ResolveLocation(std::string_view base, std::string_view location) {
    // Full addresses, "//host/x" forms and relative names such as "x" are returned unchanged.
    if (location.empty() || location.front() != '/' || location.starts_with("//"))
        return std::string(location);
    const std::size_t scheme = base.find("://");
    if (scheme == std::string_view::npos) return std::string(location);
    const std::string_view authority = AuthorityOf(base);
    std::string resolved(base.substr(0, scheme + 3));
    resolved.append(authority);
    resolved.append(location);
    return resolved;
}

bool OpenAddress(std::string_view url) {
    engine::Engine* running = engine::Engine::Current();
    return running && running->App().OpenURL(url);
}

}  // namespace tessary
