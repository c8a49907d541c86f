/*
 * Declares the crash reporting contract for platform services, with one virtual SetCustomKey() per
 * value type and a plain overload that sends C strings to the text version.
 */
#pragma once
// Crash reporting: custom keys, messages, the user id, caught exceptions and the collection
// switch.
#include <cstdint>
#include <exception>
#include <string_view>

#include "framework/services/ICoreServiceBase.h"
#include "framework/services/ServiceDeclaration.h"

namespace tessary {

class IFirebaseCrashlyticsService : public ICoreService {
  public:
    virtual void SetCustomKey(std::string_view key, std::string_view value) = 0;
    virtual void SetCustomKey(std::string_view key, std::int32_t value) = 0;
    // A double converts equally well to int32_t, float and bool, so passing 1.5 is ambiguous and
    // does not compile; pass 1.5f.
    virtual void SetCustomKey(std::string_view key, float value) = 0;
    virtual void SetCustomKey(std::string_view key, bool value) = 0;
    // Texts would otherwise pick the bool overload.
    void SetCustomKey(std::string_view key, const char* value) {
        // `value` must not be null, since string_view reads it up to its terminator.
        SetCustomKey(key, std::string_view(value));
    }
    virtual void LogMessage(std::string_view message) = 0;
    virtual void SetUserId(std::string_view identifier) = 0;
    // Taken by reference to the base class, so what() still gives the derived exception's text.
    virtual void LogException(const std::exception& ex) = 0;
    virtual void SetCrashlyticsCollectionEnabled(bool enabled) = 0;

    [[nodiscard]] static ServiceDeclaration Declaration() {
        return ServiceDeclaration::Interface<IFirebaseCrashlyticsService>(
                   "tessary.IFirebaseCrashlyticsService")
            .ServiceIdentifyingType()
            .ServiceInitializationConfiguration(true);
    }
};

}  // namespace tessary
