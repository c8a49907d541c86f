/*
 * Sends one JSON body by HTTP POST and folds the outcome into an ImpressionAnswer, so a caller
 * reads a transport failure from the result instead of catching it.
 */
#include "sdk/revenue/ImpressionTransport.h"

#include <utility>

#include "framework/web/HttpClient.h"

namespace ravelin {

namespace {

class HttpImpressionTransport final : public IImpressionTransport {
  public:
    HttpImpressionTransport(std::string endpoint, int timeoutMs)
        : endpoint_(std::move(endpoint)), timeoutMs_(timeoutMs) {}

    // The parameters are taken by value because a coroutine keeps its own copies across the
    // suspension; references could dangle once the caller's statement ends.
    tessary::Task<ImpressionAnswer> Post(std::string path, std::string body,
                                         tessary::CancellationToken token) override {
        tessary::HttpRequest request;
        request.method = "POST";
        request.url = tessary::ReplaceUrlPath(endpoint_, path);
        request.body = std::move(body);
        request.headers = {{"Content-Type", "application/json"}};
        request.timeoutMs = timeoutMs_;
        ImpressionAnswer answer;
        // Just HttpRequestError becomes an answer, with received left false and status 0; an
        // exception of another type leaves through the task.
        try {
            tessary::HttpResponse response = co_await client_.SendAsync(std::move(request), token);
            answer.received = true;
            answer.status = response.status;
            answer.body = std::move(response.body);
        } catch (const tessary::HttpRequestError& error) {
            answer.error = error.what();
        }
        co_return answer;
    }

  private:
    std::string endpoint_;
    int timeoutMs_;
    tessary::HttpClient client_;
};

}  // namespace

std::shared_ptr<IImpressionTransport> MakeHttpImpressionTransport(std::string endpoint,
                                                                  int timeoutMs) {
    return std::make_shared<HttpImpressionTransport>(std::move(endpoint), timeoutMs);
}

}  // namespace ravelin
