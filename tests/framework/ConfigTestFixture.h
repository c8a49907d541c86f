#pragma once
// Support for the configuration and cache tests: an engine per test in a development build (so
// every severity reaches the engine log), a resources folder of the test's own, and a file
// system that fails chosen operations the way a full disk or a file in use does.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "framework/config/ConfigTools.h"
#include "framework/config/FileSystem.h"
#include "framework/util/Application.h"
#include "tests/support/EngineFixture.h"

namespace testing_support {

// The real file system, with injected failures: an errno for every write, rename, read, file
// removal or directory creation whose path passes the filter.
class FaultyFileSystem final : public tessary::IFileSystem {
  public:
    int writeError = 0;
    int renameError = 0;
    int readError = 0;
    int removeError = 0;
    int createError = 0;
    std::function<bool(const std::string&)> affects = [](const std::string&) { return true; };
    int failures = 0;

    bool IsFile(const std::string& path) override { return real_.IsFile(path); }
    bool IsDirectory(const std::string& path) override { return real_.IsDirectory(path); }
    bool IsSymbolicLink(const std::string& path) override { return real_.IsSymbolicLink(path); }
    bool IsEmptyDirectory(const std::string& path) override { return real_.IsEmptyDirectory(path); }
    std::optional<std::string> ReadFile(const std::string& path) override {
        Fail(readError, path);
        return real_.ReadFile(path);
    }
    void WriteFile(const std::string& path, std::string_view data) override {
        if (writeError != 0 && affects(path)) {
            // A full disk leaves what fitted: the file exists, cut short.
            real_.WriteFile(path, data.substr(0, data.size() / 2));
            Fail(writeError, path);
        }
        real_.WriteFile(path, data);
    }
    void CreateDirectories(const std::string& path) override {
        Fail(createError, path);
        real_.CreateDirectories(path);
    }
    void Rename(const std::string& from, const std::string& to) override {
        Fail(renameError, to);
        real_.Rename(from, to);
    }
    bool RemoveFile(const std::string& path) override {
        Fail(removeError, path);
        return real_.RemoveFile(path);
    }
    bool RemoveDirectory(const std::string& path) override { return real_.RemoveDirectory(path); }
    std::vector<std::string> FindFiles(const std::string& directory,
                                       std::string_view suffix) override {
        return real_.FindFiles(directory, suffix);
    }
    std::optional<std::chrono::system_clock::time_point> LastAccessTime(
        const std::string& path) override {
        return real_.LastAccessTime(path);
    }

  private:
    void Fail(int error, const std::string& path) {
        if (error == 0 || !affects(path)) return;
        ++failures;
        throw std::system_error(error, std::generic_category(), "injected '" + path + "'");
    }
    tessary::PosixFileSystem real_;
};

inline std::string ReadFileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFileText(const std::filesystem::path& file, std::string_view text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

class ConfigFixture : public EngineFixture {
  public:
    // Ships `document` as "Core/config" for this engine and the ones after a restart.
    void ShipDocument(std::string_view document) {
        resourcesRoot_ = DataDir().parent_path() / (DataDir().filename().string() + "-resources");
        WriteFileText(resourcesRoot_ / "Core" / "config.json", document);
        E().GetResources().SetRoot(resourcesRoot_);
        tessary::ConfigTools::ResetConfigCache();
    }
    void TearDown() override {
        EngineFixture::TearDown();
        if (!resourcesRoot_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(resourcesRoot_, ignored);
        }
    }

    [[nodiscard]] std::filesystem::path Stored(std::string_view name) const {
        return DataDir() / name;
    }
    [[nodiscard]] std::size_t Count(engine::LogLevel level, std::string_view fragment) {
        std::size_t count = 0;
        for (const auto& entry : Log().Entries())
            if (entry.level == level && entry.message.find(fragment) != std::string::npos) ++count;
        return count;
    }

  protected:
    void Configure(engine::Engine& engine) override {
        tessary::Application::SetIsDevelopmentBuild(true);
        if (!resourcesRoot_.empty()) engine.GetResources().SetRoot(resourcesRoot_);
    }

  private:
    std::filesystem::path resourcesRoot_;
};

}  // namespace testing_support
