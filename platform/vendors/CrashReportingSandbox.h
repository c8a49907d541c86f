#pragma once
// The crash reporting back end: custom keys, messages, exceptions, the user id and the
// collection switch (on until switched). Everything it receives goes to the vendor record.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/record/VendorRecord.h"

namespace platform {

class CrashReportingSandbox {
  public:
    static constexpr const char* Vendor = "firebase-crashlytics";

    explicit CrashReportingSandbox(VendorRecord& record) : record_(record) {}

    // `value` is a text, an integer, a float or a bool.
    void SetCustomKey(const std::string& key, nlohmann::json value);
    void LogMessage(const std::string& message);
    void LogException(const std::string& exception);
    void SetUserId(const std::string& id);
    void SetCollectionEnabled(bool enabled);

    [[nodiscard]] bool CollectionEnabled() const;
    [[nodiscard]] std::map<std::string, nlohmann::json> CustomKeys() const;
    [[nodiscard]] std::vector<std::string> Messages() const;
    [[nodiscard]] std::vector<std::string> Exceptions() const;

  private:
    VendorRecord& record_;
    mutable std::mutex mutex_;
    bool collectionEnabled_ = true;
    std::map<std::string, nlohmann::json> keys_;
    std::vector<std::string> messages_;
    std::vector<std::string> exceptions_;
    std::string userId_;
};

}  // namespace platform
