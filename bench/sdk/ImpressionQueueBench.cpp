// Adding one impression to the tracker's queue with 10, 1,000 and 10,000 records waiting: the
// record built, the whole list rewritten into the preference store and the store's flush asked
// for. The flush runs on the store's syncer thread: BM_Tracker_AddImpression times the calling
// thread, BM_Tracker_AddImpressionUntilSynced the same until the syncer is done, and
// BM_Store_SyncAfterWrite the syncer's round alone.
// Beside it, in the same run: a bare nlohmann-json dump of the same list plus one prepared
// SQLite upsert on a file of the same kind (WAL, synchronous=NORMAL), without and with a
// checkpoint. Both grow the stored row by one record from the same synced state: a write that
// only changes bytes in place would let SQLite rewrite a single page of the row.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "bench/support/TempDirectory.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "sdk/Ravelin.h"
#include "sdk/revenue/AdImpressionTracker.h"

namespace {

namespace fs = std::filesystem;
using ravelin::AdImpressionTracker;

// A directory of its own for one benchmark run.
struct TempDirectory : bench_support::TempDirectory {
    TempDirectory() : bench_support::TempDirectory("zoofold-impression-bench") {}
};

// An impression as the ad network reports it, with a distinct value per record.
nlohmann::json Impression(std::int64_t i) {
    return {{"adUnit", "rewarded_video"},
            {"placement", "Claim"},
            {"adNetwork", "sandbox"},
            {"instanceName", "Sandbox"},
            {"country", "US"},
            {"revenue", 0.0123},
            {"precision", "BID"},
            {"auctionId", "b3f1c2d4-" + std::to_string(1000000 + i)}};
}

// The record the tracker keeps for it.
nlohmann::json Record(std::int64_t i) {
    nlohmann::json record = Impression(i);
    record["ad_mediation"] = "IronSource";
    record["app_id"] = "zoofold-android";
    record["appsflyer_id"] = "1766620800000-4816250331270981263";
    record["server_version"] = "v1";
    record["event_timestamp"] = "1766620800";
    return record;
}

// Never answers: the queue only grows while measuring.
class SilentEndpoint final : public ravelin::IImpressionTransport {
  public:
    tessary::Task<ravelin::ImpressionAnswer> Post(std::string, std::string,
                                                  tessary::CancellationToken) override {
        return source_.GetTask();
    }

  private:
    tessary::TaskSource<ravelin::ImpressionAnswer> source_;
};

// The tracker on a store that holds `waiting` records, synced as the previous addition left it.
struct TrackerFixture {
    explicit TrackerFixture(std::int64_t records) : waiting(records) {
        options.persistentDataPath = directory.Path();
        options.echoLogToStderr = false;
        options.batchMode = true;
        engine = std::make_unique<engine::Engine>(options);
        (void)ravelin::Ravelin::Instance();
        AdImpressionTracker::SetTransport(std::make_shared<SilentEndpoint>());
        nlohmann::json list = nlohmann::json::array();
        for (std::int64_t i = 0; i < waiting; ++i) list.push_back(Record(i));
        stored = list.dump();
    }

    // A fresh tracker over the stored list of `waiting` records.
    AdImpressionTracker& Prepare() {
        if (auto* old = engine->FindObject(AdImpressionTracker::ObjectName))
            engine->DestroyImmediate(old);
        engine->Prefs().SetString(AdImpressionTracker::ImpressionListKey, stored);
        engine->Prefs().Save();
        engine->Prefs().WaitForSaved();
        auto& tracker = engine->CreateObject(AdImpressionTracker::ObjectName)
                            .AddComponent<AdImpressionTracker>();
        tracker.Initialize();
        return tracker;
    }

