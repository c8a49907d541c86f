#include "engine/storage/PreferenceStore.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/log/EngineLog.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using Value = std::variant<std::string, std::int64_t, double>;

std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void SetValue(PreferenceStore& store, std::string_view key, const Value& value) {
    if (const auto* text = std::get_if<std::string>(&value))
        store.SetString(key, *text);
    else if (const auto* integer = std::get_if<std::int64_t>(&value))
        store.SetInt(key, *integer);
    else
        store.SetFloat(key, std::get<double>(value));
}

PreferenceType TypeOf(const Value& value) {
    return static_cast<PreferenceType>(value.index());
}

// Floats compare by their bits, so -0.0 and NaN payload-free values are told apart exactly.
bool SameValue(const Value& a, const Value& b) {
    if (a.index() != b.index()) return false;
    if (const auto* x = std::get_if<double>(&a)) {
        const double y = std::get<double>(b);
        if (std::isnan(*x)) return std::isnan(y);
        return std::bit_cast<std::uint64_t>(*x) == std::bit_cast<std::uint64_t>(y);
    }
    return a == b;
}

// Writes all of `data` to `fd`; false when the other end is gone.
bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string ReadAll(int fd) {
    std::string data;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    return data;
}

// Runs `body` in a forked child that ends with its return value as exit code. The parent must
// hold no open store while forking: SQLite connections do not survive into a child.
pid_t Fork(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    return pid;
}

int WaitExitCode(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PreferenceStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        std::replace_if(
            name.begin(), name.end(),
            [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '-');
        dir = fs::path(::testing::TempDir()) / ("zoofold-prefs-" + std::to_string(::getpid()) +
                                                "-" + std::to_string(counter++) + "-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        log.SetEchoToStderr(false);
    }

    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    [[nodiscard]] fs::path StoreFile() const { return dir / PreferenceStore::FileName; }

    [[nodiscard]] std::vector<std::string> ErrorMessages() const {
        std::vector<std::string> messages;
        for (const auto& entry : log.Entries())
            if (entry.level == LogLevel::Error) messages.push_back(entry.message);
        return messages;
    }

    // A valid store file holding `count` text entries, checkpointed into the main file.
    std::string MakeValidStoreBytes(int count) {
        {
            PreferenceStore store(dir, &log);
            for (int i = 0; i < count; ++i)
                store.SetString("key" + std::to_string(i), std::string(200, 'a' + i % 26));
        }
        std::string bytes = ReadBytes(StoreFile());
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(StoreFile().string() + suffix);
        return bytes;
    }

    fs::path dir;
    EngineLog log;
};

struct RoundTripCase {
    const char* name;
    std::string key;
    Value value;
};

TEST_F(PreferenceStoreTest, ValuesRoundTripExactlyAndSurviveReopen) {
    const std::vector<RoundTripCase> cases = {
        {"plain text", "name", std::string("Zoofold")},
        {"empty text", "empty", std::string()},
        {"utf-8 text", "greeting", std::string("Żyrafa 長頸鹿 🦒 — ok")},
        {"bytes that are not utf-8", "raw", std::string("\xff\xfe\x80\xc3(")},
        {"control characters", "lines", std::string("a\tb\nc\r\n\x01")},
        {"sql in text", "quote", std::string("'); DROP TABLE preferences; --")},
        {"long text", "long", std::string(200000, 'z')},
        {"zero", "zero", std::int64_t{0}},
        {"negative", "negative", std::int64_t{-1}},
        {"int64 min", "min", std::numeric_limits<std::int64_t>::min()},
        {"int64 max", "max", std::numeric_limits<std::int64_t>::max()},
        {"beyond double precision", "big", std::int64_t{(1LL << 53) + 1}},
        {"tenth", "tenth", 0.1},
        {"negative zero", "negzero", -0.0},
        {"integral float", "whole", 3.0},
        {"smallest denormal", "denorm", std::numeric_limits<double>::denorm_min()},
        {"largest double", "huge", std::numeric_limits<double>::max()},
        {"lowest double", "lowest", std::numeric_limits<double>::lowest()},
        {"infinity", "inf", std::numeric_limits<double>::infinity()},
        {"negative infinity", "ninf", -std::numeric_limits<double>::infinity()},
        {"not a number", "nan", std::numeric_limits<double>::quiet_NaN()},
        {"empty key", "", std::int64_t{7}},
        {"utf-8 key", "ключ.🐘", std::string("elephant")},
    };
    {
        PreferenceStore store(dir, &log);
        for (const auto& c : cases) SetValue(store, c.key, c.value);
    }
    // Each pass reads through a fresh store: the values come from the file, not a cache.
    for (const bool saved : {false, true}) {
        PreferenceStore store(dir, &log);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (saved ? " (after save)" : ""));
            const auto entry = store.Get(c.key);
            ASSERT_TRUE(entry.has_value());
            EXPECT_EQ(entry->key, c.key);
            EXPECT_EQ(entry->type, TypeOf(c.value));
            EXPECT_TRUE(SameValue(entry->value, c.value));
            EXPECT_TRUE(store.HasKey(c.key));
            switch (TypeOf(c.value)) {
                case PreferenceType::Text:
                    EXPECT_EQ(store.GetString(c.key, "default"), std::get<std::string>(c.value));
                    break;
                case PreferenceType::Int:
                    EXPECT_EQ(store.GetInt(c.key, 99), std::get<std::int64_t>(c.value));
                    break;
                case PreferenceType::Float:
                    EXPECT_TRUE(SameValue(store.GetFloat(c.key, 99.0), c.value));
                    break;
            }
        }
        EXPECT_EQ(store.Entries().size(), cases.size());
        store.Save();
    }
    EXPECT_TRUE(ErrorMessages().empty());
}

TEST_F(PreferenceStoreTest, SettingAnotherTypeReplacesTheValue) {
    const std::vector<Value> values = {std::string("text"), std::int64_t{42}, 2.5};
    PreferenceStore store(dir, &log);
    for (const auto& before : values) {
        for (const auto& after : values) {
            SCOPED_TRACE(std::string(ToString(TypeOf(before))) + " -> " +
                         std::string(ToString(TypeOf(after))));
            SetValue(store, "slot", before);
            SetValue(store, "slot", after);
            const auto entry = store.Get("slot");
            ASSERT_TRUE(entry.has_value());
            EXPECT_EQ(entry->type, TypeOf(after));
            EXPECT_TRUE(SameValue(entry->value, after));
            EXPECT_EQ(store.Entries().size(), 1u);
            if (TypeOf(after) != PreferenceType::Text) {
                EXPECT_EQ(store.GetString("slot", "d"), "d");
            }
            if (TypeOf(after) != PreferenceType::Int) {
                EXPECT_EQ(store.GetInt("slot", -5), -5);
            }
            if (TypeOf(after) != PreferenceType::Float) {
                EXPECT_EQ(store.GetFloat("slot", -0.5), -0.5);
            }
        }
    }
}

