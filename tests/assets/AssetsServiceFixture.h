#pragma once
// The asset service started by the registry from a configuration document of the test's own,
// with its own data and packed-files directories, frames stepped on the virtual clock, and
// small PNG and JPEG pictures made on the fly.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "assets/service/AssetsService.h"
#include "assets/service/AssetsServices.h"
#include "framework/services/Core.h"
#include "framework/services/ServiceTable.h"
#include "framework/threading/ThreadUtility.h"
#include "framework/util/Application.h"
#include "tests/framework/ConfigTestFixture.h"

namespace assets_test {

namespace fs = std::filesystem;

// A width x height picture in a chequer of two colours, encoded as PNG or JPEG.
inline std::string Picture(bool png, int width = 6, int height = 4) {
    std::vector<unsigned char> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool light = (x + y) % 2 == 0;
            rgba.insert(rgba.end(), {static_cast<unsigned char>(light ? 250 : 20), 40,
                                     static_cast<unsigned char>(light ? 10 : 200), 255});
        }
    std::string out;
    auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                   static_cast<std::size_t>(size));
    };
    if (png)
        stbi_write_png_to_func(append, &out, width, height, 4, rgba.data(), width * 4);
    else
        stbi_write_jpg_to_func(append, &out, width, height, 4, rgba.data(), 90);
    return out;
}

class AssetsServiceFixture : public testing_support::ConfigFixture {
  protected:
    // Ships `document` and starts the framework with the asset service.
    void Start(std::string_view document) {
        ShipDocument(document);
        packed_ = DataDir().parent_path() / (DataDir().filename().string() + "-packed");
        fs::create_directories(packed_);
        E().App().SetPackedFilesPath(packed_);
        tessary::Application::CacheRuntimeValues();
        tessary::ThreadUtility::SetMainThreadId();
        tessary::Core::UseServiceTable(
            tessary::ServiceTable::Framework().Append(tessary::AssetsServices::Table()));
        bool succeeded = false;
        tessary::Core::Initialize([&](bool success) { succeeded = success; });
        Frames(2);
        ASSERT_TRUE(succeeded);
        assets = tessary::Core::GetService<tessary::IAssetsService>();
        ASSERT_NE(assets, nullptr);
    }
    void TearDown() override {
        if (tessary::Core::IsInitialized()) tessary::Core::Deinitialize();
        Frames(1);
        ConfigFixture::TearDown();
        std::error_code ignored;
        if (!packed_.empty()) fs::remove_all(packed_, ignored);
    }

    [[nodiscard]] const fs::path& Packed() const { return packed_; }
    void Put(const fs::path& file, std::string_view content) {
        testing_support::WriteFileText(file, content);
    }
    // A file in the persistent cache with its metadata.
    void PutCached(std::string_view relative, std::string_view content, std::uint32_t version,
                   std::string_view extension = "") {
        Put(DataDir() / (std::string(relative) + std::string(extension)), content);
        Put(DataDir() / (std::string(relative) + ".meta"),
            R"({"fileVersion":)" + std::to_string(version) +
                R"(,"mimeType":null,"fileExtension":")" + std::string(extension) + "\"}");
    }
    [[nodiscard]] bool There(std::string_view relative) const {
        return fs::exists(DataDir() / relative);
    }
    // Every file below the data directory, relative to it (the configuration store's own files
    // excluded), sorted.
    [[nodiscard]] std::vector<std::string> CacheFiles() const {
        std::vector<std::string> files;
        for (const auto& sub : {"AssetBundles", "Temp"}) {
            if (!fs::exists(DataDir() / sub)) continue;
            for (const auto& entry : fs::recursive_directory_iterator(DataDir() / sub))
                if (entry.is_regular_file())
                    files.push_back(fs::relative(entry.path(), DataDir()).string());
        }
        std::sort(files.begin(), files.end());
        return files;
    }
    // Steps frames until `done` holds (a generous bound against a hung transfer).
    void Await(const std::function<bool()>& done,
               std::chrono::seconds limit = std::chrono::seconds(60)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < end) {
            Frames(1);
            std::this_thread::yield();
        }
        ASSERT_TRUE(done());
    }

    tessary::IAssetsService* assets = nullptr;

  private:
    fs::path packed_;
};

}  // namespace assets_test
