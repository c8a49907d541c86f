#include "framework/web/DownloadWebClient.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace tessary {

namespace {

std::mutex gDefaultMutex;
std::string gDefaultCaBundle;

std::string Lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

DownloadWebClient::DownloadWebClient(int timeout)
    : timeout_(timeout > 0 ? timeout : DefaultTimeout), caBundle_(DefaultCaBundle()) {}

void DownloadWebClient::SetTimeout(int timeout) noexcept {
    timeout_.store(timeout > 0 ? timeout : DefaultTimeout, std::memory_order_relaxed);
}

std::string DownloadWebClient::CaBundle() const {
    std::lock_guard lock(mutex_);
    return caBundle_;
}

void DownloadWebClient::SetCaBundle(std::string path) {
    std::lock_guard lock(mutex_);
    caBundle_ = std::move(path);
}

std::string DownloadWebClient::DefaultCaBundle() {
    std::lock_guard lock(gDefaultMutex);
    return gDefaultCaBundle;
}

void DownloadWebClient::SetDefaultCaBundle(std::string path) {
    std::lock_guard lock(gDefaultMutex);
    gDefaultCaBundle = std::move(path);
}

std::optional<std::string> DownloadWebClient::ResponseHeader(std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto it = headers_.find(Lower(name));
    if (it == headers_.end()) return std::nullopt;
    return it->second;
}

std::map<std::string, std::string> DownloadWebClient::ResponseHeaders() const {
    std::lock_guard lock(mutex_);
    return headers_;
}

void DownloadWebClient::BeginResponse() {
    std::lock_guard lock(mutex_);
    headers_.clear();
}

void DownloadWebClient::AddResponseHeader(std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return;  // the status line or the blank end line
    std::string name = Lower(Trim(line.substr(0, colon)));
    if (name.empty()) return;
    std::string value(Trim(line.substr(colon + 1)));
    std::lock_guard lock(mutex_);
    headers_[std::move(name)] = std::move(value);
}

}  // namespace tessary