TEST_F(PreferenceStoreTest, GettersGiveTheDefaultForMissingAndOtherTypedKeys) {
    PreferenceStore store(dir, &log);
    EXPECT_EQ(store.GetString("missing", "fallback"), "fallback");
    EXPECT_EQ(store.GetString("missing"), "");
    EXPECT_EQ(store.GetInt("missing", 42), 42);
    EXPECT_EQ(store.GetFloat("missing", 2.5), 2.5);
    EXPECT_FALSE(store.Get("missing").has_value());
    EXPECT_FALSE(store.HasKey("missing"));

    store.SetString("text", "12");
    store.SetInt("int", 12);
    store.SetFloat("float", 12.0);
    EXPECT_EQ(store.GetInt("text", -1), -1);
    EXPECT_EQ(store.GetFloat("text", -1.0), -1.0);
    EXPECT_EQ(store.GetString("int", "d"), "d");
    EXPECT_EQ(store.GetFloat("int", -1.0), -1.0);
    EXPECT_EQ(store.GetString("float", "d"), "d");
    EXPECT_EQ(store.GetInt("float", -1), -1);

    // An empty text is a value, not a missing key; so is one from a view with no data.
    store.SetString("blank", "");
    EXPECT_TRUE(store.HasKey("blank"));
    EXPECT_EQ(store.GetString("blank", "fallback"), "");
    store.SetString("no data", std::string_view{});
    EXPECT_EQ(store.GetString("no data", "fallback"), "");
    EXPECT_EQ(store.Get("no data").value().type, PreferenceType::Text);
    store.SetInt(std::string_view{}, 7);
    EXPECT_EQ(store.GetInt(""), 7);
    // Keys are exact: no case folding, no prefix match.
    EXPECT_FALSE(store.HasKey("Text"));
    EXPECT_FALSE(store.HasKey("tex"));
    EXPECT_TRUE(ErrorMessages().empty());
}

TEST_F(PreferenceStoreTest, DeleteKeyAndDeleteAllLastAcrossReopen) {
    {
        PreferenceStore store(dir, &log);
        store.SetInt("a", 1);
        store.SetString("b", "two");
        store.SetFloat("c", 3.0);
        store.DeleteKey("b");
        store.DeleteKey("never-set");
        EXPECT_FALSE(store.HasKey("b"));
        EXPECT_EQ(store.GetString("b", "gone"), "gone");
        EXPECT_TRUE(store.HasKey("a"));
        EXPECT_TRUE(store.HasKey("c"));
    }
    {
        PreferenceStore store(dir, &log);
        EXPECT_FALSE(store.HasKey("b"));
        EXPECT_EQ(store.Entries().size(), 2u);
        store.DeleteAll();
        EXPECT_TRUE(store.Entries().empty());
    }
    {
        PreferenceStore store(dir, &log);
        EXPECT_TRUE(store.Entries().empty());
        store.SetInt("a", 5);
        EXPECT_EQ(store.GetInt("a"), 5);
    }
    EXPECT_TRUE(ErrorMessages().empty());
}

TEST_F(PreferenceStoreTest, EntriesAreSortedByKeyWithTheirValueText) {
    PreferenceStore store(dir, &log);
    store.SetInt("zoo.count", -42);
    store.SetString("a.name", "Kai\tthe cat");
    store.SetFloat("music.volume", 0.1);
    store.SetFloat("big", 1e300);
    store.SetString("Zebra", "upper case sorts first");
    store.SetInt("10", 10);
    store.SetInt("9", 9);
    store.SetString("ä", "non-ascii sorts after ascii");
    store.SetFloat("whole", 3.0);

    const auto entries = store.Entries();
    std::vector<std::string> keys;
    for (const auto& e : entries) keys.push_back(e.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"10", "9", "Zebra", "a.name", "big", "music.volume",
                                              "whole", "zoo.count", "ä"}));

    std::vector<std::string> dump;
    for (const auto& e : entries)
        dump.push_back(e.key + "\t" + std::string(ToString(e.type)) + "\t" + e.ValueText());
    EXPECT_EQ(dump, (std::vector<std::string>{
                        "10\tint\t10",
                        "9\tint\t9",
                        "Zebra\ttext\tupper case sorts first",
                        "a.name\ttext\tKai\tthe cat",
                        "big\tfloat\t1e+300",
                        "music.volume\tfloat\t0.1",
                        "whole\tfloat\t3",
                        "zoo.count\tint\t-42",
                        "ä\ttext\tnon-ascii sorts after ascii",
                    }));
}

TEST_F(PreferenceStoreTest, TwoStoresOnOneDirectorySeeEachOthersWrites) {
    PreferenceStore first(dir, &log);
    PreferenceStore second(dir, &log);
    first.SetInt("from.first", 1);
    EXPECT_EQ(second.GetInt("from.first"), 1);
    second.SetString("from.second", "two");
    EXPECT_EQ(first.GetString("from.second"), "two");
    second.DeleteKey("from.first");
    EXPECT_FALSE(first.HasKey("from.first"));
    first.Save();
    EXPECT_EQ(second.Entries().size(), 1u);
    EXPECT_TRUE(ErrorMessages().empty());
}

TEST_F(PreferenceStoreTest, ReadsSeeEveryCommitOfAnotherConnectionAtOnce) {
    // Reads are served from memory; a plain SQLite connection writing the file must still show
    // in the very next read, through log restarts, same-size rewrites, deletions and a row of a
    // type the store does not know.
    PreferenceStore store(dir, &log);
    ASSERT_TRUE(store.SetInt("counter", -1));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(StoreFile().c_str(), &other), SQLITE_OK);
    sqlite3_busy_timeout(other, 2000);
    const auto exec = [&](const std::string& sql) {
        char* message = nullptr;
        const int rc = sqlite3_exec(other, sql.c_str(), nullptr, nullptr, &message);
        EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (message ? message : "");
        sqlite3_free(message);
    };
    for (int i = 0; i < 40; ++i) {
        exec("UPDATE preferences SET value = " + std::to_string(i) + " WHERE key = 'counter';");
        ASSERT_EQ(store.GetInt("counter"), i) << "after the other connection wrote " << i;
        // The store's own write in between must not hide the next foreign one.
        ASSERT_TRUE(store.SetString("own", std::to_string(i % 10)));
        if (i % 8 == 7) exec("PRAGMA wal_checkpoint(TRUNCATE);");
    }
    exec("INSERT INTO preferences(key, type, value) VALUES('foreign', 0, 'text');");
    EXPECT_EQ(store.GetString("foreign"), "text");
    exec("INSERT INTO preferences(key, type, value) VALUES('odd', 9, 1);");
    EXPECT_TRUE(store.HasKey("odd"));
    EXPECT_FALSE(store.Get("odd"));
    exec("DELETE FROM preferences WHERE key = 'foreign';");
    EXPECT_FALSE(store.HasKey("foreign"));
    EXPECT_EQ(store.Entries().size(), 2u) << "counter and own; the odd row is not listed";
    sqlite3_close(other);
    EXPECT_TRUE(ErrorMessages().empty());
}

