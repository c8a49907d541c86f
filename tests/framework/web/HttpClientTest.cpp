// The HTTP client against the local fault server: what goes out and comes back, statuses kept,
// the redirect rules, transport failures as HttpRequestError, the thread a task resumes on and
// cancellation.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "framework/threading/Task.h"
#include "framework/threading/ThreadUtility.h"
#include "framework/web/DownloadWebClient.h"
#include "framework/web/HttpClient.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TaskPump.h"
#include "tests/support/servers/FaultServer.h"

namespace http_client_tests {

using tessary::CancellationSource;
using tessary::DownloadWebClient;
using tessary::HttpClient;
using tessary::HttpRequest;
using tessary::HttpRequestError;
using tessary::HttpResponse;
using tessary::Task;
using tessary::ThreadUtility;
using test_servers::FaultServer;
using test_servers::FaultServerOptions;

// Each server starts on first use and is kept until the process ends. They are separate because
// TLS and resetting are chosen at construction.
struct HttpServers {
    static FaultServer& Plain() {
        static FaultServer server;
        return server;
    }
    static FaultServer& Tls() {
        static FaultServer server(FaultServerOptions{.tls = true});
        return server;
    }
    static FaultServer& Resets() {
        static FaultServer server(FaultServerOptions{.resetConnections = true});
        return server;
    }
};

class HttpClientTest : public testing_support::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // Must name the test's thread before any task starts, because the tests check that
        // awaiting code resumes on this thread.
        ThreadUtility::SetMainThreadId();
        ThreadUtility::InvokeAwaitingCallbacks();
        // A static default and not a setting of client_, so it reaches every client made in the
        // tests, including local ones. Asking for the path also starts the TLS server.
        DownloadWebClient::SetDefaultCaBundle(HttpServers::Tls().CaFile().string());
    }
    void TearDown() override {
        // Undoes the process-wide setting, so a later test that expects a refused certificate does
        // not depend on the order of the tests.
        DownloadWebClient::SetDefaultCaBundle({});
        EngineFixture::TearDown();
    }

    // Hands back the task's result or throws what the task failed with; RequestError relies on the
    // latter.
    template <class T>
    static T Await(const Task<T>& task) {
        return testing_support::AwaitTask(task);
    }
    // The request error of a task that must fail without a response.
    static std::optional<HttpRequestError> RequestError(Task<HttpResponse> task) {
        // Catches only HttpRequestError, so an exception of another type leaves the helper and
        // fails the test. An unexpected response is reported here and gives nullopt, which callers
        // must check before using the value.
        try {
            const HttpResponse response = Await(std::move(task));
            ADD_FAILURE() << "expected a request error, got status " << response.status;
        } catch (const HttpRequestError& error) {
            return error;
        }
        return std::nullopt;
    }

    HttpClient client_;
};

FaultServer& Plain() {
    return HttpServers::Plain();
}

TEST_F(HttpClientTest, PostSendsMethodHeadersAndBodyAndReadsTheAnswerBack) {
    // The echo answer has the method on its first line, then one header per line, a blank line and
    // the body. The checks below take it apart in that order.
    HttpRequest request;
    request.method = "POST";
    request.url = Plain().Url("/echo?status=201");
    request.body = R"({"idfv":null,"ad_units":["banner"]})";
    request.headers = {{"Content-Type", "application/json; charset=utf-8"}, {"X-Probe", "one two"}};
    const HttpResponse response = Await(client_.SendAsync(request));
    EXPECT_EQ(response.status, 201);
    // Success means the 2xx range and not just 200.
    EXPECT_TRUE(response.IsSuccess());
    EXPECT_TRUE(response.body.starts_with("POST\n")) << response.body;
    EXPECT_NE(response.body.find("Content-Type: application/json; charset=utf-8\n"),
              std::string::npos);
    EXPECT_NE(response.body.find("X-Probe: one two\n"), std::string::npos);
    // The JSON text above is 35 bytes long; a changed body needs a changed number here.
    EXPECT_NE(response.body.find("Content-Length: 35\n"), std::string::npos);
    // The body arrives as is, with nothing added.
    EXPECT_TRUE(response.body.ends_with("\n\n" + request.body)) << response.body;
    // Header names are kept in lower case and found in any case.
    EXPECT_EQ(response.headers.count("x-echo-method"), 1u);
    EXPECT_EQ(response.Header("X-ECHO-METHOD"), "POST");
    EXPECT_EQ(response.Header("content-type"), "text/plain");
    // An absent header is nullopt, which keeps it distinct from a header that is present with an
    // empty value.
    EXPECT_EQ(response.Header("X-Absent"), std::nullopt);
}

