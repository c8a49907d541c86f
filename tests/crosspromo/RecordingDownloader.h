#pragma once
// A downloader for the creative download manager that records each started download; the test
// finishes them.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "crosspromo/AssetsDownloadManager.h"

namespace tessary {

struct RecordingDownloader {
    struct Started {
        std::string url;
        std::function<void(std::string)> succeeded;
        std::function<void()> failed;
    };
    std::vector<Started> started;

    AssetsDownloadManager::Downloader Get() {
        return [this](const std::string& url, std::function<void(std::string)> succeeded,
                      std::function<void()> failed) {
            started.push_back({url, std::move(succeeded), std::move(failed)});
        };
    }
    [[nodiscard]] std::vector<std::string> Urls() const {
        std::vector<std::string> urls;
        for (const auto& s : started) urls.push_back(s.url);
        return urls;
    }
    // Finishes the download of `url` (the first one started for it).
    void Succeed(const std::string& url, const std::string& path) { Find(url).succeeded(path); }
    void Fail(const std::string& url) { Find(url).failed(); }

  private:
    Started& Find(const std::string& url) {
        for (auto& s : started)
            if (s.url == url) return s;
        throw std::logic_error("not started: " + url);
    }
};

}  // namespace tessary