TEST_F(PreferenceStoreTest, TwoProcessesWriteAtOnceAndSeeEachOthersWrites) {
    constexpr int Count = 300;
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = Fork([&] {
        ::close(go[1]);
        EngineLog childLog;
        childLog.SetEchoToStderr(false);
        PreferenceStore store(dir, &childLog);
        char start = 0;
        if (::read(go[0], &start, 1) != 1) return 2;
        for (int i = 0; i < Count; ++i) {
            store.SetInt("child." + std::to_string(i), i);
            if (i % 50 == 0) store.Save();
        }
        return childLog.Count(LogLevel::Error) == 0 ? 0 : 1;
    });
    ASSERT_GT(child, 0);
    ::close(go[0]);
    PreferenceStore store(dir, &log);
    ASSERT_TRUE(WriteAll(go[1], "g", 1));
    ::close(go[1]);
    for (int i = 0; i < Count; ++i) {
        store.SetString("parent." + std::to_string(i), std::to_string(i));
        if (i % 50 == 0) store.Save();
    }
    ASSERT_EQ(WaitExitCode(child), 0) << "the child logged an error or could not start";
    // The open store sees the other process's commits without reopening.
    for (int i = 0; i < Count; ++i) {
        ASSERT_EQ(store.GetInt("child." + std::to_string(i), -1), i);
        ASSERT_EQ(store.GetString("parent." + std::to_string(i)), std::to_string(i));
    }
    EXPECT_EQ(store.Entries().size(), 2u * Count);
    EXPECT_TRUE(ErrorMessages().empty());
}

TEST_F(PreferenceStoreTest, ProcessesCreatingTheStoreAtOnceAllUseTheOneFile) {
    // Several processes open a store that does not exist yet at the same moment: none may
    // take the other's half-made file for damage or give up on the file.
    constexpr int Processes = 8;
    for (int round = 0; round < 5; ++round) {
        const auto roundDir = dir / ("round" + std::to_string(round));
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        std::vector<pid_t> children;
        for (int p = 0; p < Processes; ++p) {
            children.push_back(Fork([&, p] {
                ::close(go[1]);
                char start = 0;
                if (::read(go[0], &start, 1) != 0) return 2;  // released when the pipe closes
                EngineLog childLog;
                childLog.SetEchoToStderr(false);
                PreferenceStore store(roundDir, &childLog);
                store.SetInt("process." + std::to_string(p), p);
                return childLog.Count(LogLevel::Error) == 0 ? 0 : 1;
            }));
        }
        ::close(go[0]);
        ::close(go[1]);  // every child starts now
        for (pid_t child : children) EXPECT_EQ(WaitExitCode(child), 0) << "round " << round;
        PreferenceStore store(roundDir, &log);
        for (int p = 0; p < Processes; ++p)
            EXPECT_EQ(store.GetInt("process." + std::to_string(p), -1), p) << "round " << round;
        EXPECT_FALSE(store.MovedAsideFile().has_value());
    }
    EXPECT_TRUE(ErrorMessages().empty());
}

TEST_F(PreferenceStoreTest, CallsFromSeveralThreadsAreSerialised) {
    PreferenceStore store(dir, &log);
    constexpr int Threads = 4;
    constexpr int Count = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&store, t] {
            for (int i = 0; i < Count; ++i) {
                const std::string key = "t" + std::to_string(t) + "." + std::to_string(i);
                store.SetInt(key, i);
                if (store.GetInt(key, -1) != i) store.SetString("mismatch", key);
                if (i % 64 == 0) (void)store.Entries();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_FALSE(store.HasKey("mismatch"));
    EXPECT_EQ(store.Entries().size(), static_cast<std::size_t>(Threads * Count));
    EXPECT_TRUE(ErrorMessages().empty());
}

// The value the crash child writes for its `index`-th key; the type cycles through all three.
Value CrashValue(int round, std::int32_t index) {
    switch (index % 3) {
        case 0:
            return std::int64_t{round} * 1'000'000'007LL + index;
        case 1:
            return "round " + std::to_string(round) + " write " + std::to_string(index);
        default:
            return round + index / 1024.0;
    }
}

std::string CrashKey(int round, std::int32_t index) {
    return "r" + std::to_string(round) + "." + std::to_string(index);
}

TEST_F(PreferenceStoreTest, ReturnedWritesSurviveSigkillAtRandomMoments) {
    constexpr int Rounds = 40;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Up to 25 ms: some kills land while the child is still opening, most mid-write or
    // mid-checkpoint.
    std::uniform_int_distribution<int> delayUs(0, 25000);
    std::vector<std::int32_t> reportedPerRound;

    for (int round = 0; round < Rounds; ++round) {
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t child = Fork([&] {
            ::close(report[0]);
            PreferenceStore store(dir);
            for (std::int32_t i = 0;; ++i) {
                SetValue(store, CrashKey(round, i), CrashValue(round, i));
                // Reported only once the call has returned.
                if (!WriteAll(report[1], &i, sizeof i)) return 1;
                if (i % 200 == 199) store.Save();
            }
        });
        ASSERT_GT(child, 0);
        ::close(report[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer ended by itself, status " << status;
        const std::string reports = ReadAll(report[0]);
        ::close(report[0]);
        ASSERT_EQ(reports.size() % sizeof(std::int32_t), 0u);
        const auto count = static_cast<std::int32_t>(reports.size() / sizeof(std::int32_t));
        for (std::int32_t i = 0; i < count; ++i) {
            std::int32_t reported = 0;
            std::memcpy(&reported, reports.data() + i * sizeof reported, sizeof reported);
            ASSERT_EQ(reported, i);
        }
        reportedPerRound.push_back(count);

        PreferenceStore store(dir, &log);
        ASSERT_FALSE(store.MovedAsideFile().has_value()) << "round " << round;
        for (std::int32_t i = 0; i < count; ++i) {
            const auto entry = store.Get(CrashKey(round, i));
            ASSERT_TRUE(entry.has_value())
                << "round " << round << " lost write " << i << " of " << count;
            ASSERT_TRUE(SameValue(entry->value, CrashValue(round, i)));
        }
    }

    // Later crashes did not disturb earlier rounds.
    PreferenceStore store(dir, &log);
    std::int32_t total = 0;
    for (int round = 0; round < Rounds; ++round) {
        for (std::int32_t i = 0; i < reportedPerRound[round]; ++i)
            ASSERT_TRUE(
                SameValue(store.Get(CrashKey(round, i)).value().value, CrashValue(round, i)));
        total += reportedPerRound[round];
    }
    EXPECT_GE(store.Entries().size(), static_cast<std::size_t>(total));
    EXPECT_GT(total, 0) << "no kill landed after a write";
    EXPECT_TRUE(ErrorMessages().empty());
}

// Byte comparison that reports sizes and the first difference instead of the whole file.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    const auto mismatch =
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    return ::testing::AssertionFailure()
           << "sizes " << actual.size() << " and " << expected.size()
           << ", first difference at byte " << (mismatch.first - actual.begin());
}

enum class SideFiles { None, Kept, WalKept };

struct DamageCase {
    const char* name;
    // The bytes of the damaged file, made from a valid store file of a few pages.
    std::function<std::string(const std::string& valid)> damage;
    // -wal and -shm files beside it. A file whose header is sound is read by SQLite, which
    // rebuilds the -shm index (derived data) from the -wal; the -wal is kept as it was.
    SideFiles sideFiles = SideFiles::None;
};

TEST_F(PreferenceStoreTest, DamagedFileIsMovedAsideAndAFreshStoreStarts) {
    const std::vector<DamageCase> cases = {
        {"random bytes",
         [](const std::string&) {
             std::mt19937 random(1234);
             std::string bytes(8192, '\0');
             for (auto& b : bytes) b = static_cast<char>(random());
             return bytes;
         }},
        {"text file",
         [](const std::string&) { return std::string("theme=dark\nvolume=0.8\n# settings\n"); }},
        {"garbled header",
         [](const std::string& valid) { return "not a database!!" + valid.substr(16); }},
        {"header cut short", [](const std::string& valid) { return valid.substr(0, 50); }},
        {"file cut after its first page",
         [](const std::string& valid) { return valid.substr(0, 4096); }},
        {"garbage with -wal and -shm beside it",
         [](const std::string&) { return std::string(3000, '\x5a'); }, SideFiles::Kept},
        {"cut file with -wal and -shm beside it",
         [](const std::string& valid) { return valid.substr(0, 2 * 4096); }, SideFiles::WalKept},
        {"page garbled after a sound header",
         [](const std::string& valid) {
             std::string bytes = valid;
             for (std::size_t i = 100; i < 4096; ++i) bytes[i] = static_cast<char>(i * 7);
             return bytes;
         }},
    };
    const std::string valid = MakeValidStoreBytes(60);
    ASSERT_GT(valid.size(), 3u * 4096) << "the valid file should span several pages";
    const std::regex asideName(R"(preferences\.db\.corrupt-\d{8}-\d{6}(-\d+)?)");

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        const std::string damaged = c.damage(valid);
        WriteBytes(StoreFile(), damaged);
        const std::string wal = "wal bytes kept as they were";
        const std::string shm = "shm bytes kept as they were";
        if (c.sideFiles != SideFiles::None) {
            WriteBytes(StoreFile().string() + "-wal", wal);
            WriteBytes(StoreFile().string() + "-shm", shm);
        }

        fs::path aside;
        {
            PreferenceStore store(dir, &log);
            ASSERT_TRUE(store.MovedAsideFile().has_value());
            aside = *store.MovedAsideFile();
            EXPECT_EQ(aside.parent_path(), dir);
            EXPECT_TRUE(std::regex_match(aside.filename().string(), asideName)) << aside;
            EXPECT_TRUE(store.Entries().empty());
            store.SetString("fresh", c.name);
        }
        EXPECT_TRUE(SameBytes(ReadBytes(aside), damaged));
        if (c.sideFiles != SideFiles::None) {
            EXPECT_TRUE(SameBytes(ReadBytes(aside.string() + "-wal"), wal));
            EXPECT_TRUE(fs::exists(aside.string() + "-shm"));
        }
        if (c.sideFiles == SideFiles::Kept) {
            EXPECT_TRUE(SameBytes(ReadBytes(aside.string() + "-shm"), shm));
        }
        const auto errors = ErrorMessages();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(StoreFile().string()), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(aside.string()), std::string::npos) << errors[0];

        // The fresh store is a real file that keeps what is written to it.
        PreferenceStore reopened(dir, &log);
        EXPECT_FALSE(reopened.MovedAsideFile().has_value());
        EXPECT_EQ(reopened.GetString("fresh"), c.name);
        EXPECT_TRUE(SameBytes(ReadBytes(aside), damaged));
        EXPECT_EQ(ErrorMessages().size(), 1u);
    }
    // Every damaged file is still there, each under its own name.
    int asideFiles = 0;
    for (const auto& file : fs::directory_iterator(dir))
        asideFiles += std::regex_match(file.path().filename().string(), asideName) ? 1 : 0;
    EXPECT_EQ(asideFiles, static_cast<int>(cases.size()));
}

