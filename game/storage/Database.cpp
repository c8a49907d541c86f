/*
 * Stores values as text in the engine's preferences, each under a name joined from its store and
 * key. DoRead and DoWrite are the functions here that touch the preferences; the async forms call
 * them directly and invoke the callback before returning, so nothing is deferred to another thread
 * or frame. Test writes sample values through the typed calls and logs what comes back, using the
 * helpers at the top.
 */
#include "game/storage/Database.h"

#include "game/storage/SingleInstance.h"

namespace zoofold {

namespace {

struct DatabaseState {
    engine::Handle<Database> instance;
};

// The record written as "typeValue" by Test().
struct TestRecord {
    int test = 0;
};
void to_json(nlohmann::json& j, const TestRecord& r) {
    j = nlohmann::json{{"test", r.test}};
}
// The at lookup throws when "test" is absent, so an incomplete record is not taken for one holding
// 0.
void from_json(const nlohmann::json& j, TestRecord& r) {
    j.at("test").get_to(r.test);
}

// Gives log text for any type read back. A null text or null JSON value becomes empty text; the
// branches are chosen at compile time because each compiles only for its own kind of type.
template <class T>
std::string Show(const T& value) {
    if constexpr (std::is_same_v<T, NullableText>)
        return value.value_or(std::string());
    else if constexpr (std::is_same_v<T, nlohmann::json>)
        return value.is_null() ? "" : value.dump();
    else
        return StoredValue<T>::ToText(value);
}

// The lambda captures key and asName by reference, so it relies on the callback running before
// ReadAsync returns, as it does in DoReadAsync.
template <class T>
void LogReadBack(std::string_view key, const char* asName) {
    Database::ReadAsync<T>(
        "atest", key, std::function<void(bool, const T&)>([&](bool, const T& value) {
            engine::Engine::Get().Log().Info("ASYNC " + std::string(key) + " as " + asName + " = " +
                                             Show(value));
        }),
        "");
}

// Reads one stored value as four types, so a single write also exercises conversion from text
// written as another type.
void LogReadBackAsScalars(std::string_view key) {
    LogReadBack<NullableText>(key, "string");
    LogReadBack<int>(key, "int");
    LogReadBack<float>(key, "float");
    LogReadBack<double>(key, "double");
}

}  // namespace

Database& Database::Instance() {
    engine::Engine& e = engine::Engine::Get();
    return SingleInstance(e, e.State<DatabaseState>().instance, ClassName);
}

// Store "atest" and key "intValue" give "atest.intValue", 5 + 1 + 8 = 14 characters, which the
// reserve covers in one allocation.
std::string Database::FullKey(std::string_view store, std::string_view key) {
    std::string full;
    full.reserve(store.size() + 1 + key.size());
    full.append(store).append(".").append(key);
    return full;
}

std::string Database::DoRead(std::string_view store, std::string_view key,
                             std::string_view defaultValue) {
    auto entry = GetEngine().Prefs().Get(FullKey(store, key));
    // The default stands in only for a missing entry; an entry that exists is returned as its
    // text, even if that is empty.
    return entry ? entry->ValueText() : std::string(defaultValue);
}

void Database::DoWrite(std::string_view store, std::string_view key, std::string_view text) {
    const std::string fullKey = FullKey(store, key);
    // The function returns nothing, so this log entry is the only sign of a failed write.
    if (!GetEngine().Prefs().SetString(fullKey, text))
        GetEngine().Log().Error("Stored value under \"" + fullKey + "\" could not be written");
}

void Database::DoReadAsync(std::string_view store, std::string_view key,
                           const TextCallback& callback, std::string_view defaultValue) {
    const std::string text = DoRead(store, key, defaultValue);
    // An empty callback is allowed; the read still happens and its result is dropped.
    if (callback) callback(true, text);
}

void Database::DoWriteAsync(std::string_view store, std::string_view key, std::string_view text,
                            const TextCallback& callback) {
    DoWrite(store, key, text);
    if (callback) callback(true, "success");
}

// Only logs: the stored text stays as it is, and supplying the default is left to the caller.
void Database::ReportUnconvertible(const std::string& fullKey, const std::string& text,
                                   const char* typeName, std::string_view defaultValue) {
    engine::Engine::Get().Log().Error(
        "Stored value \"" + text + "\" under \"" + fullKey + "\" does not convert to " + typeName +
        "; reading the default \"" + std::string(defaultValue) + "\"");
}

void Database::Test() {
    WriteAsync<NullableText>("atest", "stringValue", NullableText("100"));
    LogReadBackAsScalars("stringValue");
    WriteAsync<int>("atest", "intValue", 100);
    LogReadBackAsScalars("intValue");
    WriteAsync<float>("atest", "floatValue", 100.0f);
    LogReadBackAsScalars("floatValue");
    WriteAsync<double>("atest", "doubleValue", 100.0);
    LogReadBackAsScalars("doubleValue");

    WriteAsync<std::shared_ptr<TestRecord>>("atest", "typeValue",
                                            std::make_shared<TestRecord>(TestRecord{100}));
    ReadAsync<std::shared_ptr<TestRecord>>(
        "atest", "typeValue",
        std::function<void(bool, const std::shared_ptr<TestRecord>&)>(
            [](bool, const std::shared_ptr<TestRecord>& value) {
                // A null pointer is logged as empty text instead of being dereferenced; the record
                // written above should appear as {test: 100}.
                engine::Engine::Get().Log().Info(
                    "ASYNC typeValue as TestRecord = " +
                    (value ? "{test: " + std::to_string(value->test) + "}" : std::string()));
            }),
        "");

    WriteAsync<nlohmann::json>("atest", "jsonValue", nlohmann::json{{"hello", "world"}});
    LogReadBack<nlohmann::json>("jsonValue", "JSON");

    // Test writes nothing under this key, so these reads exercise the default for each scalar
    // type.
    LogReadBackAsScalars("missing value");
}

}  // namespace zoofold
