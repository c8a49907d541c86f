/*
 * Runs HTTP exchanges with libcurl on pool threads and hands each outcome to a completion object.
 * GetAsync and PostAsync fill in a request for SendAsync, which pairs it with a task and passes it
 * to Queue; RunExchange then performs it on a pool thread and settles the completion as succeeded,
 * failed or cancelled. Redirects are followed here, one transfer per hop, so the method and body
 * can be adjusted and each new address checked. Cancellation by the caller's token or by the
 * pool's stop token meets in one shared CurlCancel, which the libcurl callbacks poll. Two helpers
 * name status codes and swap the path of an address.
 */
#include "framework/web/HttpClient.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "framework/threading/ExceptionText.h"
#include "framework/threading/ThreadUtility.h"
#include "framework/web/CurlTransfer.h"
#include "framework/web/DownloadWebClient.h"
#include "framework/web/NetworkActivity.h"

namespace tessary {

namespace {

using namespace detail;

// The header list of one request, freed with it.
class HeaderList {
  public:
    HeaderList() = default;
    ~HeaderList() { curl_slist_free_all(list_); }
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;

    // libcurl copies the line, so a temporary may be passed. On failure the append returns null
    // and leaves the old list intact, which is why the result goes through a local: list_ still
    // owns the old nodes for the destructor.
    void Add(const std::string& line) {
        curl_slist* grown = curl_slist_append(list_, line.c_str());
        if (!grown) throw std::bad_alloc();
        list_ = grown;
    }
    [[nodiscard]] curl_slist* Get() const noexcept { return list_; }

  private:
    curl_slist* list_ = nullptr;
};

// One exchange on a pool thread: the request, then each redirect it follows.
class HttpExchange {
  public:
    // timeout_ reads request_, not the moved-from parameter, so request_ must stay declared before
    // timeout_. A time-out of 0 or less selects the default.
    HttpExchange(HttpRequest request, const CurlCancel& cancel)
        : request_(std::move(request)),
          cancel_(cancel),
          timeout_(request_.timeoutMs > 0 ? request_.timeoutMs : HttpClient::DefaultTimeoutMs) {}

    // The final response; throws HttpRequestError without one, TaskCancelled when cancelled.
    HttpResponse Run(CurlThreadHandles& handles) {
        if (!handles.easy || !handles.multi) Fail("Out of memory");
        CURL* easy = handles.easy;
        std::string url = request_.url;
        std::string method = request_.method.empty() ? std::string("GET") : request_.method;
        // Turns false once a redirect has changed the method to GET, and stays false for the
        // remaining hops.
        bool sendBody = true;
        HeaderList headers;
        for (const auto& [name, value] : request_.headers) headers.Add(name + ": " + value);
        // No waiting for "100 Continue" before a body.
        headers.Add("Expect:");
        // hop is the number of redirects already followed: 0 while the original address is
        // fetched, 1 at the first redirect target. The loop ends only by a return or an exception.
        for (int hop = 0;; ++hop) {
            // The handle is reused, so options of an earlier hop or exchange, such as NOBODY or a
            // custom method, would otherwise carry over. The reset keeps open connections and the
            // DNS cache.
            curl_easy_reset(easy);
            Configure(easy, url, method, sendBody, headers);
            // Drops the body and headers of the redirect answer, so that the caller sees those of
            // the last hop only.
            response_ = HttpResponse{};
            // The silence is measured afresh for each hop. The callbacks move this time forward
            // while PerformTransfer, which is given the same variable, is running.
            lastActivity_ = CurlClock::now();
            CURLcode result = CURLE_OK;
            switch (PerformTransfer(easy, handles.multi, cancel_,
                                    std::chrono::milliseconds(timeout_), lastActivity_, result)) {
                case CurlOutcome::Cancelled:
                    throw TaskCancelled();
                case CurlOutcome::TimedOut:
                    FailAt(url, TimedOutText());
                case CurlOutcome::Done:
                    break;
            }
            if (result != CURLE_OK) {
                // libcurl's own time-out gets the same text as CurlOutcome::TimedOut, so callers
                // see one kind of message for both.
                if (result == CURLE_OPERATION_TIMEDOUT) FailAt(url, TimedOutText());
                FailAt(url, errorBuffer_[0] != '\0' ? std::string(errorBuffer_)
                                                    : std::string(curl_easy_strerror(result)));
            }
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response_.status);
            // libcurl reports status 0 when the transfer ended without any response code.
            if (response_.status == 0) FailAt(url, "No response was received.");
            // Moves the response out of the member, so an exchange object is good for a single
            // Run.
            if (!request_.followRedirects || response_.status < 300 || response_.status > 399)
                return std::move(response_);
            const char* location = nullptr;
            curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
            // A 3xx without a Location (304 Not Modified) is the answer itself.
            if (!location) return std::move(response_);
            // The location string belongs to the easy handle and would not survive the next reset,
            // hence the copy.
            std::string next = location;
            if (auto refusal = RedirectRefusal(url, next, hop)) FailAt(url, *refusal);
            // As browsers do: 303 always, 301 and 302 after a POST, continue with a GET.
            const long status = response_.status;
            // Examples: PUT answered by 303 becomes GET without a body; PUT answered by 302 stays
            // PUT and sends its body again; POST answered by 307 or 308 stays POST with its body;
            // HEAD answered by 303 stays HEAD.
            if (status == 303 ? method != "HEAD"
                              : (status == 301 || status == 302) && method == "POST") {
                method = "GET";
                sendBody = false;
            }
            url = std::move(next);
        }
    }

