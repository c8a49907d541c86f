/*
 * Serves paths and flags from a set of values kept per engine, or from one process-wide set while
 * no engine runs. Path and batch-mode reads go through Cached, which copies the engine's values in
 * once; later reads return references into that copy. The playing and development flags start from
 * compiled-in defaults and skip the capture.
 */
#include "framework/util/Application.h"

#include "engine/core/Engine.h"

namespace tessary {

namespace {

struct ApplicationValues {
    bool cached = false;
    std::string dataPath;
    std::string persistentDataPath;
    std::string temporaryCachePath;
    std::string streamingAssetsPath;
    bool batchMode = false;
    bool applicationIsPlaying = true;
#ifdef NDEBUG
    bool developmentBuild = false;
#else
    bool developmentBuild = true;
#endif
};

ApplicationValues& Values() {
    if (engine::Engine* current = engine::Engine::Current())
        return current->State<ApplicationValues>();
    static ApplicationValues* values = new ApplicationValues();
    return *values;
}

void Capture(ApplicationValues& values) {
    // Set before the engine check: without an engine the defaults count as captured, and paths
    // read as empty until a setter fills them.
    values.cached = true;
    engine::Engine* current = engine::Engine::Current();
    if (!current) return;
    const engine::Application& app = current->App();
    values.dataPath = app.DataPath().string();
    values.persistentDataPath = app.PersistentDataPath().string();
    values.temporaryCachePath = app.TemporaryCachePath().string();
    values.streamingAssetsPath = app.PackedFilesPath().string();
    values.batchMode = app.IsBatchMode();
}

// The values, captured on first read when start-up has not done it.
ApplicationValues& Cached() {
    ApplicationValues& values = Values();
    if (!values.cached) Capture(values);
    return values;
}

}  // namespace

void Application::CacheRuntimeValues() {
    Capture(Values());
}

const std::string& Application::DataPath() {
    return Cached().dataPath;
}
const std::string& Application::PersistentDataPath() {
    return Cached().persistentDataPath;
}
const std::string& Application::TemporaryCachePath() {
    return Cached().temporaryCachePath;
}
const std::string& Application::StreamingAssetsPath() {
    return Cached().streamingAssetsPath;
}
bool Application::IsBatchMode() {
    return Cached().batchMode;
}
bool Application::ApplicationIsPlaying() {
    return Values().applicationIsPlaying;
}
bool Application::IsDevelopmentBuild() {
    return Values().developmentBuild;
}

// Goes through Cached, not Values, so that the capture happens before the new value is stored.
// Otherwise SetDataPath("/tmp/a") on fresh values would leave `cached` false, and the next
// DataPath() would capture and replace "/tmp/a". A later CacheRuntimeValues call does overwrite
// it.
void Application::SetDataPath(std::string path) {
    Cached().dataPath = std::move(path);
}
void Application::SetPersistentDataPath(std::string path) {
    Cached().persistentDataPath = std::move(path);
}
void Application::SetTemporaryCachePath(std::string path) {
    Cached().temporaryCachePath = std::move(path);
}
void Application::SetStreamingAssetsPath(std::string path) {
    Cached().streamingAssetsPath = std::move(path);
}
void Application::SetIsBatchMode(bool batchMode) {
    Cached().batchMode = batchMode;
}
void Application::SetApplicationIsPlaying(bool playing) {
    Values().applicationIsPlaying = playing;
}
void Application::SetIsDevelopmentBuild(bool development) {
    Values().developmentBuild = development;
}

}  // namespace tessary
