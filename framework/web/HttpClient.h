#pragma once
// HttpClient: one HTTP(S) exchange at a time or many, each a Task that runs on the framework's
// transfer pool. Peer and host verification are always on (trust from
// DownloadWebClient::DefaultCaBundle()); redirects go to http and https only, never from https to
// http, at most DownloadWebClient::MaxRedirects. A response of any status is a result; only a
// transport failure (no response) throws HttpRequestError.
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/threading/Task.h"

namespace tessary {

// Every member has a default, so designated initializers may name any few of them.
struct HttpRequest {
    std::string method = "GET";
    std::string url{};
    // Sent as is.
    std::string body{};
    std::vector<std::pair<std::string, std::string>> headers{};
    // False: a 3xx is the answer (its Location readable).
    bool followRedirects = true;
    // Milliseconds without data before the exchange is given up; 0 keeps the client's default.
    int timeoutMs = 0;
};

struct HttpResponse {
    // Never 0 for a caller: transport failures throw.
    long status = 0;
    std::string body{};
    // Names in lower case; a repeated header keeps its last value.
    std::map<std::string, std::string> headers{};

    // A header by case-insensitive name.
    [[nodiscard]] std::optional<std::string> Header(std::string_view name) const;
    [[nodiscard]] bool IsSuccess() const noexcept { return status >= 200 && status <= 299; }
};

// The request error of the HTTP client: no response (refused, reset, time-out, TLS, bad URL,
// redirect refused). what() says what failed; Source() names the URL.
class HttpRequestError : public std::runtime_error {
  public:
    HttpRequestError(const std::string& message, std::string source)
        : std::runtime_error(message), source_(std::move(source)) {}
    [[nodiscard]] std::string Source() const { return source_; }

  private:
    std::string source_;
};

namespace detail {

// Where an exchange's end goes, on the transfer thread.
class HttpCompletion {
  public:
    virtual ~HttpCompletion() = default;
    virtual void Succeed(HttpResponse& response) = 0;
    virtual void Fail(std::exception_ptr error) = 0;
    virtual void Cancel() = 0;
};

}  // namespace detail

class HttpClient {
  public:
    // The inactivity time-out of requests that give none.
    static constexpr int DefaultTimeoutMs = 60000;

    // `followRedirects` is the default for GetAsync and PostAsync; SendAsync uses the request's.
    explicit HttpClient(bool followRedirects = true);
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Runs on the framework's transfer pool; the task resumes on the thread that awaited it (the
    // main thread when started there). Throws HttpRequestError for transport failures; any
    // status (4xx and 5xx included) is a normal response. A cancelled token ends the exchange at
    // once and the task as cancelled.
    Task<HttpResponse> SendAsync(HttpRequest request, CancellationToken token = {});
    // The same exchange, with `read` run on the transfer thread on the response (of any status),
    // so that a large answer is parsed off the awaiting thread and never copied. The task ends
    // with what `read` returns, or faults with what it throws.
    template <class T>
    requires(!std::is_void_v<T>) Task<T> SendAsync(HttpRequest request,
                                                   std::function<T(HttpResponse&)> read,
                                                   CancellationToken token = {});
    Task<HttpResponse> GetAsync(std::string url, CancellationToken token = {});
    Task<HttpResponse> PostAsync(std::string url, std::string body, std::string contentType,
                                 CancellationToken token = {});

  private:
    static void Queue(HttpRequest request, CancellationToken token,
                      std::shared_ptr<detail::HttpCompletion> completion);

    bool followRedirects_;
};

template <class T>
requires(!std::is_void_v<T>) Task<T> HttpClient::SendAsync(HttpRequest request,
                                                           std::function<T(HttpResponse&)> read,
                                                           CancellationToken token) {
    if (token.stop_requested()) return Task<T>::Cancelled();
    class Reading final : public detail::HttpCompletion {
      public:
        Reading(CancellationToken t, std::function<T(HttpResponse&)> r)
            : source(std::move(t)), read_(std::move(r)) {}
        void Succeed(HttpResponse& response) override {
            try {
                source.TrySetResult(read_(response));
            } catch (...) {
                source.TrySetException(std::current_exception());
            }
        }
        void Fail(std::exception_ptr error) override { source.TrySetException(std::move(error)); }
        void Cancel() override { source.TrySetCancelled(); }

        TaskSource<T> source;

      private:
        std::function<T(HttpResponse&)> read_;
    };
    auto completion = std::make_shared<Reading>(token, std::move(read));
    Task<T> task = completion->source.GetTask();
    Queue(std::move(request), std::move(token), std::move(completion));
    return task;
}

// The name of a standard status in PascalCase ("OK", "NoContent", "NotFound",
// "InternalServerError"), else the number.
[[nodiscard]] std::string HttpStatusName(long status);

// `serviceUrl` with its path replaced by `path` (scheme, host, port and query kept).
[[nodiscard]] std::string ReplaceUrlPath(std::string_view serviceUrl, std::string_view path);

}  // namespace tessary