  private:
    [[noreturn]] void Fail(const std::string& message) const { FailAt(request_.url, message); }
    [[noreturn]] void FailAt(const std::string& url, const std::string& message) const {
        // After a redirect from A to B, a failure at B is reported as "A (at B)", so the address
        // the caller asked for stays recognisable.
        const std::string where = url == request_.url ? url : request_.url + " (at " + url + ")";
        throw HttpRequestError(message, where);
    }
    [[nodiscard]] std::string TimedOutText() const {
        return "No data was received for " + std::to_string(timeout_) + " ms.";
    }

    // Sets every option anew for one hop, since Run has just reset the handle. libcurl copies the
    // address string but not the header list or the body, so those must live until the transfer
    // ends.
    void Configure(CURL* easy, const std::string& url, const std::string& method, bool sendBody,
                   const HeaderList& headers) {
        ConfigureSecureHandle(easy, DownloadWebClient::DefaultCaBundle(), timeout_, errorBuffer_);
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.Get());
        if (method == "GET") {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        } else if (method == "HEAD") {
            // NOBODY makes libcurl send HEAD and not wait for a body. Setting HEAD as a custom
            // method alone would leave it waiting for the announced length.
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else {
            // The custom method replaces only the word in the request line. PUT, PATCH and DELETE
            // otherwise travel as a POST, with the body taken from POSTFIELDS.
            if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
            if (sendBody || method == "POST") {
                const std::string& body = sendBody ? request_.body : empty_;
                // The explicit size lets a body contain zero bytes; without it libcurl would
                // measure the data with strlen.
                curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                                 static_cast<curl_off_t>(body.size()));
                curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
            }
        }
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpExchange::OnBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpExchange::OnHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &HttpExchange::OnProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        // Progress callbacks are off by default, and without this line OnProgress would not be
        // called.
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    }

    // libcurl passes one complete header line per call. Returning anything but the full byte count
    // would abort the transfer.
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
        auto& exchange = *static_cast<HttpExchange*>(self);
        const std::string_view line(data, size * count);
        exchange.lastActivity_ = CurlClock::now();
        if (line.starts_with("HTTP/")) {
            // A new response head (after "100 Continue", or a proxy's answer).
            exchange.response_.headers.clear();
            return size * count;
        }
        // Lines that do not parse as a header are skipped. A name that occurs again replaces the
        // earlier value, so the last one is kept.
        if (auto header = ParseHeaderLine(line))
            exchange.response_.headers[std::move(header->first)] = std::move(header->second);
        return size * count;
    }

    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self) {
        auto& exchange = *static_cast<HttpExchange*>(self);
        exchange.lastActivity_ = CurlClock::now();
        // A count other than the one offered makes libcurl abort the transfer with a write error.
        if (exchange.cancel_.Requested()) return 0;
        exchange.response_.body.append(data, size * count);
        return size * count;
    }

    // Upload progress counts as activity too: a large body is not a stalled exchange.
    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
        auto& exchange = *static_cast<HttpExchange*>(self);
        if (uploaded != exchange.uploaded_) {
            exchange.uploaded_ = uploaded;
            exchange.lastActivity_ = CurlClock::now();
        }
        return exchange.cancel_.Requested() ? 1 : 0;
    }

    HttpRequest request_;
    const CurlCancel& cancel_;
    const int timeout_;
    const std::string empty_;
    HttpResponse response_;
    CurlClock::time_point lastActivity_;
    curl_off_t uploaded_ = 0;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
};

// A queued exchange: what the pool thread needs, and where its end goes. It counts as in flight
// from the moment it is queued.
struct PendingExchange {
    // The stop callback runs inside this constructor when the token is already stopped, so cancel
    // must be declared before watch. The callback holds its own shared reference to cancel.
    PendingExchange(HttpRequest r, CancellationToken token,
                    std::shared_ptr<detail::HttpCompletion> c)
        : request(std::move(r)),
          completion(std::move(c)),
          cancel(std::make_shared<CurlCancel>()),
          watch(std::move(token), [cancel = cancel] { cancel->Request(); }) {}

