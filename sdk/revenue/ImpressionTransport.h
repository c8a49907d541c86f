#pragma once
// How the impression tracker reaches the impression-data endpoint: one POST of one record's
// JSON, answered with the status and body, or a transport failure (refused, reset, time-out,
// TLS, bad address). Tests replace it; the default goes over the framework's HTTP client.
#include <memory>
#include <string>

#include "framework/threading/Task.h"

namespace ravelin {

struct ImpressionAnswer {
    // False when no response arrived; `error` says why.
    bool received = false;
    long status = 0;
    std::string body;
    std::string error;
};

class IImpressionTransport {
  public:
    IImpressionTransport() = default;
    IImpressionTransport(const IImpressionTransport&) = delete;
    IImpressionTransport& operator=(const IImpressionTransport&) = delete;
    virtual ~IImpressionTransport() = default;

    // Posts `body` ("Content-Type: application/json") to the endpoint with its path replaced by
    // `path`. The task completes on the main thread when started there; it may also end
    // cancelled when `token` is.
    virtual tessary::Task<ImpressionAnswer> Post(std::string path, std::string body,
                                                 tessary::CancellationToken token) = 0;
};

// The transport over HTTP(S) to `endpoint` (scheme, host, port and query kept). `timeoutMs`:
// milliseconds without data before an exchange fails; 0 keeps the HTTP client's default.
[[nodiscard]] std::shared_ptr<IImpressionTransport> MakeHttpImpressionTransport(
    std::string endpoint, int timeoutMs = 0);

}  // namespace ravelin