TEST_F(PreferenceStoreTest, DatabaseWithAnotherTableLayoutIsMovedAside) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(StoreFile().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE preferences(name TEXT, blob BLOB);"
                           "INSERT INTO preferences VALUES('theme', x'00ff');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const std::string original = ReadBytes(StoreFile());

    PreferenceStore store(dir, &log);
    ASSERT_TRUE(store.MovedAsideFile().has_value());
    EXPECT_TRUE(SameBytes(ReadBytes(*store.MovedAsideFile()), original));
    EXPECT_EQ(ErrorMessages().size(), 1u);
    store.SetInt("coins", 3);
    EXPECT_EQ(store.GetInt("coins"), 3);
}

TEST_F(PreferenceStoreTest, ZeroLengthFileIsAnEmptyStoreNotDamage) {
    WriteBytes(StoreFile(), "");
    {
        PreferenceStore store(dir, &log);
        EXPECT_FALSE(store.MovedAsideFile().has_value());
        EXPECT_TRUE(store.Entries().empty());
        store.SetInt("first", 1);
    }
    PreferenceStore store(dir, &log);
    EXPECT_EQ(store.GetInt("first"), 1);
    EXPECT_TRUE(ErrorMessages().empty());
    for (const auto& file : fs::directory_iterator(dir))
        EXPECT_EQ(file.path().filename().string().find(".corrupt-"), std::string::npos);
}

