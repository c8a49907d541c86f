/*
 * Runs an HTTP server that misbehaves to a plan, and turns what it received into delivery figures.
 * The handler runs on the library's worker threads. Under one mutex it asks the plan for an answer
 * and notes a receipt, then carries the answer out with the mutex released. A listener thread
 * serves requests, and a watchdog thread shuts the server down when Stop is called or the lifetime
 * ends. Tests stop the server first, then pass its receipts and the ids they generated to
 * CountDeliveries.
 */
#include "tests/sdk/ImpressionEndpointServer.h"

#include <httplib.h>

#include <random>
#include <stdexcept>
#include <utility>

namespace testing_support {

ImpressionEndpointServer::ImpressionEndpointServer(Plan plan, std::chrono::milliseconds stall,
                                                   std::chrono::milliseconds lifetime)
    : plan_(std::move(plan)), stall_(stall), server_(std::make_unique<httplib::Server>()) {
    // In seconds: an idle kept-alive connection is closed after this, so it does not hold a worker
    // for long.
    server_->set_keep_alive_timeout(1);
    const auto handle = [this](const httplib::Request& request, httplib::Response& response) {
        EndpointReceipt receipt;
        receipt.path = request.path;
        receipt.contentType = request.get_header_value("Content-Type");
        // The last argument turns exceptions off, so a body that is not JSON comes back as a
        // discarded value, stored as null below.
        receipt.record = nlohmann::json::parse(request.body, nullptr, false);
        if (receipt.record.is_discarded()) receipt.record = nullptr;
        {
            // The plan call, the index and the receipt share one lock, so receipts stand in the
            // order the answers were drawn, and a plan with state of its own, as RandomPlan has,
            // is not run by two workers at once.
            std::lock_guard lock(mutex_);
            // Requests turned away here leave no receipt, so they do not show up in the attempts
            // of CountDeliveries.
            if (stopping_ || requests_ >= MaxRequests) {
                response.status = 503;
                return;
            }
            receipt.answer = plan_ ? plan_(requests_) : EndpointAnswer::Accepted;
            ++requests_;
            receipts_.push_back(receipt);
        }
        // This must stay outside the lock above: WaitStall takes the same mutex, which is not
        // recursive.
        switch (receipt.answer) {
            case EndpointAnswer::Accepted:
                response.set_content(R"({"status":"ok"})", "application/json");
                return;
            case EndpointAnswer::Status500:
                response.status = 500;
                response.set_content(R"({"status":"error","message":"busy"})", "application/json");
                return;
            case EndpointAnswer::Stall:
                WaitStall();
                response.set_content(R"({"status":"ok"})", "application/json");
                return;
            case EndpointAnswer::Cut:
                // Announces a body, sends part of it and closes the connection.
                response.set_content_provider(
                    64, "application/json",
                    [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                        // Sends 10 of the 64 announced bytes; returning false then aborts the
                        // response, and the client is left 54 bytes short.
                        if (offset == 0) sink.write(R"({"status":)", 10);
                        return false;
                    });
                return;
            case EndpointAnswer::NotJson:
                response.set_content("<html>maintenance</html>", "text/html");
                return;
            case EndpointAnswer::Rejected:
                response.set_content(R"({"status":"error","message":"rejected"})",
                                     "application/json");
                return;
        }
    };
    server_->Post("/send-data/ironsource/v1", handle);
    server_->Post("/send-data/v1", handle);
    port_ = server_->bind_to_any_port("127.0.0.1");
    // Thrown before either thread starts, so no joinable thread is left to be destroyed.
    if (port_ <= 0) throw std::runtime_error("impression endpoint: cannot bind to 127.0.0.1");
    listener_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::yield();
    // Started once the listener is running, because stopping a server that does not run yet would
    // have no effect and the listener would then go on.
    watchdog_ = std::thread([this, lifetime] {
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, lifetime, [this] { return stopping_; });
        // Also set when the lifetime ran out, so that stalls end and late requests get a 503 just
        // as after Stop.
        stopping_ = true;
        // Released before the notify and the stop, since stalled handlers need the mutex to wake
        // and finish.
        lock.unlock();
        wake_.notify_all();
        server_->stop();
    });
}

ImpressionEndpointServer::~ImpressionEndpointServer() {
    Stop();
}

void ImpressionEndpointServer::Stop() {
    {
        std::lock_guard lock(mutex_);
        // Changed under the mutex, so a waiter that has just tested the flag cannot miss the
        // notify that follows.
        stopping_ = true;
    }
    wake_.notify_all();
    // The watchdog makes the actual call that stops the server, so it is joined first; the
    // listener returns only after that. The joinable checks let a second call pass through.
    if (watchdog_.joinable()) watchdog_.join();
    if (listener_.joinable()) listener_.join();
}

