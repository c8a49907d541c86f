/*
 * Keeps a download's settings and its last response in one object that the transfer writes while
 * other threads may read. The time-out and status are atomics; the certificate path and the
 * headers share one mutex and are handed out as copies, so no reference escapes the lock. A new
 * client copies the process-wide path once, under a separate mutex.
 */
#include "framework/web/DownloadWebClient.h"

#include <utility>

#include "framework/web/CurlTransfer.h"

namespace tessary {

namespace {

std::mutex gDefaultMutex;
std::string gDefaultCaBundle;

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
    auto it = headers_.find(detail::LowerAscii(name));
    if (it == headers_.end()) return std::nullopt;
    return it->second;
}

std::map<std::string, std::string> DownloadWebClient::ResponseHeaders() const {
    std::lock_guard lock(mutex_);
    return headers_;
}

void DownloadWebClient::BeginResponse() {
    std::lock_guard lock(mutex_);
    // Otherwise headers of an earlier hop would mix with those of the next response.
    headers_.clear();
}

void DownloadWebClient::AddResponseHeader(std::string_view line) {
    // Parsed outside the lock, which is then held only for the map write.
    auto header = detail::ParseHeaderLine(line);
    if (!header) return;  // the status line or the blank end line
    std::lock_guard lock(mutex_);
    headers_[std::move(header->first)] = std::move(header->second);
}

}  // namespace tessary