TEST_F(PreferenceStoreTest, DirectoryIsCreatedAndTheFileIsInWalMode) {
    const fs::path nested = dir / "persistent" / "data";
    {
        PreferenceStore store(nested, &log);
        EXPECT_EQ(store.FilePath(), nested / "preferences.db");
        store.SetFloat("volume", 0.75);
    }
    ASSERT_TRUE(fs::is_regular_file(nested / "preferences.db"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((nested / "preferences.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* mode = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode;", -1, &mode, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(mode), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal");
    sqlite3_finalize(mode);
    sqlite3_close(db);
    PreferenceStore store(nested, &log);
    EXPECT_EQ(store.GetFloat("volume"), 0.75);
    EXPECT_TRUE(ErrorMessages().empty());
}

TEST_F(PreferenceStoreTest, UnusableDirectoryLogsAnErrorAndKeepsValuesForTheRun) {
    // A regular file where the directory should be stops even root.
    WriteBytes(dir / "blocker", "a file, not a directory");
    PreferenceStore store(dir / "blocker" / "data", &log);
    const auto errorsAtOpen = ErrorMessages();
    ASSERT_FALSE(errorsAtOpen.empty());
    EXPECT_NE(errorsAtOpen[0].find("blocker"), std::string::npos) << errorsAtOpen[0];
    store.SetInt("coins", 12);
    store.SetString("name", "Kai");
    EXPECT_EQ(store.GetInt("coins"), 12);
    EXPECT_EQ(store.GetString("name"), "Kai");
    store.Save();
    EXPECT_EQ(store.Entries().size(), 2u);
    EXPECT_EQ(ErrorMessages().size(), errorsAtOpen.size());
    EXPECT_EQ(ReadBytes(dir / "blocker"), "a file, not a directory");
}

// A VFS over the default one whose writes or syncs fail with a chosen code while armed, and
// whose syncs can be held until released. Registered as the default for a test, so the store
// under test opens through it.
class FailingVfs {
  public:
    FailingVfs() {
        real_ = sqlite3_vfs_find(nullptr);
        vfs_ = *real_;
        vfs_.zName = "zoofold-failing";
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
        vfs_.pAppData = this;
        vfs_.xOpen = &Open;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~FailingVfs() { sqlite3_vfs_unregister(&vfs_); }
    FailingVfs(const FailingVfs&) = delete;
    FailingVfs& operator=(const FailingVfs&) = delete;

    void FailWrites(int code) { failure_ = code; }
    void FailSyncs(int code) { syncFailure_ = code; }
    // While held, a sync waits (in whichever thread runs it) until released.
    void HoldSyncs(bool hold) {
        {
            std::lock_guard lock(syncMutex_);
            holdSyncs_ = hold;
        }
        syncReleased_.notify_all();
    }
    // Waits until a sync is waiting in HoldSyncs.
    void WaitForHeldSync() {
        std::unique_lock lock(syncMutex_);
        syncHeld_.wait(lock, [&] { return heldSyncs_ > 0; });
    }
    [[nodiscard]] int Syncs() const { return syncs_.load(); }

  private:
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
        FailingVfs* owner;
    };

    static sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

    static int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags,
                    int* outFlags) {
        auto* self = static_cast<FailingVfs*>(vfs->pAppData);
        auto* wrapper = reinterpret_cast<File*>(file);
        wrapper->real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
        wrapper->owner = self;
        const int rc = self->real_->xOpen(self->real_, name, wrapper->real, flags, outFlags);
        wrapper->base.pMethods = wrapper->real->pMethods ? &Methods : nullptr;
        return rc;
    }

    // Calls the wrapped file's method `M` with the same arguments.
    template <auto M>
    struct Forward;
    template <typename R, typename... A, R (*sqlite3_io_methods::*M)(sqlite3_file*, A...)>
    struct Forward<M> {
        static R Call(sqlite3_file* f, A... args) {
            return (Real(f)->pMethods->*M)(Real(f), args...);
        }
    };

    static int Write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
        if (const int code = reinterpret_cast<File*>(f)->owner->failure_.load()) return code;
        return Real(f)->pMethods->xWrite(Real(f), data, amount, offset);
    }

    static int Sync(sqlite3_file* f, int flags) {
        FailingVfs* self = reinterpret_cast<File*>(f)->owner;
        {
            std::unique_lock lock(self->syncMutex_);
            ++self->heldSyncs_;
            self->syncHeld_.notify_all();
            self->syncReleased_.wait(lock, [self] { return !self->holdSyncs_; });
            --self->heldSyncs_;
        }
        ++self->syncs_;
        if (const int code = self->syncFailure_.load()) return code;
        return Real(f)->pMethods->xSync(Real(f), flags);
    }

    using M = sqlite3_io_methods;
    static constexpr sqlite3_io_methods Methods = {
        3,
        &Forward<&M::xClose>::Call,
        &Forward<&M::xRead>::Call,
        &Write,
        &Forward<&M::xTruncate>::Call,
        &Sync,
        &Forward<&M::xFileSize>::Call,
        &Forward<&M::xLock>::Call,
        &Forward<&M::xUnlock>::Call,
        &Forward<&M::xCheckReservedLock>::Call,
        &Forward<&M::xFileControl>::Call,
        &Forward<&M::xSectorSize>::Call,
        &Forward<&M::xDeviceCharacteristics>::Call,
        &Forward<&M::xShmMap>::Call,
        &Forward<&M::xShmLock>::Call,
        &Forward<&M::xShmBarrier>::Call,
        &Forward<&M::xShmUnmap>::Call,
        &Forward<&M::xFetch>::Call,
        &Forward<&M::xUnfetch>::Call,
    };

    sqlite3_vfs* real_ = nullptr;
    sqlite3_vfs vfs_{};
    std::atomic<int> failure_{0};
    std::atomic<int> syncFailure_{0};
    std::atomic<int> syncs_{0};
    std::mutex syncMutex_;
    std::condition_variable syncHeld_;
    std::condition_variable syncReleased_;
    bool holdSyncs_ = false;
    int heldSyncs_ = 0;
};

struct WriteFailureCase {
    const char* name;
    int code;
    const char* logged;
};

TEST_F(PreferenceStoreTest, FailedWritesAreLoggedAndTheStoreKeepsWorking) {
    const std::vector<WriteFailureCase> cases = {
        {"disk full", SQLITE_FULL, "full"},
        {"i/o error", SQLITE_IOERR_WRITE, "I/O error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        const fs::path storeDir = dir / c.name;
        {
            FailingVfs vfs;
            PreferenceStore store(storeDir, &log);
            store.SetInt("before", 1);
            store.SetString("doomed", "kept");
            store.Save();
            store.WaitForSaved();

            vfs.FailWrites(c.code);
            bool written = true;
            EXPECT_NO_THROW(written = store.SetInt("during", 2));
            EXPECT_FALSE(written);
            EXPECT_NO_THROW(written = store.SetString("doomed", "replaced"));
            EXPECT_FALSE(written);
            EXPECT_FALSE(store.SetFloat("during.float", 0.5));
            EXPECT_NO_THROW(store.DeleteKey("before"));
            EXPECT_NO_THROW(store.DeleteAll());
            const auto errors = ErrorMessages();
            ASSERT_EQ(errors.size(), 5u);
            EXPECT_NE(errors[0].find("'during'"), std::string::npos) << errors[0];
            EXPECT_NE(errors[0].find(c.logged), std::string::npos) << errors[0];
            EXPECT_NE(errors[1].find("'doomed'"), std::string::npos) << errors[1];
            EXPECT_NE(errors[2].find("'during.float'"), std::string::npos) << errors[2];
            EXPECT_NE(errors[3].find("'before'"), std::string::npos) << errors[3];
            EXPECT_NE(errors[4].find("delete all keys"), std::string::npos) << errors[4];
            // Failed writes changed nothing; reads still work.
            EXPECT_FALSE(store.HasKey("during"));
            EXPECT_EQ(store.GetInt("before"), 1);
            EXPECT_EQ(store.GetString("doomed"), "kept");

            vfs.FailWrites(0);
            EXPECT_TRUE(store.SetInt("after", 3));
            EXPECT_EQ(store.GetInt("after"), 3);
            EXPECT_EQ(ErrorMessages().size(), 5u);
        }
        PreferenceStore reopened(storeDir, &log);
        EXPECT_FALSE(reopened.MovedAsideFile().has_value());
        EXPECT_EQ(reopened.GetInt("before"), 1);
        EXPECT_EQ(reopened.GetString("doomed"), "kept");
        EXPECT_EQ(reopened.GetInt("after"), 3);
        EXPECT_FALSE(reopened.HasKey("during"));
        EXPECT_EQ(ErrorMessages().size(), 5u);
    }
}

struct SaveFailureCase {
    const char* name;
    // A first save has run, so the failing one syncs the log alone instead of checkpointing.
    bool afterFirstSave;
    int writeCode;
    int syncCode;
};

TEST_F(PreferenceStoreTest, FailedSaveIsLoggedOnTheCallingThread) {
    const std::vector<SaveFailureCase> cases = {
        {"checkpoint cannot write", false, SQLITE_IOERR_WRITE, 0},
        {"checkpoint cannot sync", false, 0, SQLITE_IOERR_FSYNC},
        {"log cannot sync", true, 0, SQLITE_IOERR_FSYNC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        FailingVfs vfs;
        PreferenceStore store(dir / c.name, &log);
        store.SetInt("a", 1);
        if (c.afterFirstSave) {
            store.Save();
            store.WaitForSaved();
            store.SetInt("b", 2);
        }
        vfs.FailWrites(c.writeCode);
        vfs.FailSyncs(c.syncCode);
        EXPECT_NO_THROW(store.Save());
        store.WaitForSaved();
        const auto errors = ErrorMessages();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("could not save"), std::string::npos) << errors[0];
        vfs.FailWrites(0);
        vfs.FailSyncs(0);
        store.Save();
        store.WaitForSaved();
        EXPECT_EQ(ErrorMessages().size(), 1u);
        EXPECT_EQ(store.GetInt("a"), 1);
    }
}

TEST_F(PreferenceStoreTest, SaveLeavesTheDiskToTheSyncerAndWaitingEndsWithTheFileOnDisk) {
    FailingVfs vfs;
    {
        PreferenceStore store(dir, &log);
        store.SetInt("first", 1);
        vfs.HoldSyncs(true);
        store.Save();
        // The syncer is stuck in the disk; the caller goes on writing and reading.
        vfs.WaitForHeldSync();
        const int syncsBefore = vfs.Syncs();
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(store.SetInt("n" + std::to_string(i), i));
            store.Save();
        }
        EXPECT_EQ(store.GetInt("n19"), 19);
        EXPECT_EQ(vfs.Syncs(), syncsBefore);
        vfs.HoldSyncs(false);
        store.WaitForSaved();
        // The held round and one for the twenty requests made meanwhile: a checkpoint syncs
        // the log and the main file, a round of the log alone syncs once.
        EXPECT_LE(vfs.Syncs() - syncsBefore, 4);
        // A new process reading the file and its log finds every entry.
        std::string error;
        const auto reader = PreferenceStore::OpenForReading(dir, error, &log);
        ASSERT_NE(reader, nullptr) << error;
        EXPECT_EQ(reader->GetInt("n19"), 19);
    }
    // Closed: checkpointed, the log is gone and the file holds everything alone.
    EXPECT_FALSE(fs::exists(StoreFile().string() + "-wal"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(("file:" + StoreFile().string() + "?immutable=1").c_str(), &db,
                              SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr),
              SQLITE_OK);
    sqlite3_stmt* count = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM preferences;", -1, &count, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), 21);
    sqlite3_finalize(count);
    sqlite3_close(db);
    EXPECT_TRUE(ErrorMessages().empty());
}

TEST_F(PreferenceStoreTest, WritesThatNeverPauseKeepTheLogBounded) {
    PreferenceStore store(dir, &log);
    const std::string wal = StoreFile().string() + "-wal";
    std::uintmax_t largest = 0;
    // About 12,000 pages of writes without a Save(): three times the log's bound.
    for (int i = 0; i < 4000; ++i) {
        ASSERT_TRUE(store.SetString("k" + std::to_string(i % 50), std::string(9000, 'a' + i % 26)));
        std::error_code ec;
        largest = std::max(largest, fs::file_size(wal, ec));
    }
    // The bound is 4,000 pages of 4 KiB and their frame headers; while the syncer's own
    // checkpoint runs, the writer's finds it busy and the log grows by what is written meanwhile
    // (a few hundred pages on two loaded cores). Twice the bound still tells a bounded log from
    // one that keeps every write (about 12,000 pages here).
    EXPECT_LT(largest, 2 * 4000u * (4096 + 24));
    EXPECT_EQ(store.GetString("k49"), std::string(9000, 'a' + 3999 % 26));
    EXPECT_TRUE(ErrorMessages().empty());
}

TEST_F(PreferenceStoreTest, BatchCommitsItsWritesTogetherAndSavesAfterTheCommit) {
    PreferenceStore store(dir, &log);
    PreferenceStore other(dir, &log);
    store.SetInt("coins", 1);
    {
        PreferenceStore::Batch batch(store);
        store.SetInt("coins", 2);
        store.SetString("list", std::string(20000, 'x'));
        {
            PreferenceStore::Batch inner(store);
            store.DeleteKey("missing");
            store.SetFloat("revenue", 0.5);
        }
        store.Save();
        // Its own writes read back at once; another connection sees none before the end.
        EXPECT_EQ(store.GetInt("coins"), 2);
        EXPECT_EQ(store.GetString("list").size(), 20000u);
        EXPECT_EQ(other.GetInt("coins"), 1);
        EXPECT_FALSE(other.HasKey("revenue"));
    }
    EXPECT_EQ(other.GetInt("coins"), 2);
    EXPECT_EQ(other.GetFloat("revenue"), 0.5);
    store.WaitForSaved();
    std::string error;
    const auto reader = PreferenceStore::OpenForReading(dir, error, &log);
    ASSERT_NE(reader, nullptr) << error;
    EXPECT_EQ(reader->GetString("list").size(), 20000u);
    EXPECT_TRUE(ErrorMessages().empty());
}

TEST_F(PreferenceStoreTest, BatchThatCannotCommitIsLoggedAndLeavesTheOldValues) {
    FailingVfs vfs;
    PreferenceStore store(dir, &log);
    store.SetInt("coins", 1);
    store.SetString("name", "Kai");
    // Loads the mirror, which then takes the batch's writes.
    ASSERT_EQ(store.GetInt("coins"), 1);
    {
        PreferenceStore::Batch batch(store);
        // The transaction's pages reach the file only when it commits.
        vfs.FailWrites(SQLITE_IOERR_WRITE);
        store.SetInt("coins", 2);
        store.SetString("name", "Ada");
        store.SetInt("added", 3);
    }
    const auto errors = ErrorMessages();
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("could not commit a batch"), std::string::npos) << errors.back();
    EXPECT_EQ(store.GetInt("coins"), 1);
    EXPECT_EQ(store.GetString("name"), "Kai");
    EXPECT_FALSE(store.HasKey("added"));
    vfs.FailWrites(0);
    {
        PreferenceStore::Batch batch(store);
        EXPECT_TRUE(store.SetInt("coins", 4));
    }
    EXPECT_EQ(store.GetInt("coins"), 4);
    PreferenceStore other(dir, &log);
    EXPECT_EQ(other.GetInt("coins"), 4);
    EXPECT_EQ(other.GetString("name"), "Kai");
}

TEST_F(PreferenceStoreTest, ClosingWaitsForASyncInProgress) {
    FailingVfs vfs;
    auto store = std::make_unique<PreferenceStore>(dir, &log);
    store->SetString("kept", "yes");
    vfs.HoldSyncs(true);
    store->Save();
    vfs.WaitForHeldSync();
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        store.reset();
        closed = true;
    });
    // Closing cannot finish while the sync is held; it ends once the sync may go on.
    vfs.WaitForHeldSync();
    EXPECT_FALSE(closed.load());
    vfs.HoldSyncs(false);
    closer.join();
    EXPECT_TRUE(closed.load());
    EXPECT_FALSE(fs::exists(StoreFile().string() + "-wal"));
    PreferenceStore reopened(dir, &log);
    EXPECT_EQ(reopened.GetString("kept"), "yes");
    EXPECT_TRUE(ErrorMessages().empty());
}

