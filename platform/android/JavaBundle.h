#pragma once
// "android.os.Bundle": typed entries in insertion order (a repeated key keeps its place and
// takes the new value), filled with putString, putInt, putLong, putFloat, putDouble and
// putBoolean.
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/android/JavaObject.h"

namespace platform::android {

class JavaBundle : public JavaInstance {
  public:
    static constexpr const char* ClassName = "android.os.Bundle";
    explicit JavaBundle(const JavaClassDef& cls) : JavaInstance(cls) { entries_.reserve(8); }

    void Put(const std::string& key, JavaValue value);
    [[nodiscard]] const std::vector<std::pair<std::string, JavaValue>>& Entries() const noexcept {
        return entries_;
    }
    // The entries as a JSON object (null strings as null), for the vendor record.
    [[nodiscard]] nlohmann::json ToJson() const;

  private:
    std::vector<std::pair<std::string, JavaValue>> entries_;
};

// A value as JSON: texts, numbers, booleans, null; objects and proxies by their type name.
[[nodiscard]] nlohmann::json ToJson(const JavaValue& value);

}  // namespace platform::android