TEST_F(HttpClientTest, GetAndPostHelpersAndOtherMethods) {
    const HttpResponse get = Await(client_.GetAsync(Plain().Url("/echo")));
    EXPECT_EQ(get.status, 200);
    EXPECT_TRUE(get.body.starts_with("GET\n"));
    // The answer ends right after the blank line, so the GET carried no body.
    EXPECT_TRUE(get.body.ends_with("\n\n"));

    const HttpResponse post =
        Await(client_.PostAsync(Plain().Url("/echo"), "a=1", "application/x-www-form-urlencoded"));
    EXPECT_TRUE(post.body.starts_with("POST\n"));
    EXPECT_NE(post.body.find("Content-Type: application/x-www-form-urlencoded\n"),
              std::string::npos);
    EXPECT_TRUE(post.body.ends_with("\n\na=1"));

    // An empty POST still says it has no body.
    const HttpResponse empty = Await(client_.PostAsync(Plain().Url("/echo"), "", "text/plain"));
    EXPECT_NE(empty.body.find("Content-Length: 0\n"), std::string::npos);

    // A large body with every byte value arrives whole.
    std::string binary = FaultServer::PatternBytes(1 << 20);
    const HttpResponse large =
        Await(client_.PostAsync(Plain().Url("/echo"), binary, "application/octet-stream"));
    EXPECT_NE(large.body.find("Content-Length: 1048576\n"), std::string::npos);
    EXPECT_TRUE(large.body.ends_with("\n\n" + binary));

    // These methods have no helper of their own; SendAsync must pass the name on unchanged and
    // send the body for DELETE too.
    for (const char* method : {"PUT", "DELETE"}) {
        HttpRequest request;
        request.method = method;
        request.url = Plain().Url("/echo");
        request.body = "payload";
        const HttpResponse response = Await(client_.SendAsync(request));
        EXPECT_TRUE(response.body.starts_with(std::string(method) + "\n")) << method;
        EXPECT_TRUE(response.body.ends_with("\n\npayload")) << method;
    }
}

TEST_F(HttpClientTest, ErrorStatusesAreResponsesWithTheirBody) {
    // An HTTP error completes the task normally; only a failure to get a response throws. 299 is
    // in the list as the one success, so IsSuccess is tested on both sides.
    for (const long status : {400L, 404L, 500L, 503L, 299L, 418L}) {
        const HttpResponse response =
            Await(client_.GetAsync(Plain().Url("/status/" + std::to_string(status))));
        EXPECT_EQ(response.status, status);
        EXPECT_EQ(response.IsSuccess(), status == 299);
        EXPECT_EQ(response.body, "status " + std::to_string(status));
    }
}

TEST_F(HttpClientTest, RedirectsOffAnswerWithTheRedirectAndItsLocation) {
    // The constructor's flag decides for GetAsync and PostAsync, which take no HttpRequest.
    HttpClient noRedirects(false);
    const HttpResponse response = Await(noRedirects.GetAsync(Plain().Url("/redirect/1")));
    EXPECT_EQ(response.status, 302);
    EXPECT_EQ(response.Header("Location"), "/redirect/0");
    // A refused target is no failure when redirects are not followed.
    const HttpResponse https =
        Await(noRedirects.GetAsync(HttpServers::Tls().Url("/to?url=http://127.0.0.1:1/file/10")));
    // Following this https to http redirect would be refused. Here the answer is returned as it
    // came, and the target is never contacted.
    EXPECT_EQ(https.status, 302);
    EXPECT_EQ(https.Header("location"), "http://127.0.0.1:1/file/10");
    // The request's own flag wins for SendAsync.
    HttpRequest request;
    request.url = Plain().Url("/redirect/1");
    // client_ follows redirects by default, so the 302 can only come from this flag.
    request.followRedirects = false;
    EXPECT_EQ(Await(client_.SendAsync(request)).status, 302);
}