// The same failure from the operating system: a file size limit makes the log's growth fail,
// which applies to root as well. Runs in a child so the limit stays there.
TEST_F(PreferenceStoreTest, FileSizeLimitMakesWritesFailWithoutStoppingTheGame) {
    const pid_t child = Fork([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        EngineLog childLog;
        childLog.SetEchoToStderr(false);
        PreferenceStore store(dir, &childLog);
        store.SetInt("before", 1);
        rlimit original{};
        if (::getrlimit(RLIMIT_FSIZE, &original) != 0) return 10;
        rlimit limited = original;
        std::error_code ec;
        const auto mainSize = fs::file_size(StoreFile(), ec);
        const auto walSize = fs::file_size(StoreFile().string() + "-wal", ec);
        if (ec) return 16;
        // Every byte past the current files is refused.
        limited.rlim_cur = static_cast<rlim_t>(std::max(mainSize, walSize));
        if (::setrlimit(RLIMIT_FSIZE, &limited) != 0) return 11;
        const bool written = store.SetString("huge", std::string(1 << 20, 'x'));
        const bool logged =
            childLog.Count(LogLevel::Error) == 1 && childLog.Contains(LogLevel::Error, "'huge'");
        if (::setrlimit(RLIMIT_FSIZE, &original) != 0) return 12;
        if (!logged || written) return 13;
        if (store.HasKey("huge") || store.GetInt("before") != 1) return 14;
        store.SetInt("after", 2);
        return childLog.Count(LogLevel::Error) == 1 ? 0 : 15;
    });
    ASSERT_GT(child, 0);
    ASSERT_EQ(WaitExitCode(child), 0);
    PreferenceStore store(dir, &log);
    EXPECT_EQ(store.GetInt("before"), 1);
    EXPECT_EQ(store.GetInt("after"), 2);
    EXPECT_FALSE(store.HasKey("huge"));
    EXPECT_TRUE(ErrorMessages().empty());
}

