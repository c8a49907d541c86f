#pragma once
// The application's paths and build facts, captured once from the engine (CacheRuntimeValues, or
// on first read) and settable by tests and tools. Values belong to the running engine.
#include <string>

namespace tessary {

class Application {
  public:
    // Reads the four paths and the batch-mode flag from the running engine and stores them.
    static void CacheRuntimeValues();

    // The application's data directory.
    [[nodiscard]] static const std::string& DataPath();
    // Writable directory that survives updates.
    [[nodiscard]] static const std::string& PersistentDataPath();
    // Directory for temporary files.
    [[nodiscard]] static const std::string& TemporaryCachePath();
    // Location of the files packed with the application.
    [[nodiscard]] static const std::string& StreamingAssetsPath();
    [[nodiscard]] static bool IsBatchMode();
    // True in a built application.
    [[nodiscard]] static bool ApplicationIsPlaying();
    // False in a release build (NDEBUG).
    [[nodiscard]] static bool IsDevelopmentBuild();

    static void SetDataPath(std::string path);
    static void SetPersistentDataPath(std::string path);
    static void SetTemporaryCachePath(std::string path);
    static void SetStreamingAssetsPath(std::string path);
    static void SetIsBatchMode(bool batchMode);
    static void SetApplicationIsPlaying(bool playing);
    static void SetIsDevelopmentBuild(bool development);
};

}  // namespace tessary
