#pragma once
// The HTTP(S) client of one file download: its time-out, the TLS trust it uses, and after a
// response that response's status code and headers. Peer and host verification are always on;
// redirects are followed to http and https only, never from https to http.
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tessary {

class DownloadWebClient {
  public:
    static constexpr int DefaultTimeout = 60000;
    static constexpr int MaxRedirects = 10;

    // A time-out of 0 or less keeps DefaultTimeout.
    explicit DownloadWebClient(int timeout = 0);
    DownloadWebClient(const DownloadWebClient&) = delete;
    DownloadWebClient& operator=(const DownloadWebClient&) = delete;

    // Milliseconds without any data received (connecting, waiting for the response, reading)
    // before the transfer is given up.
    [[nodiscard]] int Timeout() const noexcept { return timeout_.load(std::memory_order_relaxed); }
    void SetTimeout(int timeout) noexcept;

    // A PEM file of the certificates to trust instead of the system's (test servers); empty for
    // the system store. Starts from DefaultCaBundle().
    [[nodiscard]] std::string CaBundle() const;
    void SetCaBundle(std::string path);
    // The process-wide default for new clients (the sandbox's servers setting).
    [[nodiscard]] static std::string DefaultCaBundle();
    static void SetDefaultCaBundle(std::string path);

    // The status of the last response received, 0 when there was none.
    [[nodiscard]] long StatusCode() const noexcept {
        return statusCode_.load(std::memory_order_acquire);
    }
    // A header of the last response, by case-insensitive name.
    [[nodiscard]] std::optional<std::string> ResponseHeader(std::string_view name) const;
    // Every header of the last response, names in lower case (a repeated header keeps its last
    // value).
    [[nodiscard]] std::map<std::string, std::string> ResponseHeaders() const;

    // Used by the transfer.
    void BeginResponse();
    void SetStatusCode(long statusCode) noexcept {
        statusCode_.store(statusCode, std::memory_order_release);
    }
    void AddResponseHeader(std::string_view line);

  private:
    std::atomic<int> timeout_;
    std::atomic<long> statusCode_{0};
    mutable std::mutex mutex_;
    std::string caBundle_;
    std::map<std::string, std::string> headers_;
};

}  // namespace tessary