// Every file of a directory with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& directory) {
    std::map<std::string, std::string> files;
    for (const auto& file : fs::directory_iterator(directory))
        files[file.path().filename().string()] = ReadBytes(file.path());
    return files;
}

// Names the files that differ instead of printing their bytes.
::testing::AssertionResult SameFiles(const std::map<std::string, std::string>& actual,
                                     const std::map<std::string, std::string>& expected) {
    std::string differences;
    for (const auto& [name, bytes] : actual)
        if (!expected.contains(name))
            differences += " added " + name;
        else if (expected.at(name) != bytes)
            differences += " changed " + name;
    for (const auto& [name, bytes] : expected)
        if (!actual.contains(name)) differences += " removed " + name;
    if (differences.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differences;
}

constexpr std::size_t PageSize = 4096;

// Overwrites page `index` (0-based) of a database file with bytes that are no page.
void GarblePage(std::string& bytes, std::size_t index) {
    for (std::size_t i = 0; i < PageSize; ++i)
        bytes[index * PageSize + i] = static_cast<char>(0xA5 ^ (i * 31));
}

std::string SalvageKey(int i) {
    std::string key = std::to_string(i);
    return "key" + std::string(4 - key.size(), '0') + key;
}

Value SalvageValue(int i) {
    switch (i % 3) {
        case 0:
            return std::string(400, static_cast<char>('a' + i % 26));
        case 1:
            return std::int64_t{i} * -7919;
        default:
            return i / 8.0;
    }
}

TEST_F(PreferenceStoreTest, DamagedStoreKeepsEveryEntryOffTheBadPages) {
    constexpr int Count = 400;
    {
        PreferenceStore store(dir, &log);
        for (int i = 0; i < Count; ++i) SetValue(store, SalvageKey(i), SalvageValue(i));
    }
    const std::string valid = ReadBytes(StoreFile());
    ASSERT_EQ(valid.size() % PageSize, 0u);
    const std::size_t pages = valid.size() / PageSize;
    ASSERT_GE(pages, 15u);
    // Page 1 holds the schema and page 2 the table's root; the pages after it are leaves. The
    // smallest and the largest key are never dividers, so their pages are the outer leaves.
    const auto pageHolding = [&](const std::string& key) { return valid.find(key) / PageSize; };
    const std::vector<std::vector<std::size_t>> badPages = {
        {pages / 2},
        {3, pages / 2, pages - 2},
        {pageHolding(SalvageKey(0)), pages / 2},
        {pages / 2, pageHolding(SalvageKey(Count - 1))},
    };
    for (const auto& bad : badPages) {
        SCOPED_TRACE(::testing::PrintToString(bad));
        log.Clear();
        std::string bytes = valid;
        for (const std::size_t page : bad) GarblePage(bytes, page);
        for (const auto& file : fs::directory_iterator(dir)) fs::remove(file.path());
        WriteBytes(StoreFile(), bytes);

        PreferenceStore store(dir, &log);
        ASSERT_TRUE(store.MovedAsideFile().has_value());
        EXPECT_TRUE(SameBytes(ReadBytes(*store.MovedAsideFile()), bytes));
        // The lost keys, as runs of consecutive keys.
        std::vector<std::pair<int, int>> runs;
        int recovered = 0;
        for (int i = 0; i < Count; ++i) {
            const auto entry = store.Get(SalvageKey(i));
            if (entry) {
                ++recovered;
                EXPECT_TRUE(SameValue(entry->value, SalvageValue(i))) << SalvageKey(i);
            } else if (!runs.empty() && runs.back().second == i - 1) {
                runs.back().second = i;
            } else {
                runs.emplace_back(i, i);
            }
        }
        // Each bad page costs one run of keys, fewer than a page can hold.
        ASSERT_EQ(runs.size(), bad.size()) << ::testing::PrintToString(runs);
        for (const auto& [first, last] : runs) EXPECT_LT(last - first + 1, 60);
        EXPECT_EQ(store.Entries().size(), static_cast<std::size_t>(recovered));
        const auto errors = ErrorMessages();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("recovered " + std::to_string(recovered) + " entries"),
                  std::string::npos)
            << errors[0];
        // The log names the keys around each gap.
        std::string gaps;
        for (const auto& [first, last] : runs) {
            std::string gap;
            if (first > 0) gap += "after '" + SalvageKey(first - 1) + "'";
            if (first > 0 && last + 1 < Count) gap += " and ";
            if (last + 1 < Count) gap += "before '" + SalvageKey(last + 1) + "'";
            gaps += (gaps.empty() ? "the entries " : ", ") + gap;
        }
        EXPECT_NE(errors[0].find(gaps + " could not be read"), std::string::npos) << errors[0];

        // The recovered store is the store from now on: a real file, and no build file left.
        EXPECT_TRUE(store.SetString("after", "salvage"));
        for (const auto& file : fs::directory_iterator(dir))
            EXPECT_EQ(file.path().filename().string().find(".salvage-"), std::string::npos);
        PreferenceStore reopened(dir, &log);
        EXPECT_FALSE(reopened.MovedAsideFile().has_value());
        EXPECT_EQ(reopened.Entries().size(), static_cast<std::size_t>(recovered) + 1);
    }
}

