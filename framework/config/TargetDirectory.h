#pragma once
// The roots that file operations are relative to.
#include <cstdint>

namespace tessary {

enum class TargetDirectory : std::int32_t {
    Global = 0,              // no root: the path is used unchanged
    DataPath = 1,            // the application's data directory
    PersistentDataPath = 2,  // the persistent, writable data directory
    Cache = 3,               // the temporary cache directory
    StreamingAssets = 4,     // files packed read-only inside the application package
};

}  // namespace tessary
