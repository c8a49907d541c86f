#pragma once
// The remote configuration back end: shipped defaults, remote values from the sandbox, fetch
// with a latency and a failure switch, activation, and a minimum fetch interval within which a
// fetch answers from the last fetched values without reaching the server. Answers come on the
// platform thread; every call and answer goes to the vendor record.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/device/PlatformThread.h"
#include "platform/record/VendorRecord.h"
#include "platform/sandbox/Sandbox.h"

namespace platform {

class RemoteConfigSandbox {
  public:
    static constexpr const char* Vendor = "firebase-remote-config";
    using Entries = std::vector<std::pair<std::string, std::string>>;

    RemoteConfigSandbox(VendorRecord& record, PlatformThread& thread);

    // The shipped defaults and the server's side; the device sets them from the sandbox.
    void SetDefaults(std::map<std::string, std::string> defaults);
    void SetServer(RemoteConfigSettings settings);
    // Entries the server answers with in this order, repeats allowed (a damaged answer).
    void SetServerEntries(Entries entries);

    // Answers `done` on the platform thread after the server's initialisation latency.
    void Initialize(std::int64_t minimumFetchIntervalSeconds, std::function<void()> done);
    // Fetches and activates; `done(true)` on success, `done(false)` on failure, nothing when the
    // server never answers.
    void Fetch(std::function<void(bool)> done);
    // The active values: defaults, overlaid by the last activated fetch.
    [[nodiscard]] Entries ActiveEntries() const;
    [[nodiscard]] int ServerFetches() const;

  private:
    VendorRecord& record_;
    PlatformThread& thread_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> defaults_;
    RemoteConfigSettings server_;
    std::optional<Entries> serverEntries_;
    Entries activated_;
    bool hasActivated_ = false;
    std::int64_t minimumInterval_ = 0;
    std::optional<double> lastServerFetch_;
    int serverFetches_ = 0;
};

}  // namespace platform
