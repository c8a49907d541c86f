/*
 * Stores bundle entries in a list and converts them, nested bundles included, to JSON. The member
 * conversion calls the free function for each value, which calls back into the member for a
 * bundle.
 */
#include "platform/android/JavaBundle.h"

namespace platform::android {

void JavaBundle::Put(const std::string& key, JavaValue value) {
    for (auto& [k, v] : entries_)
        if (k == key) {
            v = std::move(value);
            return;
        }
    entries_.emplace_back(key, std::move(value));
}

nlohmann::json JavaBundle::ToJson() const {
    nlohmann::json out = nlohmann::json::object();
    // The qualified name is needed because the member ToJson hides the free function. Assigning by
    // key is enough, since Put keeps keys unique.
    for (const auto& [k, v] : entries_) out[k] = android::ToJson(v);
    return out;
}

nlohmann::json ToJson(const JavaValue& value) {
    return std::visit(
        [&](const auto& v) -> nlohmann::json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return nullptr;
            } else if constexpr (std::is_same_v<T, std::shared_ptr<JavaInstance>>) {
                // The cast also yields null for an empty reference, which then falls through to
                // the type name like other objects.
                if (auto* bundle = dynamic_cast<const JavaBundle*>(v.get()))
                    return bundle->ToJson();
                return value.TypeName();
            } else if constexpr (std::is_same_v<T, std::shared_ptr<JavaProxy>>) {
                return value.TypeName();
            } else {
                return v;
            }
        },
        value.Raw());
}

}  // namespace platform::android