    NetworkActivity::Transfer activity;
    HttpRequest request;
    std::shared_ptr<detail::HttpCompletion> completion;
    std::shared_ptr<CurlCancel> cancel;
    std::stop_callback<std::function<void()>> watch;
};

// Settles the completion with one of Succeed, Fail or Cancel, and turns every exception of the
// exchange into Fail or Cancel. The pool's stop token gets its own callback, so stopping the pool
// cancels the exchange just as the caller's token does.
void RunExchange(PendingExchange& pending, const std::stop_token& stop) {
    const std::stop_callback onStop(stop, [cancel = pending.cancel] { cancel->Request(); });
    // Copied because the request is moved into the exchange below, while the last handler still
    // needs the address.
    const std::string url = pending.request.url;
    detail::HttpCompletion& completion = *pending.completion;
    std::optional<HttpResponse> response;
    try {
        // An exchange cancelled while it was queued ends here, before libcurl is touched.
        if (pending.cancel->Requested()) throw TaskCancelled();
        EnsureCurl();
        CurlThreadHandles& handles = CurlThreadHandles::Current();
        pending.cancel->Attach(handles.multi);
        // Undoes Attach on every way out of the block, including exceptions, so that a late cancel
        // request cannot reach a multi handle this exchange no longer uses.
        struct Detach {
            CurlCancel& cancel;
            ~Detach() { cancel.Detach(); }
        } detach{*pending.cancel};
        response = HttpExchange(std::move(pending.request), *pending.cancel).Run(handles);
    } catch (const TaskCancelled&) {
        completion.Cancel();
    } catch (const HttpRequestError&) {
        completion.Fail(std::current_exception());
    } catch (...) {
        // Anything else (out of memory, libcurl unusable) is no response either.
        completion.Fail(std::make_exception_ptr(
            HttpRequestError(ExceptionText(std::current_exception()), url)));
    }
    // Stands outside the try block, so an exception thrown by Succeed is not reported to the same
    // completion a second time as a failure.
    if (response) completion.Succeed(*response);
    // The task has ended: a continuation awaiting it on the main thread is queued there.
    pending.activity.Release();
}

// The plain exchange: the response itself is the result.
class Responding final : public detail::HttpCompletion {
  public:
    explicit Responding(CancellationToken token) : source(std::move(token)) {}
    void Succeed(HttpResponse& response) override { source.TrySetResult(std::move(response)); }
    void Fail(std::exception_ptr error) override { source.TrySetException(std::move(error)); }
    void Cancel() override { source.TrySetCancelled(); }

    TaskSource<HttpResponse> source;
};

struct StatusName {
    long status;
    const char* name;
};

// Searched from front to back by HttpStatusName, so the order is for readers only. A code that is
// not listed is shown as its number.
constexpr std::array StatusNames{
    StatusName{100, "Continue"},
    StatusName{101, "SwitchingProtocols"},
    StatusName{102, "Processing"},
    StatusName{103, "EarlyHints"},
    StatusName{200, "OK"},
    StatusName{201, "Created"},
    StatusName{202, "Accepted"},
    StatusName{203, "NonAuthoritativeInformation"},
    StatusName{204, "NoContent"},
    StatusName{205, "ResetContent"},
    StatusName{206, "PartialContent"},
    StatusName{207, "MultiStatus"},
    StatusName{208, "AlreadyReported"},
    StatusName{226, "IMUsed"},
    StatusName{300, "MultipleChoices"},
    StatusName{301, "MovedPermanently"},
    StatusName{302, "Found"},
    StatusName{303, "SeeOther"},
    StatusName{304, "NotModified"},
    StatusName{305, "UseProxy"},
    StatusName{306, "Unused"},
    StatusName{307, "TemporaryRedirect"},
    StatusName{308, "PermanentRedirect"},
    StatusName{400, "BadRequest"},
    StatusName{401, "Unauthorized"},
    StatusName{402, "PaymentRequired"},
    StatusName{403, "Forbidden"},
    StatusName{404, "NotFound"},
    StatusName{405, "MethodNotAllowed"},
    StatusName{406, "NotAcceptable"},
    StatusName{407, "ProxyAuthenticationRequired"},
    StatusName{408, "RequestTimeout"},
    StatusName{409, "Conflict"},
    StatusName{410, "Gone"},
    StatusName{411, "LengthRequired"},
    StatusName{412, "PreconditionFailed"},
    StatusName{413, "RequestEntityTooLarge"},
    StatusName{414, "RequestUriTooLong"},
    StatusName{415, "UnsupportedMediaType"},
    StatusName{416, "RequestedRangeNotSatisfiable"},
    StatusName{417, "ExpectationFailed"},
    StatusName{421, "MisdirectedRequest"},
    StatusName{422, "UnprocessableEntity"},
    StatusName{423, "Locked"},
    StatusName{424, "FailedDependency"},
    StatusName{426, "UpgradeRequired"},
    StatusName{428, "PreconditionRequired"},
    StatusName{429, "TooManyRequests"},
    StatusName{431, "RequestHeaderFieldsTooLarge"},
    StatusName{451, "UnavailableForLegalReasons"},
    StatusName{500, "InternalServerError"},
    StatusName{501, "NotImplemented"},
    StatusName{502, "BadGateway"},
    StatusName{503, "ServiceUnavailable"},
    StatusName{504, "GatewayTimeout"},
    StatusName{505, "HttpVersionNotSupported"},
    StatusName{506, "VariantAlsoNegotiates"},
    StatusName{507, "InsufficientStorage"},
    StatusName{508, "LoopDetected"},
    StatusName{510, "NotExtended"},
    StatusName{511, "NetworkAuthenticationRequired"},
};

}  // namespace

