/*
 * Simulates a configuration client with delayed answers. Fetch chooses between cache and server
 * when called; the server branch replaces activated_ when its task runs, and ActiveEntries lays
 * those entries over the defaults. mutex_ is released before each callback, so a callback can read
 * ActiveEntries or fetch again.
 */
#include "platform/vendors/RemoteConfigSandbox.h"

#include <set>

namespace platform {

RemoteConfigSandbox::RemoteConfigSandbox(VendorRecord& record, PlatformThread& thread)
    : record_(record), thread_(thread) {}

void RemoteConfigSandbox::SetDefaults(std::map<std::string, std::string> defaults) {
    std::lock_guard lock(mutex_);
    defaults_ = std::move(defaults);
}

void RemoteConfigSandbox::SetServer(RemoteConfigSettings settings) {
    std::lock_guard lock(mutex_);
    server_ = std::move(settings);
    // Drops an explicit entry list, so SetServerEntries takes effect only when called after
    // SetServer.
    serverEntries_.reset();
}

void RemoteConfigSandbox::SetServerEntries(Entries entries) {
    std::lock_guard lock(mutex_);
    serverEntries_ = std::move(entries);
}

void RemoteConfigSandbox::Initialize(std::int64_t minimumFetchIntervalSeconds,
                                     std::function<void()> done) {
    record_.Append(Vendor, "initialize",
                   {{"minimumFetchIntervalSeconds", minimumFetchIntervalSeconds}});
    double latency = 0;
    {
        std::lock_guard lock(mutex_);
        minimumInterval_ = minimumFetchIntervalSeconds;
        latency = server_.initializeLatencySeconds;
    }
    thread_.PostAfter(latency, [this, done = std::move(done)] {
        record_.Append(Vendor, "initializeSucceeded", nlohmann::json::object());
        if (done) done();
    });
}

void RemoteConfigSandbox::Fetch(std::function<void(bool)> done) {
    record_.Append(Vendor, "fetch", nlohmann::json::object());
    std::unique_lock lock(mutex_);
    // Tested before the interval, so even a fetch that the cache could answer gets no answer.
    if (server_.neverAnswers) return;
    const double now = thread_.Now();
    // With a minimum of 60 and the last server fetch at 100, a fetch at 159 is answered from the
    // cache and one at 160 goes to the server. Until a server fetch succeeds, lastServerFetch_ is
    // empty and nothing is throttled.
    const bool throttled =
        lastServerFetch_ && now - *lastServerFetch_ < static_cast<double>(minimumInterval_);
    if (throttled) {
        // Within the minimum interval the client answers from its last fetch.
        const double cacheLatency = server_.initializeLatencySeconds;
        lock.unlock();
        thread_.PostAfter(cacheLatency, [this, done = std::move(done)] {
            record_.Append(Vendor, "fetchSucceeded", {{"source", "cache"}});
            if (done) done(true);
        });
        return;
    }
    const double latency = server_.latencySeconds;
    lock.unlock();
    thread_.PostAfter(latency, [this, done = std::move(done)] {
        std::unique_lock inner(mutex_);
        // Read now rather than at the call, so settings changed during the latency apply. A
        // failure keeps the activated entries and does not start a new interval.
        if (server_.failure) {
            inner.unlock();
            record_.Append(Vendor, "fetchFailed", {{"reason", "server unavailable"}});
            if (done) done(false);
            return;
        }
        if (serverEntries_) {
            activated_ = *serverEntries_;
        } else {
            activated_.assign(server_.values.begin(), server_.values.end());
        }
        hasActivated_ = true;
        // The interval runs from the answer, not the request, so fetches made before the first
        // answer all go to the server.
        lastServerFetch_ = thread_.Now();
        ++serverFetches_;
        const auto count = activated_.size();
        inner.unlock();
        record_.Append(Vendor, "fetchSucceeded", {{"source", "server"}, {"entries", count}});
        if (done) done(true);
    });
}

RemoteConfigSandbox::Entries RemoteConfigSandbox::ActiveEntries() const {
    std::lock_guard lock(mutex_);
    Entries out(defaults_.begin(), defaults_.end());
    if (!hasActivated_) return out;
    std::set<std::string> overridden;
    for (const auto& [key, value] : activated_) {
        bool placed = false;
        // Only the first occurrence of a key with a default replaces it in place; repeats and
        // unknown keys are appended. Defaults a=1, b=2 with fetched b=3, b=4, c=5 give a=1, b=3,
        // b=4, c=5.
        if (defaults_.count(key) && overridden.insert(key).second) {
            for (auto& entry : out)
                if (entry.first == key) {
                    entry.second = value;
                    placed = true;
                    break;
                }
        }
        if (!placed) out.emplace_back(key, value);
    }
    return out;
}

int RemoteConfigSandbox::ServerFetches() const {
    std::lock_guard lock(mutex_);
    return serverFetches_;
}

}  // namespace platform
