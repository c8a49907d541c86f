#pragma once
// A local impression-data endpoint on 127.0.0.1 (cpp-httplib) that answers each POST to
// "/send-data/ironsource/v1" or "/send-data/v1" as a plan says: accepted, a 500, a stall past the
// client's time-out, a cut response, a non-JSON 200, or a 200 whose status is not "ok". It keeps
// every record it received with the answer given, and stops on destruction, after its lifetime
// or after MaxRequests requests.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
}

namespace testing_support {

enum class EndpointAnswer { Accepted, Status500, Stall, Cut, NotJson, Rejected };

struct EndpointReceipt {
    std::string path;
    std::string contentType;
    nlohmann::json record;  // null when the body was not JSON
    EndpointAnswer answer = EndpointAnswer::Accepted;
};

class ImpressionEndpointServer {
  public:
    static constexpr std::size_t MaxRequests = 50000;
    // The answer to the request with this index (0 for the first).
    using Plan = std::function<EndpointAnswer(std::size_t request)>;

    explicit ImpressionEndpointServer(
        Plan plan, std::chrono::milliseconds stall = std::chrono::milliseconds(1500),
        std::chrono::milliseconds lifetime = std::chrono::minutes(4));
    ~ImpressionEndpointServer();
    ImpressionEndpointServer(const ImpressionEndpointServer&) = delete;
    ImpressionEndpointServer& operator=(const ImpressionEndpointServer&) = delete;

    // "http://127.0.0.1:PORT/".
    [[nodiscard]] std::string Url() const;
    [[nodiscard]] std::vector<EndpointReceipt> Receipts() const;
    // Ends stalls and stops listening. Idempotent.
    void Stop();

    // A plan that answers at random (seeded) with the given shares of faults, else accepts.
    struct FaultShares {
        double status500 = 0, stall = 0, cut = 0, notJson = 0, rejected = 0;
    };
    [[nodiscard]] static Plan RandomPlan(std::uint64_t seed, FaultShares shares);

  private:
    bool WaitStall();

    Plan plan_;
    std::chrono::milliseconds stall_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::size_t requests_ = 0;
    std::vector<EndpointReceipt> receipts_;
    std::thread listener_;
    std::thread watchdog_;
};

// What reached the endpoint, per record id (the integer member `idKey` of each record).
struct DeliveryFigures {
    std::size_t generated = 0;
    std::size_t delivered = 0;      // accepted at least once
    std::size_t droppedByRule = 0;  // answered 200 without "ok" (not JSON, or another status)
    std::size_t duplicates = 0;     // 200 answers beyond the first for one record
    std::size_t lost = 0;           // generated, never answered 200
    std::size_t outOfOrder = 0;     // first arrivals of a lower id after a higher one
    std::size_t attempts = 0;       // every request received
    std::map<EndpointAnswer, std::size_t> answers;

    [[nodiscard]] std::string Text() const;
};

[[nodiscard]] DeliveryFigures CountDeliveries(const std::vector<EndpointReceipt>& receipts,
                                              const std::set<std::int64_t>& generated,
                                              const char* idKey = "seq");

}  // namespace testing_support