TEST_F(PreferenceStoreTest, RecoveredEntriesLeftBesideAMissingStoreAreTakenUp) {
    // A crash after the damaged file was moved aside and before the recovered store took its
    // place leaves the recovered store under its build name.
    {
        PreferenceStore built(dir / "build", &log);
        built.SetInt("coins", 7);
    }
    fs::rename(dir / "build" / PreferenceStore::FileName, StoreFile().string() + ".salvage-4242");
    PreferenceStore store(dir, &log);
    EXPECT_EQ(store.GetInt("coins"), 7);
    EXPECT_FALSE(fs::exists(StoreFile().string() + ".salvage-4242"));
    EXPECT_FALSE(store.MovedAsideFile().has_value());
}

// A store whose last `count` writes sit in its write-ahead log: the writer ends without closing.
void WriteWithoutCheckpoint(const fs::path& directory, int count) {
    const pid_t child = Fork([&] {
        PreferenceStore store(directory);
        for (int i = 0; i < count; ++i) store.SetString("wal." + std::to_string(i), "value");
        ::_exit(0);  // with the store open: closing would checkpoint the log away
        return 1;
    });
    ASSERT_GT(child, 0);
    ASSERT_EQ(WaitExitCode(child), 0);
}

struct WalDamageCase {
    const char* name;
    // Damages the log, whose frames are 24 header bytes and a page each after a 32-byte header.
    std::function<void(std::string& wal, std::size_t frames)> damage;
    bool logged;
};

TEST_F(PreferenceStoreTest, DamagedWriteAheadLogIsLoggedAndKept) {
    constexpr std::size_t Frame = 24 + PageSize;
    const std::vector<WalDamageCase> cases = {
        {"a frame with committed frames after it",
         [](std::string& wal, std::size_t) { wal[32 + 2 * Frame + 24 + 100] ^= 0x5a; }, true},
        {"a garbled header", [](std::string& wal, std::size_t) { wal.replace(0, 8, "garbage!"); },
         true},
        {"cut inside its header", [](std::string& wal, std::size_t) { wal.resize(20); }, true},
        // What a crash in the middle of the last write leaves: no returned write is in it.
        {"the last frame torn",
         [](std::string& wal, std::size_t frames) {
             wal[32 + (frames - 1) * Frame + 24 + 100] ^= 0x5a;
         },
         false},
        {"a last frame cut short",
         [](std::string& wal, std::size_t) { wal.resize(wal.size() - 1000); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        const fs::path storeDir = dir / c.name;
        WriteWithoutCheckpoint(storeDir, 12);
        const fs::path walFile = storeDir / (std::string(PreferenceStore::FileName) + "-wal");
        std::string wal = ReadBytes(walFile);
        const std::size_t frames = (wal.size() - 32) / Frame;
        ASSERT_GE(frames, 6u);
        c.damage(wal, frames);
        WriteBytes(walFile, wal);

        PreferenceStore store(storeDir, &log);
        EXPECT_FALSE(store.MovedAsideFile().has_value());
        const auto errors = ErrorMessages();
        if (!c.logged) {
            EXPECT_TRUE(errors.empty()) << errors.front();
            EXPECT_TRUE(store.HasKey("wal.0"));
            continue;
        }
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("write-ahead log " + walFile.string() + " is damaged"),
                  std::string::npos)
            << errors[0];
        // The damaged log is kept as it was before the store used it.
        bool kept = false;
        for (const auto& file : fs::directory_iterator(storeDir))
            if (file.path().filename().string().starts_with("preferences.db-wal.corrupt-"))
                kept = SameBytes(ReadBytes(file.path()), wal);
        EXPECT_TRUE(kept);
        EXPECT_NE(errors[0].find("kept a copy as " + storeDir.string()), std::string::npos)
            << errors[0];
    }
}

struct ReadOnlyCase {
    const char* name;
    // Makes the store in `directory`.
    std::function<void(const fs::path& directory)> make;
    // Empty: the store reads, with `entries` entries. Otherwise a fragment of the error.
    std::string error;
    std::size_t entries = 0;
};

TEST_F(PreferenceStoreTest, ReadingNeverChangesTheStore) {
    const std::string valid = MakeValidStoreBytes(40);
    const auto file = [](const fs::path& d) { return d / PreferenceStore::FileName; };
    const std::vector<ReadOnlyCase> cases = {
        {"a store with writes in its log", [&](const fs::path& d) { WriteWithoutCheckpoint(d, 5); },
         "", 5},
        {"a damaged store",
         [&](const fs::path& d) {
             std::string bytes = valid;
             GarblePage(bytes, 2);
             WriteBytes(file(d), bytes);
         },
         "is damaged"},
        {"a damaged store with a log beside it",
         [&](const fs::path& d) {
             WriteBytes(file(d), valid.substr(0, 2 * PageSize));
             WriteBytes(file(d).string() + "-wal", "wal bytes");
         },
         "is damaged"},
        {"a text file", [&](const fs::path& d) { WriteBytes(file(d), "theme=dark\n"); },
         "is damaged"},
        {"another table layout",
         [&](const fs::path& d) {
             sqlite3* db = nullptr;
             sqlite3_open(file(d).c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE preferences(name TEXT);", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         "is damaged"},
        {"a zero-length file", [&](const fs::path& d) { WriteBytes(file(d), ""); }, "", 0},
        {"no store", [](const fs::path&) {}, "No such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        const fs::path storeDir = dir / c.name;
        fs::create_directories(storeDir);
        c.make(storeDir);
        auto before = Snapshot(storeDir);
        // Beside a log, SQLite keeps the log's index in the -shm file (derived data, rebuilt
        // whenever it is missing or stale); the store is the file and its log.
        const bool logged = before.contains("preferences.db-wal");
        if (logged) before.erase("preferences.db-shm");
        {
            std::string error;
            const auto store = PreferenceStore::OpenForReading(storeDir, error, &log);
            if (c.error.empty()) {
                ASSERT_TRUE(store) << error;
                EXPECT_EQ(store->Entries().size(), c.entries);
                EXPECT_FALSE(store->MovedAsideFile().has_value());
            } else {
                EXPECT_FALSE(store);
                EXPECT_NE(error.find(file(storeDir).string()), std::string::npos) << error;
                EXPECT_NE(error.find(c.error), std::string::npos) << error;
            }
        }
        auto after = Snapshot(storeDir);
        if (logged) after.erase("preferences.db-shm");
        EXPECT_TRUE(SameFiles(after, before));
        EXPECT_TRUE(ErrorMessages().empty());
    }
}

}  // namespace
}  // namespace engine