TEST_F(HttpClientTest, RedirectsOnAreFollowedToTheEnd) {
    // Each hop counts down by one, as /redirect/1 pointing to /redirect/0 shows, so this is nine
    // redirects before the final 1,024 bytes.
    const HttpResponse chain = Await(client_.GetAsync(Plain().Url("/redirect/9")));
    EXPECT_EQ(chain.status, 200);
    EXPECT_EQ(chain.body, FaultServer::PatternBytes(1024));
    // The hops carried a Location header, so finding one here would mean that headers of several
    // responses were mixed.
    EXPECT_EQ(chain.Header("location"), std::nullopt) << "headers are the final response's";
    // http to https is allowed.
    const HttpResponse upgrade =
        Await(client_.GetAsync(Plain().Url("/to?url=" + HttpServers::Tls().Url("/file/10"))));
    EXPECT_EQ(upgrade.status, 200);
    EXPECT_EQ(upgrade.body, FaultServer::PatternBytes(10));
}

TEST_F(HttpClientTest, RedirectAfterPostContinuesAsGetUnlessItKeepsTheMethod) {
    struct Case {
        int status;
        const char* method;
        const char* body;
    };
    // 302 and 303 turn the POST into a GET and drop its body, so the echo ends at the blank line.
    // 307 and 308 must repeat both the method and the body.
    for (const Case c : {Case{302, "GET\n", "\n\n"}, Case{303, "GET\n", "\n\n"},
                         Case{307, "POST\n", "\n\nbody"}, Case{308, "POST\n", "\n\nbody"}}) {
        const HttpResponse response = Await(client_.PostAsync(
            Plain().Url("/to?url=/echo&status=" + std::to_string(c.status)), "body", "text/plain"));
        EXPECT_EQ(response.status, 200) << c.status;
        EXPECT_TRUE(response.body.starts_with(c.method)) << c.status << ": " << response.body;
        EXPECT_TRUE(response.body.ends_with(c.body)) << c.status << ": " << response.body;
    }
}

struct FailureCase {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing. The address is
    // computed when the case runs, since the table is built before main.
    std::string (*url)();
    // A part of what().
    const char* text;
    // Only the Stalled case lowers it: its 300 ms also appear in the expected message, so the two
    // values change together.
    int timeoutMs = 5000;
};

void PrintTo(const FailureCase& failure, std::ostream* out) {
    *out << failure.name;
}

// The refused redirects are checked by the target they name, the stall by its limit. Refused uses
// port 1 on the local machine, where no server is expected to listen.
const FailureCase FailureCases[] = {
    {"HttpsToHttpRedirect",
     [] { return HttpServers::Tls().Url("/to?url=" + Plain().Url("/file/10")); },
     "Redirect to a refused address: http://127.0.0.1"},
    {"RedirectToAnotherScheme", [] { return Plain().Url("/to?url=file:///etc/passwd"); },
     "Redirect to a refused address: file:///etc/passwd"},
    {"RedirectLoop", [] { return Plain().Url("/loop"); }, "Too many redirects."},
    {"ConnectionReset", [] { return HttpServers::Resets().Url("/short/100000"); }, ""},
    {"Stalled", [] { return Plain().Url("/stall/100000?after=100"); },
     "No data was received for 300 ms.", 300},
    {"Refused", [] { return std::string("http://127.0.0.1:1/"); }, "127.0.0.1"},
    {"BadUrl", [] { return std::string("not a url"); }, ""},
    {"UnsupportedScheme", [] { return std::string("ftp://127.0.0.1/x"); }, ""},
};

// Built on HttpClientTest for its CA bundle: in HttpsToHttpRedirect the handshake has to succeed,
// so that the failure comes from the redirect rule and not from the certificate.
class HttpClientFailureTest : public HttpClientTest,
                              public testing::WithParamInterface<FailureCase> {};

TEST_P(HttpClientFailureTest, TransportFailuresThrowTheRequestErrorNamingTheUrl) {
    HttpRequest request;
    request.url = GetParam().url();
    request.timeoutMs = GetParam().timeoutMs;
    const auto error = RequestError(client_.SendAsync(request));
    // Stops the test before the error is dereferenced below.
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(std::string(error->what()).find(GetParam().text), std::string::npos) << error->what();
    EXPECT_FALSE(std::string(error->what()).empty());
    // The source is the address that was asked for, even when the failure concerns a redirect
    // target.
    EXPECT_TRUE(error->Source().starts_with(request.url)) << error->Source();
}

