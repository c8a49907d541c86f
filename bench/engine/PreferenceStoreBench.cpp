// The preference store beside raw prepared SQLite statements on the same kind of file (WAL,
// synchronous=NORMAL), in the same run; the cost of Save() to its caller (the syncer thread then
// syncs) and until the sync is done, with their p99, beside a raw checkpoint; and
// opening a store whose log holds unsaved writes, beside SQLite's own open and check.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/TempDirectory.h"
#include "engine/log/EngineLog.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/WalCheck.h"

namespace {

namespace fs = std::filesystem;

// The write loops wrap their counter at this number, so after the first 1000 writes they update
// existing rows and the table stops growing.
constexpr int KeyCount = 1000;
// Ten batches of this size go once round the 1000 keys, so within one batch no key is written
// twice.
constexpr int WritesPerSave = 100;
// With 400 samples the p99 is read at index 395 of the sorted times, which leaves four slower
// samples above it.
constexpr int SaveSamples = 400;

// Built on the first call and kept for the whole process. The benchmarks take the reference before
// their loops, so building the key strings is not timed.
const std::vector<std::string>& Keys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> result;
        for (int i = 0; i < KeyCount; ++i) result.push_back("settings.key." + std::to_string(i));
        return result;
    }();
    return keys;
}

// Text values of equal length that differ, so that each write really changes its row (SQLite
// skips writing a page when an update stores the same bytes). Seven values over 1000 keys: a
// key's next write always gets another value.
constexpr std::size_t TextValueCount = 7;

// Wraps any index into the seven values. Key 0 is written at i = 0 with value 0 and again at i =
// 1000 with value 6, since 1000 % 7 is 6. The single digit at the end keeps each value at 32
// bytes.
const std::string& TextValue(std::size_t i) {
    static const std::vector<std::string> values = [] {
        std::vector<std::string> result;
        for (std::size_t v = 0; v < TextValueCount; ++v)
            result.push_back("a typical thirty-two byte value" + std::to_string(v));
        return result;
    }();
    return values[i % TextValueCount];
}

// A directory of its own for one benchmark run.
struct TempDirectory : bench_support::TempDirectory {
    TempDirectory() : bench_support::TempDirectory("zoofold-prefs-bench") {}
};

