#pragma once
// A named stored value with a default: every read goes to the preference store under
// "DATABASED_VARIABLE." + KEY, every write replaces it and tells the OnChanged listeners.
#include <string>
#include <utility>

#include "engine/events/CallbackList.h"
#include "game/storage/Database.h"
#include "game/storage/StoredValue.h"

namespace zoofold {

template <StoredType T>
class DatabasedVariable {
  public:
    // The store name shared by every variable of every type.
    static constexpr const char* STORE = "DATABASED_VARIABLE";

    DatabasedVariable(std::string id, T initialValue)
        : KEY(std::move(id)), defaultValue(std::move(initialValue)) {}
    DatabasedVariable(const DatabasedVariable&) = delete;
    DatabasedVariable& operator=(const DatabasedVariable&) = delete;

    // The stored value, or the default while nothing is stored.
    [[nodiscard]] T Value() const {
        return Database::Read<T>(STORE, KEY, StoredValue<T>::ToText(defaultValue));
    }
    void SetValue(const T& value) {
        Database::Write<T>(STORE, KEY, value);
        OnChanged.Raise(value);
    }
    DatabasedVariable& operator=(const T& value) {
        SetValue(value);
        return *this;
    }
    operator T() const { return Value(); }  // NOLINT(google-explicit-constructor)

    // The preference-store key: "DATABASED_VARIABLE." + KEY.
    [[nodiscard]] std::string FullKey() const { return Database::FullKey(STORE, KEY); }

    const std::string KEY;
    const T defaultValue;
    // Receives the new value after each write.
    engine::CallbackList<const T&> OnChanged;
};

}  // namespace zoofold