INSTANTIATE_TEST_SUITE_P(Failures, HttpClientFailureTest, testing::ValuesIn(FailureCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(HttpClientTest, TlsPeerIsVerifiedAgainstTheConfiguredTrust) {
    // Shows first that the server and the address work, so the refusal further down can only come
    // from the changed trust.
    EXPECT_EQ(Await(client_.GetAsync(HttpServers::Tls().Url("/file/10"))).status, 200);
    // Without the test CA the server's certificate is refused.
    DownloadWebClient::SetDefaultCaBundle({});
    // Same client and same address as the exchange that just succeeded: the new setting must take
    // effect at once, and a connection kept from before must not get round it.
    const auto untrusted = RequestError(client_.GetAsync(HttpServers::Tls().Url("/file/10")));
    ASSERT_TRUE(untrusted.has_value());
    EXPECT_EQ(untrusted->Source(), HttpServers::Tls().Url("/file/10"));
}

// The URL is taken by value because a coroutine keeps copies of its parameters: a reference to the
// caller's temporary would dangle after the first suspension. The client is a reference and must
// outlive the task.
Task<bool> ResumesOnTheMainThread(HttpClient& client, std::string url) {
    const HttpResponse first = co_await client.GetAsync(url);
    // Noted directly after the first await, because the second one could move the coroutine to
    // another thread.
    const bool firstOnMain = ThreadUtility::IsMainThread();
    const HttpResponse second = co_await client.GetAsync(url);
    co_return firstOnMain&& ThreadUtility::IsMainThread() && first.status == 200 &&
        second.status == 200;
}

Task<bool> ErrorReachesTheMainThread(HttpClient& client) {
    try {
        (void)co_await client.GetAsync("http://127.0.0.1:1/");
    } catch (const HttpRequestError&) {
        // Tests the thread inside the handler: an exception must arrive on the main thread just as
        // a result does.
        co_return ThreadUtility::IsMainThread();
    }
    co_return false;
}

TEST_F(HttpClientTest, TaskStartedOnTheMainThreadResumesThereAfterEachExchange) {
    const Task<bool> task = ResumesOnTheMainThread(client_, Plain().Url("/file/2048"));
    // No pump has run yet, so the coroutine cannot have resumed from its first await.
    EXPECT_FALSE(task.IsCompleted()) << "the exchange runs on the pool, not in the call";
    EXPECT_TRUE(Await(task));
    EXPECT_TRUE(Await(ErrorReachesTheMainThread(client_)));
}

// A reader runs on the transfer thread on every response (an error status too) and its result
// reaches the awaiter on the main thread; what it throws faults the task; without a response it
// never runs and the request error stays.
TEST_F(HttpClientTest, ReaderRunsOnTheTransferThreadAndItsResultOrErrorIsTheTasks) {
    // The reader's own result type; SendAsync<Read> hands it to the awaiter in place of the
    // response.
    struct Read {
        long status;
        std::size_t bytes;
        bool onMain;
    };
    const auto reader = [](HttpResponse& response) {
        // Status 418 serves only as the signal to throw, so that one reader covers both outcomes.
        if (response.status == 418) throw std::runtime_error("unreadable");
        return Read{response.status, response.body.size(), ThreadUtility::IsMainThread()};
    };
    // Zero bytes means that the size is not checked: the echoed answer contains the request's
    // headers, so its length is not fixed.
    const struct {
        const char* path;
        long status;
        std::size_t bytes;
    } answers[] = {{"/file/2048", 200, 2048}, {"/echo?status=503", 503, 0}};
    for (const auto& answer : answers) {
        const Read read =
            Await(client_.SendAsync<Read>(HttpRequest{.url = Plain().Url(answer.path)}, reader));
        EXPECT_EQ(read.status, answer.status) << answer.path;
        if (answer.bytes > 0) {
            EXPECT_EQ(read.bytes, answer.bytes);
        }
        EXPECT_FALSE(read.onMain) << answer.path;
    }
    EXPECT_THROW(
        Await(client_.SendAsync<Read>(HttpRequest{.url = Plain().Url("/echo?status=418")}, reader)),
        std::runtime_error);
    // Captured by reference, which works because Await returns only after the exchange has ended.
    // It is read after that point.
    bool called = false;
    EXPECT_THROW(Await(client_.SendAsync<Read>(HttpRequest{.url = "http://127.0.0.1:1/"},
                                               [&called](HttpResponse&) {
                                                   called = true;
                                                   return Read{};
                                               })),
                 HttpRequestError);
    EXPECT_FALSE(called);
}

TEST_F(HttpClientTest, CancellationEndsARunningExchangeAtOnce) {
    CancellationSource source;
    // The server is shared, so the wait below looks for a rise above this count and not for a
    // fixed number.
    const std::size_t before = Plain().Requests();
    const Task<HttpResponse> task =
        client_.GetAsync(Plain().Url("/stall/100000?after=100"), source.get_token());
    // Cancelled once the server is serving it: the stall would last until the server stops.
    const auto until = std::chrono::steady_clock::now() + testing_support::TaskDeadline;
    while (Plain().Requests() == before && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    // Guards against the loop having ended by its deadline; the cancel would then test an exchange
    // that never reached the server.
    ASSERT_GT(Plain().Requests(), before);
    source.request_stop();
    ASSERT_TRUE(testing_support::PumpUntilDone(task));
    // Cancelled is a state of its own: reading the result throws TaskCancelled and not
    // HttpRequestError.
    EXPECT_TRUE(task.IsCancelled());
    EXPECT_THROW((void)task.Result(), tessary::TaskCancelled);
    // The client goes on working after a cancellation.
    EXPECT_EQ(Await(client_.GetAsync(Plain().Url("/file/10"))).status, 200);
}

TEST_F(HttpClientTest, CancelledTokenSendsNothing) {
    CancellationSource source;
    // Requested before the call, so the task must already be cancelled when GetAsync returns,
    // without any pumping.
    source.request_stop();
    const std::size_t before = Plain().Requests();
    const Task<HttpResponse> task = client_.GetAsync(Plain().Url("/file/10"), source.get_token());
    EXPECT_TRUE(task.IsCancelled());
    // A later exchange is the only one the server sees.
    EXPECT_EQ(Await(client_.GetAsync(Plain().Url("/file/10"))).status, 200);
    // Exactly one more request: the completed second exchange accounts for it, so the cancelled
    // one was never sent.
    EXPECT_EQ(Plain().Requests(), before + 1);
}

TEST(HttpStatusNameTest, StandardStatusesByNameOthersByNumber) {
    // Numbers without a standard name, such as 299, 799 and the 0 of a missing response, come back
    // as decimal text.
    const std::pair<long, const char*> cases[] = {
        {200, "OK"},
        {204, "NoContent"},
        {302, "Found"},
        {400, "BadRequest"},
        {404, "NotFound"},
        {429, "TooManyRequests"},
        {500, "InternalServerError"},
        {503, "ServiceUnavailable"},
        {0, "0"},
        {299, "299"},
        {799, "799"},
    };
    for (const auto& [status, name] : cases) EXPECT_EQ(tessary::HttpStatusName(status), name);
}

TEST(ReplaceUrlPathTest, PathIsReplacedAndTheRestKept) {
    // Only the path changes: scheme, host, port and query stay. The old path is replaced whole and
    // not extended, so /old/path?key=v becomes /api/queue?key=v.
    const std::pair<const char*, const char*> cases[] = {
        {"https://zelka.example.com", "https://zelka.example.com/api/queue"},
        {"https://zelka.example.com/", "https://zelka.example.com/api/queue"},
        {"https://zelka.example.com/old/path?key=v", "https://zelka.example.com/api/queue?key=v"},
        {"http://127.0.0.1:8443/x", "http://127.0.0.1:8443/api/queue"},
    };
    for (const auto& [service, expected] : cases)
        EXPECT_EQ(tessary::ReplaceUrlPath(service, "api/queue"), expected) << service;
    // A leading slash in the new path is not doubled, so both spellings give the same form of
    // address.
    EXPECT_EQ(tessary::ReplaceUrlPath("https://h.example/a", "/api/event"),
              "https://h.example/api/event");
    // Text without a scheme and host has no path to replace and is rejected with an exception, not
    // returned unchanged.
    EXPECT_THROW((void)tessary::ReplaceUrlPath("no address", "api/queue"), std::invalid_argument);
}

}  // namespace http_client_tests