// The baseline: the leanest hand-written key-value table with prepared statements, opened with
// the store's journal mode and synchronous setting.
class RawTable {
  public:
    // Results are not looked at one by one here: a statement that cannot be prepared stays null,
    // and Ready() reports that.
    explicit RawTable(const fs::path& directory) {
        sqlite3_open_v2((directory / "raw.db").c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        // Waits up to two seconds for a lock held by another connection before a call gives up as
        // busy.
        sqlite3_busy_timeout(db_, 2000);
        // The table must exist before the statements below are prepared, because SQLite resolves
        // table and column names at that point. WITHOUT ROWID keeps the values in the primary
        // key's own tree, so a look-up searches one tree and not two.
        sqlite3_exec(
            db_,
            "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
            "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID;",
            nullptr, nullptr, nullptr);
        // One statement serves both the first write of a key and later ones. The persistent flag
        // tells SQLite that the statement will be kept and used many times.
        sqlite3_prepare_v3(db_,
                           "INSERT INTO kv(key, value) VALUES(?1, ?2) "
                           "ON CONFLICT(key) DO UPDATE SET value = excluded.value;",
                           -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr);
        sqlite3_prepare_v3(db_, "SELECT value FROM kv WHERE key = ?1;", -1,
                           SQLITE_PREPARE_PERSISTENT, &select_, nullptr);
    }
    // Statements go before the connection: sqlite3_close_v2 would otherwise put off the real close
    // until the last of them is finalized. Finalizing a null statement does nothing, so a
    // half-opened table can be destroyed too.
    ~RawTable() {
        sqlite3_finalize(upsert_);
        sqlite3_finalize(select_);
        sqlite3_close_v2(db_);
    }
    // A copy would finalize the same statements and close the same connection a second time.
    RawTable(const RawTable&) = delete;
    RawTable& operator=(const RawTable&) = delete;

    [[nodiscard]] bool Ready() const noexcept { return upsert_ && select_; }

    bool SetInt(const std::string& key, std::int64_t value) {
        // SQLITE_STATIC makes SQLite use the caller's bytes without copying them, so the key must
        // stay unchanged until the step is done. Each call binds both parameters anew, so old
        // pointers are not read later.
        sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_int64(upsert_, 2, value);
        // No transaction is opened around the upsert, so each call is a commit of its own.
        const bool ok = sqlite3_step(upsert_) == SQLITE_DONE;
        // Without the reset, the binds of the next call would be refused, as a stepped statement
        // takes no new values. The result is saved beforehand, so it is the step's own.
        sqlite3_reset(upsert_);
        return ok;
    }

    bool SetString(const std::string& key, const std::string& value) {
        sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        // The value is bound without a copy as well; both strings belong to the caller and outlive
        // the step.
        sqlite3_bind_text(upsert_, 2, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
        const bool ok = sqlite3_step(upsert_) == SQLITE_DONE;
        sqlite3_reset(upsert_);
        return ok;
    }

    // Gives 0 for a key that is absent or a step that fails, so a caller cannot tell these from a
    // stored 0.
    std::int64_t GetInt(const std::string& key) {
        sqlite3_bind_text(select_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        std::int64_t value = 0;
        if (sqlite3_step(select_) == SQLITE_ROW) value = sqlite3_column_int64(select_, 0);
        // The step stops at the row, with the read still open. The reset ends that read, which
        // would otherwise hold on to its snapshot of the log and limit later checkpoints.
        sqlite3_reset(select_);
        return value;
    }

    // Copied out, as a caller needs the text after the statement is reset.
    std::string GetString(const std::string& key) {
        sqlite3_bind_text(select_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        // Stays empty when the key has no row.
        std::string value;
        if (sqlite3_step(select_) == SQLITE_ROW)
            value.assign(reinterpret_cast<const char*>(sqlite3_column_text(select_, 0)),
                         static_cast<std::size_t>(sqlite3_column_bytes(select_, 0)));
        sqlite3_reset(select_);
        return value;
    }

    // Under synchronous=NORMAL in WAL mode ordinary commits do not sync; the syncs fall here,
    // where the log is moved into the main file. The passive mode does not wait for other readers
    // or writers, and this benchmark has no other connection that could hold it up.
    bool Checkpoint() {
        return sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                         nullptr) == SQLITE_OK;
    }

  private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
};

// A store with its log; a benchmark whose store logged an error reports that instead of a time.
struct StoreUnderTest {
    // The order of these members matters: they are destroyed in reverse, so the store goes first,
    // while the log it points to and the directory of its files still exist.
    TempDirectory dir;
    engine::EngineLog log;
    engine::PreferenceStore store;

    StoreUnderTest() : store(dir.Path(), &log) {}

    // Called after the timed loop, so reading the log adds nothing to the times.
    void Check(benchmark::State& state) const {
        if (log.Count(engine::LogLevel::Error) > 0)
            state.SkipWithError(log.Entries().front().message.c_str());
    }
};

void BM_Store_SetInt(benchmark::State& state) {
    StoreUnderTest s;
    const auto& keys = Keys();
    std::int64_t i = 0;
    for (auto _ : state) {
        // The counter is also the value, so each write changes its row: key 5 gets 5, then 1005,
        // then 2005.
        s.store.SetInt(keys[static_cast<std::size_t>(i % KeyCount)], i);
        ++i;
    }
    s.Check(state);
}

void BM_Raw_SetInt(benchmark::State& state) {
    TempDirectory dir;
    RawTable raw(dir.Path());
    const auto& keys = Keys();
    std::int64_t i = 0;
    // Starts from the state of the statements and then collects the result of each write, so one
    // test after the loop covers the whole run without a branch inside it.
    bool ok = raw.Ready();
    for (auto _ : state) {
        ok &= raw.SetInt(keys[static_cast<std::size_t>(i % KeyCount)], i);
        ++i;
    }
    if (!ok) state.SkipWithError("raw upsert failed");
}

void BM_Store_SetString(benchmark::State& state) {
    StoreUnderTest s;
    const auto& keys = Keys();
    std::size_t i = 0;
    for (auto _ : state) {
        // Key and text come from the same counter, the same sequence that the raw table gets
        // below.
        s.store.SetString(keys[i % KeyCount], TextValue(i));
        ++i;
    }
    s.Check(state);
}

void BM_Raw_SetString(benchmark::State& state) {
    TempDirectory dir;
    RawTable raw(dir.Path());
    const auto& keys = Keys();
    std::size_t i = 0;
    bool ok = raw.Ready();
    for (auto _ : state) {
        ok &= raw.SetString(keys[i % KeyCount], TextValue(i));
        ++i;
    }
    if (!ok) state.SkipWithError("raw upsert failed");
}

void BM_Store_GetInt(benchmark::State& state) {
    StoreUnderTest s;
    const auto& keys = Keys();
    // Every key is written before the loop, so each timed read finds an entry.
    for (int k = 0; k < KeyCount; ++k) s.store.SetInt(keys[static_cast<std::size_t>(k)], k);
    std::size_t i = 0;
    std::int64_t sum = 0;
    for (auto _ : state) sum += s.store.GetInt(keys[i++ % KeyCount], -1);
    // Uses the sum, so that the compiler cannot drop the reads as having no effect.
    benchmark::DoNotOptimize(sum);
    s.Check(state);
}

void BM_Raw_GetInt(benchmark::State& state) {
    TempDirectory dir;
    RawTable raw(dir.Path());
    const auto& keys = Keys();
    // The same contents as in the store's benchmark: key k holds the number k.
    for (int k = 0; k < KeyCount; ++k) raw.SetInt(keys[static_cast<std::size_t>(k)], k);
    std::size_t i = 0;
    std::int64_t sum = 0;
    for (auto _ : state) sum += raw.GetInt(keys[i++ % KeyCount]);
    benchmark::DoNotOptimize(sum);
    if (!raw.Ready()) state.SkipWithError("raw table not ready");
}

void BM_Store_GetString(benchmark::State& state) {
    StoreUnderTest s;
    const auto& keys = Keys();
    for (std::size_t k = 0; k < keys.size(); ++k) s.store.SetString(keys[k], TextValue(k));
    std::size_t i = 0;
    for (auto _ : state) {
        // The string is made anew in each pass. At 32 characters it is too long for the inline
        // buffer of the common standard libraries, so the time includes an allocation, as it does
        // for the raw table.
        std::string value = s.store.GetString(keys[i++ % KeyCount]);
        benchmark::DoNotOptimize(value);
    }
    s.Check(state);
}

void BM_Raw_GetString(benchmark::State& state) {
    TempDirectory dir;
    RawTable raw(dir.Path());
    const auto& keys = Keys();
    for (std::size_t k = 0; k < keys.size(); ++k) raw.SetString(keys[k], TextValue(k));
    std::size_t i = 0;
    for (auto _ : state) {
        // Building and destroying the returned string is part of the timed work here too.
        std::string value = raw.GetString(keys[i++ % KeyCount]);
        benchmark::DoNotOptimize(value);
    }
    if (!raw.Ready()) state.SkipWithError("raw table not ready");
}

// Median and tail of per-call times, as counters in microseconds.
void ReportPercentiles(benchmark::State& state, std::vector<double> seconds) {
    // Without this, size() - 1 below would wrap round to a huge index, and back() would read from
    // an empty vector.
    if (seconds.empty()) return;
    std::sort(seconds.begin(), seconds.end());
    const auto at = [&](double q) {
        // Rounds down to a sample that was really measured and does not interpolate. For 400
        // samples the median is at 0.50 * 399 = 199.5, so index 199; a single sample gives index 0
        // for both.
        const auto index = static_cast<std::size_t>(q * static_cast<double>(seconds.size() - 1));
        return seconds[index] * 1e6;
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = seconds.back() * 1e6;
}

// Each sample: WritesPerSave writes (untimed), then one timed Save() of them; `untilSynced`
// times the wait for the syncer too, else it is waited for untimed.
void StoreSave(benchmark::State& state, bool untilSynced) {
    StoreUnderTest s;
    const auto& keys = Keys();
    std::vector<double> samples;
    std::int64_t n = 0;
    for (auto _ : state) {
        // n runs on across samples: the first batch writes keys 0 to 99, the eleventh starts again
        // at key 0 with the value 1000.
        for (int w = 0; w < WritesPerSave; ++w, ++n)
            s.store.SetInt(keys[static_cast<std::size_t>(n % KeyCount)], n);
        const auto start = std::chrono::steady_clock::now();
        s.store.Save();
        // Falls inside the timed span only for the variant that measures the complete sync.
        if (untilSynced) s.store.WaitForSaved();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        // Comes after the clock is read. It keeps a sync still running in the background from
        // overlapping the next batch of writes and slowing the next sample.
        s.store.WaitForSaved();
        // Takes effect through UseManualTime() at the registration; the framework's own clock
        // would count the untimed writes as well.
        state.SetIterationTime(took.count());
        samples.push_back(took.count());
    }
    ReportPercentiles(state, std::move(samples));
    s.Check(state);
}

void BM_Store_Save(benchmark::State& state) {
    // The time the caller is held up by Save(), with the syncer's work left out.
    StoreSave(state, false);
}

void BM_Store_SaveUntilSynced(benchmark::State& state) {
    // The figure to set beside the raw checkpoint, which likewise returns only when its work is
    // over.
    StoreSave(state, true);
}

void BM_Raw_Checkpoint(benchmark::State& state) {
    TempDirectory dir;
    RawTable raw(dir.Path());
    const auto& keys = Keys();
    std::vector<double> samples;
    std::int64_t n = 0;
    bool ok = raw.Ready();
    for (auto _ : state) {
        // The same batches of keys and values as in StoreSave, so both logs receive the same
        // logical writes.
        for (int w = 0; w < WritesPerSave; ++w, ++n)
            raw.SetInt(keys[static_cast<std::size_t>(n % KeyCount)], n);
        const auto start = std::chrono::steady_clock::now();
        ok &= raw.Checkpoint();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        samples.push_back(took.count());
    }
    ReportPercentiles(state, std::move(samples));
    if (!ok) state.SkipWithError("raw checkpoint failed");
}

// A store of KeyCount entries whose last LoggedWrites writes are still in its log, as a game
// that ended without a checkpoint leaves it. Each sample opens a fresh copy of it.
constexpr int LoggedWrites = 900;

class LoggedStore {
  public:
    // SQLite folds the log into the main file when the last connection closes, so a store closed
    // in the normal way leaves nothing to open from. A child process therefore writes the store
    // and exits without running destructors, and the parent then reads both files.
    LoggedStore() {
        const fs::path made = dir_.Path() / "made";
        const pid_t child = ::fork();
        if (child == 0) {
            {
                // The inner scope closes this first store, so its 1000 entries are in the main
                // file before the second store begins the log that is kept.
                engine::PreferenceStore store(made);
                for (const auto& key : Keys()) store.SetString(key, TextValue(0));
            }
            engine::PreferenceStore store(made);
            // 900 is below the number of keys, so keys 0 to 899 are each written once and the last
            // 100 are found only in the main file.
            for (int i = 0; i < LoggedWrites; ++i)
                store.SetString(Keys()[static_cast<std::size_t>(i % KeyCount)], TextValue(i + 1));
            ::_exit(0);  // with the store open: its log stays
        }
        int status = 0;
        // A failed fork gives -1 and ends the test at once. Otherwise the child must have been
        // waited for, have exited by itself and have returned 0.
        ready_ = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                 WEXITSTATUS(status) == 0;
        // Read only after the wait, when the child can no longer change the files.
        main_ = Read(made / engine::PreferenceStore::FileName);
        wal_ = Read(made / (std::string(engine::PreferenceStore::FileName) + "-wal"));
        // A WAL file starts with a header of 32 bytes, so only a longer one can hold logged pages.
        ready_ = ready_ && !main_.empty() && wal_.size() > 32;
    }
    [[nodiscard]] bool Ready() const noexcept { return ready_; }
    // A fresh copy of the store and its log in `directory` (no index: SQLite rebuilds it).
    void CopyTo(const fs::path& directory) const {
        std::error_code ec;
        // Clears the whole directory, so that no index file from the last sample is left beside
        // the fresh log.
        fs::remove_all(directory, ec);
        fs::create_directories(directory);
        Write(directory / engine::PreferenceStore::FileName, main_);
        Write(directory / (std::string(engine::PreferenceStore::FileName) + "-wal"), wal_);
    }
    [[nodiscard]] const fs::path& Scratch() const noexcept { return dir_.Path(); }

  private:
    // A file that cannot be opened gives an empty string, which the constructor turns into a store
    // that is not ready.
    static std::string Read(const fs::path& file) {
        std::string data;
        if (FILE* in = std::fopen(file.c_str(), "rb")) {
            char buffer[65536];
            std::size_t n = 0;
            while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) data.append(buffer, n);
            std::fclose(in);
        }
        return data;
    }
    static void Write(const fs::path& file, const std::string& data) {
        if (FILE* out = std::fopen(file.c_str(), "wb")) {
            std::fwrite(data.data(), 1, data.size(), out);
            std::fclose(out);
        }
    }
    TempDirectory dir_;
    // Both files are held in memory, so each copy starts from the same bytes whatever the opened
    // copies did to theirs.
    std::string main_, wal_;
    bool ready_ = false;
};

// The store's open: the log check, SQLite's open and quick_check, the schema and statements.
void BM_Store_OpenWithLog(benchmark::State& state) {
    LoggedStore logged;
    const fs::path copy = logged.Scratch() / "copy";
    // Declared outside the loop so that it outlives each store and gathers the errors of all
    // samples for the test at the end.
    engine::EngineLog log;
    for (auto _ : state) {
        // Each sample needs a new copy, since opening and closing a store uses up its log.
        logged.CopyTo(copy);
        const auto start = std::chrono::steady_clock::now();
        // The store is destroyed at the end of the loop body, after the time was taken, so its
        // close is not measured. It is also gone before the next CopyTo() removes its files.
        auto store = std::make_unique<engine::PreferenceStore>(copy, &log);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
    }
    if (!logged.Ready()) state.SkipWithError("no logged store");
    if (log.Count(engine::LogLevel::Error) > 0)
        state.SkipWithError(log.Entries().front().message.c_str());
}

// SQLite's own open of the same copy with the same check, statements and mode.
void BM_Raw_OpenWithLog(benchmark::State& state) {
    LoggedStore logged;
    const fs::path copy = logged.Scratch() / "copy";
    bool ok = logged.Ready();
    for (auto _ : state) {
        logged.CopyTo(copy);
        const auto start = std::chrono::steady_clock::now();
        sqlite3* db = nullptr;
        ok &= sqlite3_open_v2((copy / engine::PreferenceStore::FileName).c_str(), &db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK;
        sqlite3_stmt* check = nullptr;
        // SQLite does not read the database when it is opened. The first statement that needs the
        // file does so, and recovering the log falls into this part of the timed span.
        sqlite3_prepare_v2(db, "PRAGMA quick_check;", -1, &check, nullptr);
        ok &= sqlite3_step(check) == SQLITE_ROW;
        sqlite3_finalize(check);
        sqlite3_stmt* select = nullptr;
        // Can be prepared only if the table and its columns are there, so this also confirms that
        // the child's schema arrived in the copy.
        ok &= sqlite3_prepare_v3(db, "SELECT type, value FROM preferences WHERE key = ?1;", -1,
                                 SQLITE_PREPARE_PERSISTENT, &select, nullptr) == SQLITE_OK;
        ok &= sqlite3_exec(db, "PRAGMA synchronous=NORMAL; PRAGMA journal_mode=WAL;", nullptr,
                           nullptr, nullptr) == SQLITE_OK;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        // Cleaning up comes after the time is set, as for the store: closing the last connection
        // would add a checkpoint to the sample.
        sqlite3_finalize(select);
        sqlite3_close_v2(db);
    }
    if (!ok) state.SkipWithError("raw open failed");
}

// The log check alone, on the same log.
void BM_WalCheck(benchmark::State& state) {
    LoggedStore logged;
    const fs::path copy = logged.Scratch() / "copy";
    // One copy serves all iterations, because nothing opens the store between the checks.
    logged.CopyTo(copy);
    const fs::path wal = copy / (std::string(engine::PreferenceStore::FileName) + "-wal");
    bool sound = true;
    // An empty result means that no damage was found; a single finding in any pass makes the run
    // report an error.
    for (auto _ : state) sound &= !engine::FindWalDamage(wal).has_value();
    std::error_code ec;
    // Puts the size of the log beside the time, as the two belong together: a log of 2 MiB shows
    // as 2048.
    state.counters["log_kib"] = static_cast<double>(fs::file_size(wal, ec)) / 1024.0;
    if (!logged.Ready() || !sound) state.SkipWithError("no sound logged store");
}

}  // namespace

BENCHMARK(BM_Store_SetInt);
BENCHMARK(BM_Raw_SetInt);
BENCHMARK(BM_Store_SetString);
BENCHMARK(BM_Raw_SetString);
BENCHMARK(BM_Store_GetInt);
BENCHMARK(BM_Raw_GetInt);
BENCHMARK(BM_Store_GetString);
BENCHMARK(BM_Raw_GetString);
// The fixed count gives the percentiles the same number of samples in each run. Left to itself,
// the framework would choose it from the manual times, which leave out the writes.
BENCHMARK(BM_Store_Save)->UseManualTime()->Iterations(SaveSamples)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Store_SaveUntilSynced)
    ->UseManualTime()
    ->Iterations(SaveSamples)
    ->Unit(benchmark::kMicrosecond);
// Registered with the same count and unit as the two save benchmarks, so the percentiles can be
// compared directly.
BENCHMARK(BM_Raw_Checkpoint)
    ->UseManualTime()
    ->Iterations(SaveSamples)
    ->Unit(benchmark::kMicrosecond);
// Fewer samples than for the saves, as each one also writes a full copy of the store, which the
// manual time does not show.
BENCHMARK(BM_Store_OpenWithLog)->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Raw_OpenWithLog)->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);
// Needs no manual time: the copy is made before the loop, so the loop holds nothing but the check.
BENCHMARK(BM_WalCheck)->Unit(benchmark::kMicrosecond);
