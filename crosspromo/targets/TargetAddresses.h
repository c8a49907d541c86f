#pragma once
// Address handling shared by the click and impression targets and the server connector: which
// addresses are web addresses, their parts, and opening one through the engine (whose scheme
// rules apply).
#include <string>
#include <string_view>

namespace tessary {

// Absolute http or https with a host (scheme case-insensitive).
[[nodiscard]] bool IsWebAddress(std::string_view url) noexcept;
// The host of an absolute address, lower-cased, without user information or port; empty when
// the address has none.
[[nodiscard]] std::string HostOf(std::string_view url);
// The query with its leading '?' (the fragment excluded); empty when there is none.
[[nodiscard]] std::string_view QueryOf(std::string_view url) noexcept;
// `location` made absolute against `base` when it is a path ("/x"); otherwise as it stands.
[[nodiscard]] std::string ResolveLocation(std::string_view base, std::string_view location);
// Hands the address to the running engine's address opener; false when it was refused or no
// engine runs.
bool OpenAddress(std::string_view url);

}  // namespace tessary
