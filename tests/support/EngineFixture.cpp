/*
 * Gives each test an engine on its own temporary directory: the constructor builds the engine,
 * SetUp configures it, TearDown shuts it down, and the directory is removed last. Restart builds
 * and configures a new engine on the same directory, so files written there carry over.
 */
#include "tests/support/EngineFixture.h"

#include <atomic>
#include <random>
#include <unistd.h>

namespace testing_support {

namespace fs = std::filesystem;

TempDir::TempDir(std::string_view prefix) {
    static std::atomic<int> counter{0};
    std::random_device rd;
    path_ = fs::temp_directory_path() /
            (std::string(prefix) + "-" + std::to_string(getpid()) + "-" +
             std::to_string(counter++) + "-" + std::to_string(rd() % 100000));
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

EngineFixture::EngineFixture() : dataDir_("zoofold-engine") { Make(); }

EngineFixture::~EngineFixture() { engine_.reset(); }

void EngineFixture::Make() {
    engine::EngineOptions options;
    options.persistentDataPath = dataDir_.Path();
    options.echoLogToStderr = false;
    options.batchMode = true;
    engine_ = std::make_unique<engine::Engine>(options);
    engine_->App().SetUrlOpener([](const std::string&) { return true; });
}

// Configure is virtual, and a call from the constructor would not reach a derived class.
void EngineFixture::SetUp() { Configure(*engine_); }

void EngineFixture::TearDown() { engine_->Shutdown(); }

void EngineFixture::Restart() {
    // Without this, the assignment in Make would build the new engine while the old one still
    // exists.
    engine_.reset();
    Make();
    Configure(*engine_);
}

void EngineFixture::Click(float x, float y) {
    engine_->GetInput().InjectPointerMove({x, y});
    engine_->GetInput().InjectPointerDown({x, y});
    engine_->StepFrame();
    engine_->GetInput().InjectPointerUp();
    engine_->StepFrame();
}

}  // namespace testing_support
