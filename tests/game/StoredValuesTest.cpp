/*
 * Tests how typed values become text, are kept under a store name and key joined by a dot, and are
 * converted back on reading. Database does this work, and DatabasedVariable adds a fixed store
 * name, a default and a change event on top. Values end up in the preference store unless a
 * derived Database such as MemoryDatabase takes its place. Many tests plant text directly in the
 * preference store, so that reading is checked apart from writing.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/storage/PreferenceStore.h"
#include "game/storage/Database.h"
#include "game/storage/DatabasedVariable.h"
#include "tests/game/GameFixture.h"

using game_test::GameFixture;
using zoofold::Database;
using zoofold::DatabasedVariable;
using zoofold::NullableText;

namespace {

class StoredValuesTest : public GameFixture {};

struct Sample {
    int test = 0;
};
void to_json(nlohmann::json& j, const Sample& s) {
    j = nlohmann::json{{"test", s.test}};
}
// at() throws when "test" is absent. The record test relies on this: an object without the field
// must count as a failed conversion, not as a Sample holding 0.
void from_json(const nlohmann::json& j, Sample& s) {
    j.at("test").get_to(s.test);
}

TEST_F(StoredValuesTest, WritesEachTypeInItsTextForm) {
    struct Case {
        const char* key;
        std::function<void()> write;
        const char* stored;
    };
    // The texts are part of the stored format: booleans are capitalised, a whole float has no
    // decimal point, and 0.1f is written as 0.1 rather than as its widened double value
    // 0.10000000149.
    const std::vector<Case> cases = {
        {"boolTrue", [] { Database::Write<bool>("s", "boolTrue", true); }, "True"},
        {"boolFalse", [] { Database::Write<bool>("s", "boolFalse", false); }, "False"},
        {"intNegative", [] { Database::Write<int>("s", "intNegative", -42); }, "-42"},
        {"floatWhole", [] { Database::Write<float>("s", "floatWhole", 100.0f); }, "100"},
        {"floatFraction", [] { Database::Write<float>("s", "floatFraction", 0.1f); }, "0.1"},
        {"double", [] { Database::Write<double>("s", "double", 2.5); }, "2.5"},
        {"text", [] { Database::Write<NullableText>("s", "text", NullableText("Red Panda")); },
         "Red Panda"},
        {"json",
         [] {
             Database::Write<nlohmann::json>("s", "json", nlohmann::json{{"hello", "world"}});
         },
         R"({"hello":"world"})"},
    };
    for (const auto& c : cases) {
        c.write();
        const auto entry = E().Prefs().Get(std::string("s.") + c.key);
        ASSERT_TRUE(entry) << c.key;
        EXPECT_EQ(entry->type, engine::PreferenceType::Text) << c.key;
        EXPECT_EQ(entry->ValueText(), c.stored) << c.key;
    }
}

// Each row's text is read as five types. 2147483648 is one above the largest int, so it reads as a
// double but gives the int default. The defaults 9 and 0.5 are not the converted value of any row,
// so a fallback cannot be mistaken for a successful numeric read.
TEST_F(StoredValuesTest, ReadsStoredTextsAsEveryTypeTheyConvertTo) {
    struct Case {
        const char* stored;
        std::optional<bool> asBool;
        std::optional<int> asInt;
        std::optional<double> asDouble;  // float checked against the same value
    };
    // nullopt: the text does not convert, so the read gives the default (with an error log).
    const std::vector<Case> cases = {
        {"100", std::nullopt, 100, 100.0},
        {"-7", std::nullopt, -7, -7.0},
        {"+7", std::nullopt, 7, 7.0},
        {"  12  ", std::nullopt, 12, 12.0},
        {"2.5", std::nullopt, std::nullopt, 2.5},
        {"1e3", std::nullopt, std::nullopt, 1000.0},
        {"True", true, std::nullopt, std::nullopt},
        {"true", true, std::nullopt, std::nullopt},
        {"false", false, std::nullopt, std::nullopt},
        {"TRUE", true, std::nullopt, std::nullopt},
        {" fALSe ", false, std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt, std::nullopt},
        {"2147483648", std::nullopt, std::nullopt, 2147483648.0},
        {"1 2", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        E().Prefs().SetString("s.k", c.stored);
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(Database::Read<bool>("s", "k", "True"), c.asBool.value_or(true));
        EXPECT_EQ(Database::Read<int>("s", "k", "9"), c.asInt.value_or(9));
        EXPECT_DOUBLE_EQ(Database::Read<double>("s", "k", "0.5"), c.asDouble.value_or(0.5));
        EXPECT_FLOAT_EQ(Database::Read<float>("s", "k", "0.5"),
                        static_cast<float>(c.asDouble.value_or(0.5)));
        // Text needs no conversion, so it comes back unchanged, surrounding spaces included.
        EXPECT_EQ(Database::Read<NullableText>("s", "k", "x"), NullableText(c.stored));
    }
}

// Separates two cases that are easy to merge: a missing key gives the caller's default, while a
// key that exists with empty text gives the type's empty value (0, false, none or JSON null) and
// ignores the default. Neither counts as an error.
TEST_F(StoredValuesTest, MissingKeyReadsTheDefaultAndEmptyTextReadsTheEmptyValue) {
    EXPECT_EQ(Database::Read<int>("s", "missing", "3"), 3);
    EXPECT_EQ(Database::Read<bool>("s", "missing", "True"), true);
    EXPECT_EQ(Database::Read<NullableText>("s", "missing", "Lion"), NullableText("Lion"));
    EXPECT_EQ(Database::Read<NullableText>("s", "missing", ""), std::nullopt);
    E().Prefs().SetString("s.empty", "");
    EXPECT_EQ(Database::Read<int>("s", "empty", "3"), 0);
    EXPECT_EQ(Database::Read<bool>("s", "empty", "True"), false);
    EXPECT_EQ(Database::Read<double>("s", "empty", "1.5"), 0.0);
    EXPECT_EQ(Database::Read<NullableText>("s", "empty", "Lion"), std::nullopt);
    EXPECT_TRUE(Database::Read<nlohmann::json>("s", "empty", "{}").is_null());
    EXPECT_EQ(Log().Count(engine::LogLevel::Error), 0u);
}

TEST_F(StoredValuesTest, HandEditedTextThatDoesNotConvertReadsTheDefaultAndLogsTheKey) {
    DatabasedVariable<int> skips("Skips", 3);
    E().Prefs().SetString("DATABASED_VARIABLE.Skips", "abc");
    EXPECT_EQ(skips.Value(), 3);
    EXPECT_TRUE(LogHas(engine::LogLevel::Error, "\"DATABASED_VARIABLE.Skips\""));
    EXPECT_TRUE(LogHas(engine::LogLevel::Error, "\"abc\""));
    // A broken JSON node and a broken default fall back to the empty value.
    E().Prefs().SetString("s.node", "{not json");
    EXPECT_EQ(Database::Read<nlohmann::json>("s", "node", R"({"a":1})"),
              nlohmann::json({{"a", 1}}));
    EXPECT_EQ(Database::Read<int>("s", "node", "also bad"), 0);
}

// A write the store refuses (here over a file-size limit) is logged with its key. Runs in a
// child process of its own, so the limit and the engine stay there.
TEST(StoredValuesWriteFailureTest, AFailedWriteIsLoggedWithItsKey) {
    testing_support::TempDir dir{"zoofold-stored-values-limit"};
    const pid_t child = ::fork();
    // The child ignores SIGXFSZ because its default action would kill the process at the size
    // limit; ignored, the write call fails and the error can be handled. The child leaves through
    // _exit so that it does not go on to run the parent's remaining tests.
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        engine::EngineOptions options;
        options.persistentDataPath = dir.Path();
        options.echoLogToStderr = false;
        engine::Engine e(options);
        // A first small write makes the store create its files, so there are sizes to measure
        // below.
        Database::Write<int>("s", "before", 1);
        std::error_code ec;
        const auto file = dir.Path() / engine::PreferenceStore::FileName;
        const auto size = std::max(std::filesystem::file_size(file, ec),
                                   std::filesystem::file_size(file.string() + "-wal", ec));
        // No file of the child can now grow past the larger of the two measured sizes. The hard
        // limit is set along with the soft one.
        const rlimit limit{static_cast<rlim_t>(size), static_cast<rlim_t>(size)};
        if (ec || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
        // 1 << 20 is 1,048,576 characters, a value meant to need more room than the limit leaves.
        Database::Write<NullableText>("s", "big", NullableText(std::string(1 << 20, 'x')));
        // The exit status carries the result to the parent: 0 when the error was logged and the
        // key is absent, 11 when either fails, 10 when the limit could not be set up.
        const bool logged = e.Log().Contains(engine::LogLevel::Error,
                                             "Stored value under \"s.big\" could not be written");
        ::_exit(logged && !e.Prefs().HasKey("s.big") ? 0 : 11);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // False if a signal ended the child, in which case WEXITSTATUS would have no meaning.
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(StoredValuesTest, RecordsAreStoredAsTheirJsonForm) {
    using SamplePtr = std::shared_ptr<Sample>;
    Database::Write<SamplePtr>("s", "obj", std::make_shared<Sample>(Sample{100}));
    EXPECT_EQ(Stored("s.obj"), R"({"test":100})");
    const SamplePtr back = Database::Read<SamplePtr>("s", "obj", "");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->test, 100);
    EXPECT_EQ(Database::Read<SamplePtr>("s", "absent", ""), nullptr)
        << "none while nothing is stored";
    // Valid JSON of the wrong shape: the failed conversion gives a null pointer like the absent
    // key above, but this time with an error in the log.
    E().Prefs().SetString("s.obj", R"({"other":1})");
    EXPECT_EQ(Database::Read<SamplePtr>("s", "obj", ""), nullptr);
    EXPECT_TRUE(LogHas(engine::LogLevel::Error, "\"s.obj\" does not convert to object"));
}

TEST_F(StoredValuesTest, VariablesFollowTheStoreWithoutCaching) {
    DatabasedVariable<bool> flag("Zebra.Unlocked", false);
    EXPECT_FALSE(flag.Value());
    EXPECT_FALSE(E().Prefs().HasKey("DATABASED_VARIABLE.Zebra.Unlocked"))
        << "creating stores nothing";
    flag = true;
    EXPECT_EQ(Stored("DATABASED_VARIABLE.Zebra.Unlocked"), "True");

    DatabasedVariable<int> skips("Skips", 3);
    EXPECT_EQ(skips.Value(), 3);
    skips.SetValue(5);
    EXPECT_EQ(Stored("DATABASED_VARIABLE.Skips"), "5");
    EXPECT_EQ(static_cast<int>(skips), 5);

    DatabasedVariable<NullableText> name("DefaultAnimal", std::nullopt);
    EXPECT_EQ(name.Value(), std::nullopt);
    name = NullableText("Lion");
    EXPECT_EQ(name.Value(), NullableText("Lion"));
    // Assigning empty text is not the same as removing the key: it is stored, and reading turns it
    // into none.
    name = NullableText("");
    EXPECT_EQ(name.Value(), std::nullopt) << "an empty text reads as none";

    // Two variables of one type and key share one stored value.
    DatabasedVariable<int> other("Skips", 9);
    // The stored 5 wins over this variable's own default of 9, which counts only while nothing is
    // stored.
    EXPECT_EQ(other.Value(), 5);
    other = 1;
    EXPECT_EQ(skips.Value(), 1);
    // The store is read on every access: a change behind the variable's back shows at once.
    E().Prefs().SetString("DATABASED_VARIABLE.Skips", "8");
    EXPECT_EQ(skips.Value(), 8);
}

// The event follows writes, not differences: assigning 1 twice is reported twice, so a listener
// must accept repeated values.
TEST_F(StoredValuesTest, OnChangedReceivesEachWrittenValue) {
    DatabasedVariable<int> points("ProgressPoints", 0);
    std::vector<int> seen;
    points.OnChanged.Add([&](const int& v) { seen.push_back(v); });
    points = 1;
    points = 1;
    points = 4;
    EXPECT_EQ(seen, (std::vector<int>{1, 1, 4}));
}

TEST_F(StoredValuesTest, OnChangedIsRaisedAfterTheWrite) {
    DatabasedVariable<bool> flag("CachedPoint", false);
    std::vector<std::string> storedWhenTold;
    // The listener looks at both the raw text and Value() while it is being called. If either
    // lagged behind the write, the recorded text would be the old one or carry the " stale"
    // suffix.
    flag.OnChanged.Add([&](const bool& value) {
        storedWhenTold.push_back(Stored(flag.FullKey()) + (flag.Value() == value ? "" : " stale"));
    });
    flag = true;
    flag = false;
    EXPECT_EQ(storedWhenTold, (std::vector<std::string>{"True", "False"}));
}

// Nested JSON texts are read with the same cap as every JSON reader; deeper ones read as the
// default instead of overflowing the stack when the node is used or written back.
TEST_F(StoredValuesTest, JsonNestedBeyondTheCapReadsAsTheDefaultAndCannotBeWritten) {
    // Builds arrays inside arrays; a depth of 2 gives [[]].
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    E().Prefs().SetString("s.node", nested(tessary::JsonMaxDepth));
    const nlohmann::json atCap = Database::Read<nlohmann::json>("s", "node", "{}");
    EXPECT_EQ(tessary::JsonDepth(atCap), tessary::JsonMaxDepth);
    Database::Write<nlohmann::json>("s", "copy", atCap);
    EXPECT_EQ(Stored("s.copy"), nested(tessary::JsonMaxDepth));

    // One level past the cap checks the exact boundary, since the cap itself was accepted above;
    // 80000 checks a depth far beyond it.
    for (int depth : {tessary::JsonMaxDepth + 1, 80000}) {
        SCOPED_TRACE(depth);
        E().Prefs().SetString("s.node", nested(depth));
        EXPECT_EQ(Database::Read<nlohmann::json>("s", "node", R"({"a":1})"),
                  nlohmann::json({{"a", 1}}));
        EXPECT_EQ(Database::Read<std::shared_ptr<Sample>>("s", "node", ""), nullptr);
    }
    EXPECT_TRUE(LogHas(engine::LogLevel::Error, "\"s.node\" does not convert to JSON"));

    // The outer array is depth 1 and each pass adds one level, so the loop ends at JsonMaxDepth +
    // 1. The inner pointer stays valid because no array gets a second element that could move the
    // first.
    nlohmann::json tooDeep = nlohmann::json::array();
    nlohmann::json* inner = &tooDeep;
    for (int i = 0; i < tessary::JsonMaxDepth; ++i)
        inner = &(inner->emplace_back(nlohmann::json::array()));
    // A value that is too deep throws to the caller, unlike a write the store refuses, which is
    // only logged. The check comes before the store is touched, so the earlier copy survives.
    EXPECT_THROW(Database::Write<nlohmann::json>("s", "copy", tooDeep), std::invalid_argument);
    EXPECT_EQ(Stored("s.copy"), nested(tessary::JsonMaxDepth)) << "nothing is written";
}

// The callbacks run inside the call, before it returns. That is why the test can check its local
// variables on the next line without waiting.
TEST_F(StoredValuesTest, AsyncFormsAnswerBeforeReturning) {
    bool answered = false;
    Database::WriteAsync<int>("s", "a", 7);  // no callback: only writes
    EXPECT_EQ(Stored("s.a"), "7");
    Database::WriteAsync<int>("s", "a", 8, [&](bool ok, const std::string& text) {
        answered = true;
        EXPECT_TRUE(ok);
        EXPECT_EQ(text, "success");
        EXPECT_EQ(Stored("s.a"), "8") << "written before the callback";
    });
    EXPECT_TRUE(answered);
    int read = 0;
    Database::ReadAsync<int>("s", "a",
                             std::function<void(bool, const int&)>([&](bool ok, const int& v) {
                                 EXPECT_TRUE(ok);
                                 read = v;
                             }),
                             "0");
    EXPECT_EQ(read, 8);
}

// A store that keeps values in memory instead of the preference store.
class MemoryDatabase : public Database {
  public:
    // Holds texts by full key, the store name and key joined as in
    // DATABASED_VARIABLE.ProgressPoints.
    std::map<std::string, std::string, std::less<>> values;

  protected:
    // Returns text in both cases, stored or fallback. Conversion to the requested type happens in
    // the caller, so a replacement store handles strings alone.
    std::string DoRead(std::string_view store, std::string_view key,
                       std::string_view fallback) override {
        auto it = values.find(FullKey(store, key));
        return it == values.end() ? std::string(fallback) : it->second;
    }
    void DoWrite(std::string_view store, std::string_view key, std::string_view text) override {
        values[FullKey(store, key)] = std::string(text);
    }
};

// The component exists before the variable is first used, so the write of 4 goes to its map and
// the preference store never sees the key.
TEST_F(StoredValuesTest, ADerivedStoreReplacesThePreferenceStore) {
    auto& object = E().CreateObject("Custom");
    auto& memory = object.AddComponent<MemoryDatabase>();
    DatabasedVariable<int> points("ProgressPoints", 0);
    points = 4;
    EXPECT_EQ(memory.values["DATABASED_VARIABLE.ProgressPoints"], "4");
    EXPECT_FALSE(E().Prefs().HasKey("DATABASED_VARIABLE.ProgressPoints"));
    EXPECT_EQ(points.Value(), 4);
    EXPECT_EQ(object.Name(), "Database") << "the one existing instance is renamed after its class";
}

// The first call to Instance() creates the object and later calls return the same one. When
// several copies exist, none of them is kept: all are destroyed and a single new instance remains.
TEST_F(StoredValuesTest, SingleInstanceRules) {
    Database& made = Database::Instance();
    EXPECT_EQ(made.Owner().Name(), "Database");
    EXPECT_TRUE(made.Owner().KeptAcrossLoads());
    EXPECT_EQ(&Database::Instance(), &made);

    Restart();
    E().CreateObject("CopyA").AddComponent<Database>();
    E().CreateObject("CopyB").AddComponent<Database>();
    Database& fresh = Database::Instance();
    EXPECT_TRUE(LogHas(engine::LogLevel::Error,
                       "Class Database exists multiple times in violation of singleton pattern. "
                       "Destroying all copies"));
    EXPECT_EQ(fresh.Owner().Name(), "Database");
    EXPECT_EQ(E().FindObjectsOfType<Database>(true).size(), 1u);
}

// The second value is written through Database but read back through a variable, which works
// because variables keep their values in the DATABASED_VARIABLE store under their own name.
TEST_F(StoredValuesTest, ValuesSurviveARestart) {
    DatabasedVariable<int>("ProgressLevel", 0).SetValue(3);
    Database::Write<NullableText>("DATABASED_VARIABLE", "DefaultAnimal", NullableText("Ligle"));
    Restart();
    EXPECT_EQ(DatabasedVariable<int>("ProgressLevel", 0).Value(), 3);
    EXPECT_EQ((DatabasedVariable<NullableText>("DefaultAnimal", std::nullopt).Value()),
              NullableText("Ligle"));
}

// Runs the built-in diagnostic and looks for whole log lines, in any order. The value 100 stored
// as text must be readable as string, int, float and double, and a missing value must read as
// empty text or 0.
TEST_F(StoredValuesTest, DiagnosticReadsEverySampleBackAsEachType) {
    Database::Test();
    const std::vector<std::string> expected = {
        "ASYNC stringValue as string = 100",
        "ASYNC stringValue as int = 100",
        "ASYNC stringValue as float = 100",
        "ASYNC stringValue as double = 100",
        "ASYNC intValue as string = 100",
        "ASYNC intValue as int = 100",
        "ASYNC floatValue as float = 100",
        "ASYNC doubleValue as double = 100",
        "ASYNC typeValue as TestRecord = {test: 100}",
        R"(ASYNC jsonValue as JSON = {"hello":"world"})",
        "ASYNC missing value as string = ",
        "ASYNC missing value as int = 0",
        "ASYNC missing value as float = 0",
        "ASYNC missing value as double = 0",
    };
    for (const auto& line : expected)
        EXPECT_NE(std::find(logJournal.begin(), logJournal.end(), line), logJournal.end()) << line;
    EXPECT_EQ(Stored("atest.typeValue"), R"({"test":100})");
    EXPECT_EQ(Stored("atest.floatValue"), "100");
    // The reads of missing values are part of this count, so they must fall back without logging
    // an error.
    EXPECT_EQ(Log().Count(engine::LogLevel::Error), 0u);
}

}  // namespace