    TempDirectory directory;
    engine::EngineOptions options;
    std::unique_ptr<engine::Engine> engine;
    std::int64_t waiting;
    std::string stored;
};

void TrackerAddImpression(benchmark::State& state, bool untilSynced) {
    TrackerFixture fixture(state.range(0));
    const nlohmann::json impression = Impression(fixture.waiting);
    AdImpressionTracker* tracker = nullptr;
    // The previous addition is checked, and its syncer round waited for, outside the timing.
    const auto checkPrevious = [&] {
        if (!tracker) return true;
        fixture.engine->Prefs().WaitForSaved();
        return tracker->Impressions().size() == static_cast<std::size_t>(fixture.waiting + 1);
    };
    for (auto _ : state) {
        state.PauseTiming();
        if (!checkPrevious()) {
            state.SkipWithError("the queue did not grow by one");
            break;
        }
        tracker = &fixture.Prepare();
        state.ResumeTiming();

        tracker->TrackImpression(&impression, "IronSource", 0.0123);
        if (untilSynced) fixture.engine->Prefs().WaitForSaved();
    }
    if (!checkPrevious()) state.SkipWithError("the queue did not grow by one");
    state.counters["list_bytes"] = static_cast<double>(
        fixture.engine->Prefs().GetString(AdImpressionTracker::ImpressionListKey).size());
}

void BM_Tracker_AddImpression(benchmark::State& state) {
    TrackerAddImpression(state, false);
}

// Wall time: the syncer's work is on another thread.
void BM_Tracker_AddImpressionUntilSynced(benchmark::State& state) {
    TrackerAddImpression(state, true);
}

// The syncer's round after one addition's write (the list of `waiting` records plus one): the
// Save() and the wait for it, nothing else.
void BM_Store_SyncAfterWrite(benchmark::State& state) {
    TrackerFixture fixture(state.range(0));
    nlohmann::json list = nlohmann::json::parse(fixture.stored);
    list.push_back(Record(fixture.waiting));
    const std::string grown = list.dump();
    engine::PreferenceStore& prefs = fixture.engine->Prefs();
    for (auto _ : state) {
        state.PauseTiming();
        prefs.SetString(AdImpressionTracker::ImpressionListKey, fixture.stored);
        prefs.Save();
        prefs.WaitForSaved();
        prefs.SetString(AdImpressionTracker::ImpressionListKey, grown);
        state.ResumeTiming();

        prefs.Save();
        prefs.WaitForSaved();
    }
}

// The same addition written by hand: the row holds the list of `waiting` records, synced, as
// the tracker's store holds it; timed are the dump of the grown list, one prepared upsert and
// (flushed) a checkpoint. Unflushed, the log is checkpointed between the timed writes once it
// holds 1,000 pages, as the store's syncer does beside its caller.
void RawDumpAndUpsert(benchmark::State& state, bool checkpoint) {
    const auto waiting = static_cast<std::int64_t>(state.range(0));
    TempDirectory directory;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((directory.Path() / "raw.db").c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the database");
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL;"
                 "CREATE TABLE IF NOT EXISTS preferences(key TEXT PRIMARY KEY NOT NULL, type "
                 "INTEGER NOT NULL, value) WITHOUT ROWID;",
                 nullptr, nullptr, nullptr);
    // Replaces the automatic checkpoint, which would run inside a timed upsert.
    int logPages = 0;
    sqlite3_wal_hook(
        db,
        [](void* pages, sqlite3*, const char*, int count) {
            *static_cast<int*>(pages) = count;
            return SQLITE_OK;
        },
        &logPages);
    sqlite3_stmt* upsert = nullptr;
    sqlite3_prepare_v3(db,
                       "INSERT INTO preferences(key, type, value) VALUES(?1, 0, ?2) "
                       "ON CONFLICT(key) DO UPDATE SET type = 0, value = excluded.value;",
                       -1, SQLITE_PREPARE_PERSISTENT, &upsert, nullptr);
    const std::string key = AdImpressionTracker::ImpressionListKey;
    const auto write = [&](const std::string& text) {
        sqlite3_bind_text(upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_text(upsert, 2, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(upsert);
        sqlite3_reset(upsert);
        return rc == SQLITE_DONE;
    };

    nlohmann::json list = nlohmann::json::array();
    for (std::int64_t i = 0; i < waiting; ++i) list.push_back(Record(i));
    const std::string before = list.dump();
    list.push_back(Record(waiting));
    for (auto _ : state) {
        state.PauseTiming();
        // The waiting list back in place and on disk (a commit that syncs the log).
        sqlite3_exec(db, "PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
        const bool restored = write(before);
        sqlite3_exec(db, "PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
        if (logPages >= 1000)
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        if (!restored) {
            state.SkipWithError("restoring the row failed");
            break;
        }
        state.ResumeTiming();
        const std::string text = list.dump();
        if (!write(text)) state.SkipWithError("upsert failed");
        if (checkpoint)
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        benchmark::DoNotOptimize(text.data());
    }
    sqlite3_finalize(upsert);
    sqlite3_close_v2(db);
}

void BM_Raw_DumpAndUpsert(benchmark::State& state) {
    RawDumpAndUpsert(state, false);
}

void BM_Raw_DumpUpsertAndCheckpoint(benchmark::State& state) {
    RawDumpAndUpsert(state, true);
}

BENCHMARK(BM_Tracker_AddImpression)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tracker_AddImpressionUntilSynced)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Store_SyncAfterWrite)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Raw_DumpAndUpsert)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Raw_DumpUpsertAndCheckpoint)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
