#pragma once
// The game's typed facade over the preference store: every value is a text under
// store + "." + key. Class-level operations go to the single instance, whose overridable text
// operations do the work, so a derived store can replace the preference store.
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "game/storage/StoredValue.h"

namespace zoofold {

class Database : public engine::Component {
  public:
    static constexpr const char* ClassName = "Database";

    // The held instance, else the one existing Database component, else a new kept object.
    [[nodiscard]] static Database& Instance();
    // The preference-store key of a value: store + "." + key.
    [[nodiscard]] static std::string FullKey(std::string_view store, std::string_view key);

    // The stored text (or `defaultValue` when absent) converted to T; an empty text gives the
    // empty value of T. A text that does not convert gives the default, with an error log.
    template <StoredType T>
    [[nodiscard]] static T Read(std::string_view store, std::string_view key,
                                std::string_view defaultValue) {
        Database& db = Instance();
        return Convert<T>(store, key, db.DoRead(store, key, defaultValue), defaultValue);
    }

    template <StoredType T>
    static void Write(std::string_view store, std::string_view key, const T& value) {
        Instance().DoWrite(store, key, StoredValue<T>::ToText(value));
    }

    // Reads at once, then calls `callback` (when given) with (true, value) before returning.
    template <StoredType T>
    static void ReadAsync(std::string_view store, std::string_view key,
                          const std::function<void(bool, const T&)>& callback,
                          std::string_view defaultValue) {
        Instance().DoReadAsync(
            store, key,
            [&](bool ok, const std::string& text) {
                const T value = Convert<T>(store, key, text, defaultValue);
                if (callback) callback(ok, value);
            },
            defaultValue);
    }

    // Writes at once, then calls `callback` (when given) with (true, "success") before returning.
    template <StoredType T>
    static void WriteAsync(std::string_view store, std::string_view key, const T& value,
                           const std::function<void(bool, const std::string&)>& callback = {}) {
        Instance().DoWriteAsync(store, key, StoredValue<T>::ToText(value), callback);
    }

    // Designer diagnostic "Test": writes sample values under the store "atest" and logs how each
    // reads back as every type.
    static void Test();

  protected:
    using TextCallback = std::function<void(bool, const std::string&)>;

    // The stored text under store + "." + key, or `defaultValue` when the key is absent.
    virtual std::string DoRead(std::string_view store, std::string_view key,
                               std::string_view defaultValue);
    virtual void DoWrite(std::string_view store, std::string_view key, std::string_view text);
    virtual void DoReadAsync(std::string_view store, std::string_view key,
                             const TextCallback& callback, std::string_view defaultValue);
    virtual void DoWriteAsync(std::string_view store, std::string_view key, std::string_view text,
                              const TextCallback& callback);

  private:
    template <StoredType T>
    static T Convert(std::string_view store, std::string_view key, const std::string& text,
                     std::string_view defaultValue) {
        if (text.empty()) return StoredValue<T>::Empty();
        T value{};
        if (StoredValue<T>::FromText(text, value)) return value;
        ReportUnconvertible(FullKey(store, key), text, StoredValue<T>::TypeName, defaultValue);
        if (!defaultValue.empty() && text != defaultValue &&
            StoredValue<T>::FromText(defaultValue, value))
            return value;
        return StoredValue<T>::Empty();
    }
    static void ReportUnconvertible(const std::string& fullKey, const std::string& text,
                                    const char* typeName, std::string_view defaultValue);
};

}  // namespace zoofold