// The look-up key is lower-cased, so "Content-Type" and "content-type" find the same entry. A
// header present with an empty value gives an empty string, an absent one nullopt.
std::optional<std::string> HttpResponse::Header(std::string_view name) const {
    const auto it = headers.find(LowerAscii(name));
    if (it == headers.end()) return std::nullopt;
    return it->second;
}

// The flag applies to GetAsync and PostAsync. SendAsync goes by the request's own followRedirects.
HttpClient::HttpClient(bool followRedirects) : followRedirects_(followRedirects) {}

// With a token already stopped, nothing is queued and the returned task is cancelled from the
// start.
Task<HttpResponse> HttpClient::SendAsync(HttpRequest request, CancellationToken token) {
    if (token.stop_requested()) return Task<HttpResponse>::Cancelled();
    auto completion = std::make_shared<Responding>(token);
    // Taken before the completion is moved into Queue, after which this function no longer holds
    // it.
    Task<HttpResponse> task = completion->source.GetTask();
    Queue(std::move(request), std::move(token), std::move(completion));
    return task;
}

void HttpClient::Queue(HttpRequest request, CancellationToken token,
                       std::shared_ptr<detail::HttpCompletion> completion) {
    // A stop_callback can be neither copied nor moved, so the pending exchange lives on the heap
    // and the queued function shares ownership of it until it has run.
    auto pending = std::make_shared<PendingExchange>(std::move(request), std::move(token),
                                                     std::move(completion));
    ThreadUtility::QueueOnThreadPool(
        [pending](std::stop_token stop) { RunExchange(*pending, stop); });
}

// Leaves the method alone; Run treats an empty one as GET.
Task<HttpResponse> HttpClient::GetAsync(std::string url, CancellationToken token) {
    HttpRequest request;
    request.url = std::move(url);
    request.followRedirects = followRedirects_;
    return SendAsync(std::move(request), std::move(token));
}

Task<HttpResponse> HttpClient::PostAsync(std::string url, std::string body, std::string contentType,
                                         CancellationToken token) {
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.body = std::move(body);
    // With an empty contentType no header is added here, and libcurl then labels a POST body as
    // application/x-www-form-urlencoded.
    if (!contentType.empty()) request.headers.emplace_back("Content-Type", std::move(contentType));
    request.followRedirects = followRedirects_;
    return SendAsync(std::move(request), std::move(token));
}

// 404 gives "NotFound"; 299, which is not in the table, gives "299".
std::string HttpStatusName(long status) {
    const auto it = std::ranges::find(StatusNames, status, &StatusName::status);
    if (it != StatusNames.end()) return it->name;
    return std::to_string(status);
}

// Replaces only the path, so a query or fragment in serviceUrl is kept. A missing leading slash is
// added: "v1/items" becomes "/v1/items", and an empty path becomes "/".
std::string ReplaceUrlPath(std::string_view serviceUrl, std::string_view path) {
    EnsureCurl();
    std::string wanted(path);
    if (!wanted.starts_with('/')) wanted.insert(wanted.begin(), '/');
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    const std::string whole(serviceUrl);
    // Without flags libcurl does not guess a scheme, so a bare host name is rejected. A handle
    // that could not be allocated ends in the same exception.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, whole.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PATH, wanted.c_str(), 0) != CURLUE_OK)
        throw std::invalid_argument("Not an absolute address: " + whole);
    char* out = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &out, 0) != CURLUE_OK || !out)
        throw std::invalid_argument("Not an absolute address: " + whole);
    std::string result(out);
    // The text was allocated by libcurl and must be released with curl_free, after it has been
    // copied.
    curl_free(out);
    return result;
}

}  // namespace tessary
