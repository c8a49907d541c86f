/*
 * Holds the steps a caller combines to run one HTTP exchange: global set-up, a configured easy
 * handle, and a loop that drives it through a multi handle. The loop shares two things with other
 * code: the cancel object, which another thread may set, and the last-activity time, which the
 * easy handle's callbacks move on while curl_multi_perform runs. Redirects are left to the caller,
 * who asks RedirectRefusal before the next hop.
 */
#include "framework/web/CurlTransfer.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "framework/web/DownloadWebClient.h"

namespace tessary::detail {

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::optional<std::pair<std::string, std::string>> ParseHeaderLine(std::string_view line) {
    const auto trim = [](std::string_view text) {
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        while (!text.empty() && blank(text.front())) text.remove_prefix(1);
        while (!text.empty() && blank(text.back())) text.remove_suffix(1);
        return text;
    };
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string name = LowerAscii(trim(line.substr(0, colon)));
    if (name.empty()) return std::nullopt;
    return std::pair{std::move(name), std::string(trim(line.substr(colon + 1)))};
}

void EnsureCurl() {
    // The static is initialised once even when several threads arrive together. A failure is kept,
    // so later calls throw again.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (initialised != CURLE_OK) throw std::runtime_error(curl_easy_strerror(initialised));
}

std::string SchemeOf(std::string_view url) {
    const auto end = url.find("://");
    if (end == std::string_view::npos) return {};
    return LowerAscii(url.substr(0, end));
}

std::optional<std::string> RedirectRefusal(std::string_view from, std::string_view to, int hop) {
    const std::string fromScheme = SchemeOf(from);
    const std::string toScheme = SchemeOf(to);
    if ((toScheme != "http" && toScheme != "https") ||
        (fromScheme == "https" && toScheme == "http"))
        return "Redirect to a refused address: " + std::string(to);
    // Hops count from 0: with a limit of 10, hop 9 gives 10 and passes, hop 10 gives 11 and is
    // refused.
    if (hop + 1 > DownloadWebClient::MaxRedirects) return std::string("Too many redirects.");
    return std::nullopt;
}

void ConfigureSecureHandle(CURL* easy, const std::string& caBundle, long timeoutMs,
                           char* errorBuffer) {
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caBundle.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, caBundle.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    // Without this libcurl may use signals to time out name look-ups, which does not suit a
    // process with several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    errorBuffer[0] = '\0';
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
}

CurlThreadHandles::CurlThreadHandles() : easy(curl_easy_init()), multi(curl_multi_init()) {}

CurlThreadHandles::~CurlThreadHandles() {
    if (multi) curl_multi_cleanup(multi);
    if (easy) curl_easy_cleanup(easy);
}

CurlThreadHandles& CurlThreadHandles::Current() {
    thread_local CurlThreadHandles handles;
    // Clears the options of the previous transfer but keeps live connections.
    if (handles.easy) curl_easy_reset(handles.easy);
    return handles;
}

void CurlCancel::Request() {
    // The flag is set before the lock, so a transfer that attaches later still finds it. The lock
    // keeps Detach from running during the wake-up.
    requested_.store(true, std::memory_order_release);
    std::lock_guard lock(mutex_);
    if (multi_) curl_multi_wakeup(multi_);
}

void CurlCancel::Attach(CURLM* multi) {
    std::lock_guard lock(mutex_);
    multi_ = multi;
}

void CurlCancel::Detach() {
    std::lock_guard lock(mutex_);
    multi_ = nullptr;
}

CurlOutcome PerformTransfer(CURL* easy, CURLM* multi, const CurlCancel& cancel,
                            std::chrono::milliseconds timeout,
                            const CurlClock::time_point& lastActivity, CURLcode& result) {
    curl_multi_add_handle(multi, easy);
    CurlOutcome outcome = CurlOutcome::Done;
    for (;;) {
        if (cancel.Requested()) {
            outcome = CurlOutcome::Cancelled;
            break;
        }
        int running = 0;
        curl_multi_perform(multi, &running);
        // Tested again so that a request made during curl_multi_perform wins over a result from
        // the same pass.
        if (cancel.Requested()) {
            outcome = CurlOutcome::Cancelled;
            break;
        }
        int left = 0;
        bool done = false;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                result = message->data.result;
                done = true;
            }
        }
        if (done || running == 0) break;
        const auto idle = CurlClock::now() - lastActivity;
        if (idle >= timeout) {
            outcome = CurlOutcome::TimedOut;
            break;
        }
        // With a time-out of 60000 and 15000 ms idle, the wait is at most 45000 ms. The floor of 1
        // below keeps a remainder under a millisecond from becoming a busy loop.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(timeout - idle);
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::max<long long>(1, wait.count())),
                        nullptr);
    }
    curl_multi_remove_handle(multi, easy);
    return outcome;
}

}  // namespace tessary::detail
