#pragma once
// What every libcurl exchange of the framework shares (file downloads, HTTP requests): the
// secure handle set-up, the redirect rules, the per-thread handles and the inactivity-bounded,
// cancellable run of one request. Internal to the framework's web code.
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tessary::detail {

using CurlClock = std::chrono::steady_clock;

// `text` with ASCII letters in lower case.
[[nodiscard]] std::string LowerAscii(std::string_view text);

// A response header line as its name in lower case and its value, both trimmed; nothing for the
// status line, the blank end line or a line without a name.
[[nodiscard]] std::optional<std::pair<std::string, std::string>> ParseHeaderLine(
    std::string_view line);

// Initialises libcurl once per process; throws std::runtime_error when it cannot.
void EnsureCurl();

// The part of `url` before "://", lower case; empty when there is none.
[[nodiscard]] std::string SchemeOf(std::string_view url);

// Why a redirect from `from` to `to` as hop `hop` (0 for the first) is refused: to a scheme other
// than http and https, from https to http, or past DownloadWebClient::MaxRedirects. Empty when it
// may be followed.
[[nodiscard]] std::optional<std::string> RedirectRefusal(std::string_view from, std::string_view to,
                                                         int hop);

// Protocols http and https only, no automatic redirects, peer and host verification on, the trust
// of `caBundle` (the system's when empty), `timeoutMs` to connect, no signals, the error text into
// `errorBuffer` (CURL_ERROR_SIZE bytes).
void ConfigureSecureHandle(CURL* easy, const std::string& caBundle, long timeoutMs,
                           char* errorBuffer);

// The handles of one pool thread, kept from one transfer to the next: the multi handle's
// connection cache lets the next exchange with the same server reuse the connection.
struct CurlThreadHandles {
    CurlThreadHandles();
    ~CurlThreadHandles();
    CurlThreadHandles(const CurlThreadHandles&) = delete;
    CurlThreadHandles& operator=(const CurlThreadHandles&) = delete;

    // The calling thread's handles, reset for a new transfer; null handles when out of memory.
    static CurlThreadHandles& Current();

    CURL* easy;
    CURLM* multi;
};

// A cancellation request for a running transfer, from any thread: it wakes the transfer's wait at
// once.
class CurlCancel {
  public:
    [[nodiscard]] bool Requested() const noexcept {
        return requested_.load(std::memory_order_acquire);
    }
    void Request();
    // The multi handle the transfer waits on, while it runs.
    void Attach(CURLM* multi);
    void Detach();

  private:
    std::atomic<bool> requested_{false};
    std::mutex mutex_;
    CURLM* multi_ = nullptr;
};

enum class CurlOutcome { Done, Cancelled, TimedOut };

// Runs `easy` on `multi` until it ends (its result in `result`), `cancel` is requested, or nothing
// arrives for `timeout` since `lastActivity` (which the handle's callbacks move forward).
CurlOutcome PerformTransfer(CURL* easy, CURLM* multi, const CurlCancel& cancel,
                            std::chrono::milliseconds timeout,
                            const CurlClock::time_point& lastActivity, CURLcode& result);

}  // namespace tessary::detail