// Waits out the stall and returns true, or returns false as soon as the server is stopping.
bool ImpressionEndpointServer::WaitStall() {
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, stall_, [this] { return stopping_; });
}

std::string ImpressionEndpointServer::Url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

std::vector<EndpointReceipt> ImpressionEndpointServer::Receipts() const {
    // Handlers may still be appending, so the caller gets a copy made under the lock.
    std::lock_guard lock(mutex_);
    return receipts_;
}

ImpressionEndpointServer::Plan ImpressionEndpointServer::RandomPlan(std::uint64_t seed,
                                                                    FaultShares shares) {
    // Shared, because std::function copies its target and the copies must go on drawing from one
    // sequence. The request index is ignored: the n-th call gets the n-th draw.
    auto engine = std::make_shared<std::mt19937_64>(seed);
    return [engine, shares](std::size_t) {
        const double draw = std::uniform_real_distribution<double>(0.0, 1.0)(*engine);
        // The shares are stacked into ranges of one draw. With 0.15, 0.04, 0.1, 0.04 and 0.04 the
        // edges are 0.15, 0.19, 0.29, 0.33 and 0.37, so a draw of 0.2 is a cut and one of 0.5 is
        // accepted.
        double edge = shares.status500;
        if (draw < edge) return EndpointAnswer::Status500;
        if (draw < (edge += shares.stall)) return EndpointAnswer::Stall;
        if (draw < (edge += shares.cut)) return EndpointAnswer::Cut;
        if (draw < (edge += shares.notJson)) return EndpointAnswer::NotJson;
        if (draw < (edge += shares.rejected)) return EndpointAnswer::Rejected;
        return EndpointAnswer::Accepted;
    };
}

DeliveryFigures CountDeliveries(const std::vector<EndpointReceipt>& receipts,
                                const std::set<std::int64_t>& generated, const char* idKey) {
    DeliveryFigures figures;
    figures.generated = generated.size();
    figures.attempts = receipts.size();
    std::map<std::int64_t, std::size_t> finals;  // 200 answers per id
    std::set<std::int64_t> accepted, dropped, seen;
    std::int64_t highest = -1;
    for (const EndpointReceipt& receipt : receipts) {
        ++figures.answers[receipt.answer];
        // Such a request still counts as an attempt and under its answer, but belongs to no id.
        if (!receipt.record.is_object() || !receipt.record.contains(idKey)) continue;
        const std::int64_t id = receipt.record[idKey].get<std::int64_t>();
        // Order is judged on first arrivals, so retries do not count: 0, 2, 1, 2 gives one out of
        // order, the 1.
        if (seen.insert(id).second) {
            if (id < highest) ++figures.outOfOrder;
            highest = std::max(highest, id);
        }
        switch (receipt.answer) {
            case EndpointAnswer::Accepted:
                ++finals[id];
                accepted.insert(id);
                break;
            case EndpointAnswer::NotJson:
            case EndpointAnswer::Rejected:
                ++finals[id];
                dropped.insert(id);
                break;
            // A 500, a stall or a cut gives the client no complete answer in time, so the repeat
            // that follows is no duplicate.
            default:
                break;
        }
    }
    // An id is in the map only after a 200, so the count is at least 1 and the subtraction cannot
    // wrap; three 200s make two duplicates.
    for (const auto& [id, count] : finals) figures.duplicates += count - 1;
    for (const std::int64_t id : generated) {
        // Accepted is tested first, so an id both accepted and dropped counts once, as delivered,
        // and the three figures add up to the generated count.
        if (accepted.contains(id))
            ++figures.delivered;
        else if (dropped.contains(id))
            ++figures.droppedByRule;
        else
            ++figures.lost;
    }
    return figures;
}

std::string DeliveryFigures::Text() const {
    const auto count = [this](EndpointAnswer a) {
        // Looked up with find, so an answer that was not given prints as 0 and the map stays
        // unchanged.
        const auto it = answers.find(a);
        return std::to_string(it == answers.end() ? 0 : it->second);
    };
    return "generated " + std::to_string(generated) + ", delivered " + std::to_string(delivered) +
           ", dropped by rule " + std::to_string(droppedByRule) + ", duplicates " +
           std::to_string(duplicates) + ", lost " + std::to_string(lost) + ", out of order " +
           std::to_string(outOfOrder) + "; requests " + std::to_string(attempts) + " (accepted " +
           count(EndpointAnswer::Accepted) + ", 500 " + count(EndpointAnswer::Status500) +
           ", stalled " + count(EndpointAnswer::Stall) + ", cut " + count(EndpointAnswer::Cut) +
           ", not JSON " + count(EndpointAnswer::NotJson) + ", rejected " +
           count(EndpointAnswer::Rejected) + ")";
}

}  // namespace testing_support
