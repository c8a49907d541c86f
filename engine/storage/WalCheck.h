#pragma once
// Tells a damaged SQLite write-ahead log from a sound one before SQLite opens it: SQLite uses
// the frames up to the first bad one and silently drops the rest, committed ones included.
#include <filesystem>
#include <optional>
#include <string>

namespace engine {

// What is wrong with the log at `wal`, or nothing when it is missing, empty or sound. A torn
// last transaction (a crash mid-write) and frames left over from before the log was restarted
// are sound: neither holds a returned write.
[[nodiscard]] std::optional<std::string> FindWalDamage(const std::filesystem::path& wal);

}  // namespace engine
