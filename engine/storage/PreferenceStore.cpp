#include "engine/storage/PreferenceStore.h"

#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/log/EngineLog.h"
#include "engine/storage/StoreSalvage.h"
#include "engine/storage/WalCheck.h"

namespace engine {

namespace fs = std::filesystem;

std::string_view ToString(PreferenceType type) noexcept {
    switch (type) {
        case PreferenceType::Text:
            return "text";
        case PreferenceType::Int:
            return "int";
        case PreferenceType::Float:
            return "float";
    }
    return "text";
}

std::string PreferenceEntry::ValueText() const {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    std::array<char, 32> buffer{};
    std::to_chars_result result{};
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), *integer);
    else
        result =
            std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::get<double>(value));
    return std::string(buffer.data(), result.ptr);
}

namespace {

// A default string_view has no data pointer, which SQLite would bind as NULL.
const char* Bytes(std::string_view text) noexcept {
    return text.data() ? text.data() : "";
}

// The address that opens `path` for reading. Without a log beside it everything is in the file,
// which is then read as it stands: a store in WAL mode would otherwise get an empty log and its
// index created beside it.
std::string ReadOnlyUri(const std::string& path) {
    std::string uri = "file:";
    for (const unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri.push_back(static_cast<char>(c));
        } else {
            static constexpr char Hex[] = "0123456789ABCDEF";
            uri += {'%', Hex[c >> 4], Hex[c & 15]};
        }
    }
    std::error_code ec;
    if (!fs::exists(path + "-wal", ec)) uri += "?immutable=1";
    return uri;
}

// Stored in the `type` column; the numbers are part of the file format.
constexpr int TypeCode(PreferenceType type) noexcept {
    switch (type) {
        case PreferenceType::Text:
            return 0;
        case PreferenceType::Int:
            return 1;
        case PreferenceType::Float:
            return 2;
    }
    return 0;
}

// A text or blob column as bytes; NULL as an empty text.
std::string ColumnString(sqlite3_stmt* statement, int column) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    return bytes ? std::string(bytes, static_cast<std::size_t>(size)) : std::string();
}

std::optional<PreferenceType> TypeFromCode(std::int64_t code) noexcept {
    switch (code) {
        case 0:
            return PreferenceType::Text;
        case 1:
            return PreferenceType::Int;
        case 2:
            return PreferenceType::Float;
        default:
            return std::nullopt;
    }
}

// synchronous=NORMAL in WAL mode writes each commit into the -wal file before the call returns
// and syncs only at checkpoints: a crash of the process cannot lose a returned write (the data
// is in the OS page cache); only a power loss or OS crash can drop the most recent commits.
// Save() has the store's syncer thread sync them.
constexpr const char* SynchronousSql = "PRAGMA synchronous=NORMAL;";
// The log is checkpointed into the main file once it holds this many pages (SQLite's own
// automatic checkpoint, which would run inside the committing call, is off); below it a sync
// of the log alone makes the commits durable. Each completed checkpoint makes the next commit
// start the log afresh, which syncs the log's header in the committing call.
constexpr int CheckpointPages = 1000;
constexpr int MaxLogPages = 4 * CheckpointPages;
constexpr const char* WalSql = "PRAGMA journal_mode=WAL;";
// A no-op when the table exists, whatever its layout.
constexpr const char* SchemaSql =
    "CREATE TABLE IF NOT EXISTS preferences("
    "key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) WITHOUT ROWID;";

// Another process holding the write lock (a second game instance, a tool dumping the store)
// is waited for this long before a call gives up with an error.
constexpr int BusyTimeoutMs = 2000;
// Opening retries this many times, 20 ms apart, while another process holds the locks.
constexpr int OpenAttempts = 100;

bool IsDamage(int rc) noexcept {
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

std::string Timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::array<char, 32> buffer{};
    const std::size_t n = std::strftime(buffer.data(), buffer.size(), "%Y%m%d-%H%M%S", &local);
    return std::string(buffer.data(), n);
}

fs::path WithSuffix(const fs::path& file, std::string_view suffix) {
    fs::path result = file;
    result += suffix;
    return result;
}

// A fresh store holding what could be read from a damaged one is built under this name (plus
// the process id) and renamed into place once the damaged file is moved aside.
constexpr std::string_view SalvageSuffix = ".salvage-";

}  // namespace

// One SQLite connection with its statements prepared once for the store's life, and a mirror
// of every row that reads are served from. Writes go to SQLite first and reach the mirror only
// once committed. Commits by other connections are found through the wal-index header, which
// every commit changes and which SQLite keeps in memory shared between processes; only when it
// changed does a read ask SQLite (`PRAGMA data_version`) and reload the rows. The store is meant
// for the main thread; the mutex makes stray calls from other threads safe and costs an
// uncontended lock per call. Within a batch the mirror takes each write at once (the batch's
// thread holds the mutex) and is reloaded when the batch did not commit.
struct PreferenceStore::Impl {
    enum class Statement { Upsert, Delete, DeleteAll, Entries, DataVersion, Begin, Commit, Count };
    // A store file; the in-memory fallback; an existing file opened for reading only.
    enum class Mode { File, Memory, ReadOnly };

    fs::path directory;
    fs::path file;
    EngineLog* log = nullptr;
    std::optional<fs::path> movedAside;

    // Recursive: a batch holds it across the calls made in it.
    mutable std::recursive_mutex mutex;
    sqlite3* db = nullptr;
    Mode mode = Mode::File;
    std::array<sqlite3_stmt*, static_cast<std::size_t>(Statement::Count)> statements{};

    // Every row by key; an empty value for a row of an unknown type, which exists but reads as
    // missing.
    std::map<std::string, std::optional<PreferenceEntry>, std::less<>> mirror;
    bool mirrorLoaded = false;
    std::int64_t dataVersion = 0;
    // The first copy of the wal-index header (its layout is shared by every SQLite version that
    // may open the file at once, so it is stable) and its bytes when the mirror was last known
    // to be current. Null without a write-ahead log: then every read asks SQLite.
    static constexpr std::size_t WalHeaderSize = 48;
    using WalHeader = std::array<unsigned char, WalHeaderSize>;
    const volatile unsigned char* walIndex = nullptr;
    bool walChecked = false;
    WalHeader seenHeader{};

    // Why the last open attempt failed, for the log.
    std::string openError;

    // The syncer: a thread of its own with its own connection, started by the first request.
    // Requests arriving while it syncs are served together by its next round.
    std::mutex syncMutex;
    std::condition_variable syncWake;
    std::condition_variable syncDone;
    std::thread syncer;
    std::uint64_t syncRequested = 0;
    std::uint64_t syncCompleted = 0;
    bool syncStop = false;
    // The syncer waits for a request.
    bool syncIdle = false;
    // Set when the next round must checkpoint whatever the log's size (closing).
    bool checkpointWanted = false;
    // The syncer's failures, logged on the calling thread by the next Save, WaitForSaved or
    // close: a log sink need not be safe to call from another thread.
    std::vector<std::string> syncErrors;
    // Pages in the log after this connection's last commit.
    std::atomic<int> walPages{0};

    // Nesting depth of the batches alive; whether the outermost one opened a transaction; a
    // Save() made in a batch, done once it has committed. Guarded by `mutex`.
    int batchDepth = 0;
    bool batchOpen = false;
    bool saveAfterBatch = false;

    ~Impl() { Close(false); }

    void Error(const std::string& message) const {
        if (log) log->Error(message);
    }

    [[nodiscard]] std::string LastError(int rc) const {
        std::string message = sqlite3_errstr(rc);
        if (db) {
            const char* detail = sqlite3_errmsg(db);
            if (detail && message != detail) {
                message += " (";
                message += detail;
                message += ")";
            }
        }
        return message;
    }

    [[nodiscard]] sqlite3_stmt* Get(Statement which) const {
        return statements[static_cast<std::size_t>(which)];
    }

    void Close(bool keepWal) {
        StopSyncer(!keepWal);
        walIndex = nullptr;
        walChecked = false;
        mirror.clear();
        mirrorLoaded = false;
        for (auto& statement : statements) {
            sqlite3_finalize(statement);
            statement = nullptr;
        }
        if (!db) return;
        // A damaged file is kept as it is: no checkpoint into it, no removal of its -wal.
        if (keepWal) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_close_v2(db);
        db = nullptr;
    }

    // Runs `sql`, stepping every statement to its end; returns the first failing code.
    int Exec(const char* sql) {
        char* message = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
        if (rc != SQLITE_OK) openError = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        return rc;
    }

    // Reads every page of the file; reports damage as SQLITE_CORRUPT.
    int QuickCheck() {
        sqlite3_stmt* check = nullptr;
        int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check;", -1, &check, nullptr);
        if (rc != SQLITE_OK) {
            openError = LastError(rc);
            return rc;
        }
        rc = sqlite3_step(check);
        if (rc == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(check, 0);
            const std::string_view result = text ? reinterpret_cast<const char*>(text) : "";
            if (result == "ok") {
                rc = SQLITE_OK;
            } else {
                openError = "integrity check: " + std::string(result);
                rc = SQLITE_CORRUPT;
            }
        } else {
            openError = LastError(rc);
        }
        sqlite3_finalize(check);
        return rc;
    }

    int Prepare() {
        static constexpr std::array<const char*, static_cast<std::size_t>(Statement::Count)> sql{
            "INSERT INTO preferences(key, type, value) VALUES(?1, ?2, ?3) "
            "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value;",
            "DELETE FROM preferences WHERE key = ?1;",
            "DELETE FROM preferences;",
            "SELECT key, type, value FROM preferences;",
            "PRAGMA data_version;",
            "BEGIN IMMEDIATE;",
            "COMMIT;",
        };
        for (std::size_t i = 0; i < sql.size(); ++i) {
            const int rc = sqlite3_prepare_v3(db, sql[i], -1, SQLITE_PREPARE_PERSISTENT,
                                              &statements[i], nullptr);
            if (rc != SQLITE_OK) {
                openError = LastError(rc);
                return rc;
            }
        }
        return SQLITE_OK;
    }

    // Opens `path` and makes it ready; on failure the connection is left open for the caller
    // to close (keeping a damaged file's -wal) and the code is returned.
    int Open(const std::string& path, Mode openMode) {
        openError.clear();
        mode = openMode;
        const bool inMemory = mode == Mode::Memory;
        const int flags = mode == Mode::ReadOnly
                              ? SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI
                              : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        int rc = sqlite3_open_v2(mode == Mode::ReadOnly ? ReadOnlyUri(path).c_str() : path.c_str(),
                                 &db, flags, nullptr);
        if (rc != SQLITE_OK) {
            openError = LastError(rc);
            return rc;
        }
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, BusyTimeoutMs);
        // Damage and a foreign table layout are found before anything that writes, so such a
        // file is moved aside exactly as it was. The layout shows when preparing fails on an
        // existing table; other failures (out of memory, locked) say nothing about the file.
        const auto layout = [inMemory](int code) {
            return !inMemory && (code & 0xff) == SQLITE_ERROR ? SQLITE_CORRUPT : code;
        };
        if (!inMemory && (rc = QuickCheck()) != SQLITE_OK) return rc;
        if (mode == Mode::ReadOnly) return layout(Prepare());
        if ((rc = Exec(SynchronousSql)) != SQLITE_OK) return rc;
        if ((rc = Exec(SchemaSql)) != SQLITE_OK) return layout(rc);
        if ((rc = Prepare()) != SQLITE_OK) return layout(rc);
        if (!inMemory && (rc = Exec(WalSql)) != SQLITE_OK) return rc;
        // Replaces the automatic checkpoint.
        if (!inMemory) sqlite3_wal_hook(db, &OnCommit, this);
        return SQLITE_OK;
    }

    // Asks for a checkpoint each time the log grows past another CheckpointPages, so that a
    // stream of writes wakes the syncer once per step, not at every commit.
    static int OnCommit(void* self, sqlite3*, const char*, int pages) {
        auto* impl = static_cast<Impl*>(self);
        const int before = impl->walPages.exchange(pages, std::memory_order_relaxed);
        if (pages / CheckpointPages > std::max(before, 0) / CheckpointPages)
            impl->RequestSync(false);
        // Writes that never pause leave the syncer's checkpoints no moment to catch up with
        // the log; past this size the writer checkpoints itself, as SQLite would at each step.
        if (pages >= MaxLogPages)
            sqlite3_wal_checkpoint_v2(impl->db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                      nullptr);
        return SQLITE_OK;
    }

    // Asks the syncer for a round (starting it when needed); `checkpoint` forces a checkpoint.
    void RequestSync(bool checkpoint) {
        bool wake = false;
        {
            std::lock_guard lock(syncMutex);
            ++syncRequested;
            checkpointWanted = checkpointWanted || checkpoint;
            if (!syncer.joinable()) {
                syncStop = false;
                syncer = std::thread([this] { RunSyncer(); });
            }
            wake = syncIdle;
        }
        // Woken after unlocking, so that it does not wake only to wait for the lock; a busy
        // syncer finds the request when its round ends.
        if (wake) syncWake.notify_one();
    }

    // Waits until every round requested so far has ended.
    void WaitForSync() {
        std::unique_lock lock(syncMutex);
        const std::uint64_t target = syncRequested;
        syncDone.wait(lock, [&] { return syncCompleted >= target; });
    }

    // Ends the syncer after its pending rounds, with a final checkpoint when `checkpoint`, so
    // that the connection's close finds nothing left to copy.
    void StopSyncer(bool checkpoint) {
        {
            std::lock_guard lock(syncMutex);
            if (!syncer.joinable()) return;
        }
        if (checkpoint) RequestSync(true);
        {
            std::lock_guard lock(syncMutex);
            syncStop = true;
        }
        syncWake.notify_one();
        syncer.join();
        LogSyncErrors();
    }

    void LogSyncErrors() {
        std::vector<std::string> errors;
        {
            std::lock_guard lock(syncMutex);
            errors.swap(syncErrors);
        }
        for (const auto& error : errors) Error(error);
    }

    // Called with `mutex` held. Without a transaction (it could not begin) the batch's writes
    // commit one by one.
    void BeginBatch() {
        if (batchDepth++ > 0 || !db) return;
        sqlite3_stmt* begin = Get(Statement::Begin);
        if (!begin) return;
        const int rc = sqlite3_step(begin);
        sqlite3_reset(begin);
        if (rc == SQLITE_DONE)
            batchOpen = true;
        else
            Error("Preference store: could not begin a batch of writes: " + LastError(rc));
    }

    void EndBatch() {
        if (--batchDepth > 0) return;
        if (batchOpen) {
            batchOpen = false;
            sqlite3_stmt* commit = Get(Statement::Commit);
            // A failed write can have rolled the transaction back already.
            if (sqlite3_get_autocommit(db)) {
                mirrorLoaded = false;
            } else if (const int rc = sqlite3_step(commit); rc != SQLITE_DONE) {
                Error("Preference store: could not commit a batch of writes: " + LastError(rc));
                sqlite3_reset(commit);
                sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
                mirrorLoaded = false;
            } else {
                sqlite3_reset(commit);
            }
        }
        if (saveAfterBatch) {
            saveAfterBatch = false;
            RequestSync(false);
        }
    }

    void RunSyncer() {
        sqlite3* connection = nullptr;
        std::unique_lock lock(syncMutex);
        for (;;) {
            syncIdle = true;
            syncWake.wait(lock, [&] { return syncStop || syncCompleted < syncRequested; });
            syncIdle = false;
            if (syncCompleted == syncRequested) break;
            const std::uint64_t target = syncRequested;
            const bool checkpoint =
                checkpointWanted || walPages.load(std::memory_order_relaxed) >= CheckpointPages;
            checkpointWanted = false;
            lock.unlock();
            std::string error = Sync(connection, checkpoint);
            lock.lock();
            if (!error.empty()) syncErrors.push_back(std::move(error));
            syncCompleted = target;
            syncDone.notify_all();
        }
        lock.unlock();
        sqlite3_close_v2(connection);
    }

    // One round of the syncer on its own connection (opened at its first round): a checkpoint,
    // which syncs the log and the main file, or a sync of the log alone. An error text, empty
    // when it worked.
    std::string Sync(sqlite3*& connection, bool checkpoint) const {
        const auto failed = [&](int rc) {
            std::string message =
                "Preference store: could not save " + file.string() + ": " + sqlite3_errstr(rc);
            if (const char* detail = connection ? sqlite3_errmsg(connection) : nullptr;
                detail && std::string_view(detail) != sqlite3_errstr(rc))
                message += std::string(" (") + detail + ")";
            return message;
        };
        if (!connection) {
            const int rc = sqlite3_open_v2(file.c_str(), &connection,
                                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
            if (rc != SQLITE_OK) {
                std::string message = failed(rc);
                sqlite3_close_v2(connection);
                connection = nullptr;
                return message;
            }
            sqlite3_extended_result_codes(connection, 1);
            sqlite3_busy_timeout(connection, BusyTimeoutMs);
            sqlite3_exec(connection, SynchronousSql, nullptr, nullptr, nullptr);
            // Its first round checkpoints, which also opens the log on this connection.
            checkpoint = true;
        }
        sqlite3_file* walFile = nullptr;
        if (!checkpoint && (sqlite3_file_control(connection, "main", SQLITE_FCNTL_JOURNAL_POINTER,
                                                 &walFile) != SQLITE_OK ||
                            !walFile || !walFile->pMethods))
            checkpoint = true;
        int rc = SQLITE_OK;
        if (checkpoint) {
            // Passive: copies what no reader still needs and never waits on readers.
            rc = sqlite3_wal_checkpoint_v2(connection, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                           nullptr);
            // Busy: another connection is checkpointing the same log right now, which does
            // this work.
            if ((rc & 0xff) == SQLITE_BUSY) rc = SQLITE_OK;
        } else {
            rc = walFile->pMethods->xSync(walFile, SQLITE_SYNC_NORMAL);
        }
        return rc == SQLITE_OK ? std::string() : failed(rc);
    }

    // Open, retried while another process holds the file's locks: two processes creating the
    // store at once can get an immediate busy answer (before WAL mode is on, the engine refuses
    // to wait when waiting could deadlock). A busy answer says nothing about the file itself.
    int OpenShared(const std::string& path, Mode openMode = Mode::File) {
        int rc = SQLITE_OK;
        for (int attempt = 0;; ++attempt) {
            rc = Open(path, openMode);
            const int primary = rc & 0xff;
            if ((primary != SQLITE_BUSY && primary != SQLITE_LOCKED) || attempt == OpenAttempts)
                return rc;
            Close(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Renames the damaged file and its -wal/-shm beside it; nothing is deleted.
    bool MoveAside(std::string& failure) {
        const fs::path base = WithSuffix(file, ".corrupt-" + Timestamp());
        fs::path target = base;
        std::error_code ec;
        for (int n = 1; fs::exists(target, ec) || fs::exists(WithSuffix(target, "-wal"), ec); ++n)
            target = WithSuffix(base, "-" + std::to_string(n));
        fs::rename(file, target, ec);
        if (ec) {
            failure = ec.message();
            return false;
        }
        movedAside = target;
        for (const char* suffix : {"-wal", "-shm"}) {
            const fs::path side = WithSuffix(file, suffix);
            if (!fs::exists(side, ec)) continue;
            fs::rename(side, WithSuffix(target, suffix), ec);
            if (ec)
                Error("Preference store: could not move " + side.string() +
                      " aside: " + ec.message());
        }
        return true;
    }

    // Tells a file that is no database by its header, without SQLite: opening one with a -wal
    // beside it would rebuild the -shm index before the header is even read.
    [[nodiscard]] std::optional<std::string> HeaderDamage() const {
        std::error_code ec;
        const auto size = fs::file_size(file, ec);
        // Missing or empty: SQLite starts a new database in it.
        if (ec || size == 0) return std::nullopt;
        static constexpr std::string_view Magic{"SQLite format 3\0", 16};
        std::array<char, 100> header{};
        std::ifstream in(file, std::ios::binary);
        in.read(header.data(), static_cast<std::streamsize>(header.size()));
        // Unreadable for another reason: SQLite reports that with its own error.
        if (!in && !in.eof()) return std::nullopt;
        if (in.gcount() < static_cast<std::streamsize>(header.size()))
            return "file is shorter than a database header";
        if (std::string_view(header.data(), Magic.size()) != Magic) return "file is not a database";
        return std::nullopt;
    }

    void OpenStore() {
        std::error_code ec;
        fs::create_directories(directory, ec);
        if (ec) {
            Error("Preference store: could not create directory " + directory.string() + ": " +
                  ec.message());
            OpenFallback();
            return;
        }
        AdoptSalvage();
        // Checked before SQLite reads the log and, at a later checkpoint, drops it.
        const auto walDamage = FindWalDamage(WithSuffix(file, "-wal"));
        int rc = SQLITE_OK;
        if (const auto damage = HeaderDamage()) {
            openError = *damage;
            rc = SQLITE_NOTADB;
        } else if ((rc = OpenShared(file.string())) == SQLITE_OK) {
            if (walDamage) KeepDamagedWal(*walDamage);
            return;
        }
        if (!IsDamage(rc)) {
            Error("Preference store: could not open " + file.string() + ": " + openError);
            Close(true);
            OpenFallback();
            return;
        }
        std::string reason = openError;
        if (walDamage) reason += "; its write-ahead log is damaged too: " + *walDamage;
        // Read while the damaged file is still in place, so that a crash from here on finds it
        // there again.
        const Salvage salvage = db ? SalvageRows(db, &ReadRow) : Unreadable();
        Close(true);
        std::string failure;
        const fs::path salvageFile =
            WithSuffix(file, std::string(SalvageSuffix) + std::to_string(::getpid()));
        const bool salvaged =
            !salvage.entries.empty() && WriteSalvage(salvageFile, salvage, failure);
        if (!salvage.entries.empty() && !salvaged)
            Error("Preference store: could not keep the entries read from " + file.string() + ": " +
                  failure);
        if (!MoveAside(failure)) {
            Error("Preference store: " + file.string() + " is damaged (" + reason +
                  ") and could not be moved aside: " + failure);
            if (salvaged) RemoveStoreFile(salvageFile);
            OpenFallback();
            return;
        }
        if (salvaged) {
            fs::rename(salvageFile, file, ec);
            if (ec)
                Error("Preference store: could not put the recovered entries in place: " +
                      ec.message());
        }
        Error("Preference store: " + file.string() + " is damaged (" + reason + "); moved it to " +
              movedAside->string() + " and started a fresh store; " +
              Describe(salvaged || salvage.entries.empty() ? salvage : Salvage{}));
        if ((rc = Open(file.string(), Mode::File)) == SQLITE_OK) return;
        Error("Preference store: could not start a fresh store at " + file.string() + ": " +
              openError);
        Close(true);
        OpenFallback();
    }

    // Builds a complete store file at `target` holding the salvaged entries.
    bool WriteSalvage(const fs::path& target, const Salvage& salvage, std::string& failure) {
        RemoveStoreFile(target);
        Impl built;
        built.file = target;
        int rc = built.Open(target.string(), Mode::File);
        if (rc == SQLITE_OK && (rc = built.Exec("BEGIN;")) == SQLITE_OK) {
            for (const auto& [key, entry] : salvage.entries) {
                if (!built.Put(entry)) {
                    rc = SQLITE_ERROR;
                    built.openError = "could not write '" + key + "'";
                    break;
                }
            }
            if (rc == SQLITE_OK) rc = built.Exec("COMMIT;");
        }
        if (rc != SQLITE_OK) {
            failure = built.openError;
            built.Close(false);
            RemoveStoreFile(target);
            return false;
        }
        // Closing checkpoints the log into the file and removes it: the file stands alone.
        built.Close(false);
        return true;
    }

    static void RemoveStoreFile(const fs::path& target) {
        std::error_code ec;
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            fs::remove(WithSuffix(target, suffix), ec);
    }

    // A salvage that was interrupted after the damaged file was moved aside is finished here.
    void AdoptSalvage() {
        std::error_code ec;
        if (fs::exists(file, ec)) return;
        const std::string prefix = file.filename().string() + std::string(SalvageSuffix);
        for (const auto& entry : fs::directory_iterator(directory, ec)) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with(prefix) || name.find('-', prefix.size()) != std::string::npos)
                continue;
            fs::rename(entry.path(), file, ec);
            if (!ec) {
                Error("Preference store: took the entries recovered earlier from " +
                      entry.path().string());
                return;
            }
        }
    }

    // SQLite uses a damaged write-ahead log only up to the damage and later discards it; a copy
    // is kept beside it and the loss is logged.
    void KeepDamagedWal(const std::string& damage) {
        const fs::path wal = WithSuffix(file, "-wal");
        const fs::path copy = WithSuffix(wal, ".corrupt-" + Timestamp());
        std::error_code ec;
        fs::copy_file(wal, copy, fs::copy_options::overwrite_existing, ec);
        Error("Preference store: the write-ahead log " + wal.string() + " is damaged (" + damage +
              "); the writes after the damage are lost" +
              (ec ? "; could not keep a copy: " + ec.message()
                  : "; kept a copy as " + copy.string()));
    }

    // Keeps the game running on a store that lasts only for this process.
    void OpenFallback() {
        if (Open(":memory:", Mode::Memory) == SQLITE_OK) {
            Error("Preference store: preferences are kept in memory only for this run");
            return;
        }
        Error("Preference store: no store available: " + openError);
        Close(false);
    }

    // Steps a write statement to its end and resets it; logs a failure naming `what`.
    bool RunWrite(sqlite3_stmt* statement, std::string_view what, std::string_view key,
                  bool named = true) {
        const int rc = sqlite3_step(statement);
        if (rc != SQLITE_DONE) {
            std::string message = "Preference store: could not ";
            message += what;
            if (named) message += " '" + std::string(key) + "'";
            Error(message + ": " + LastError(rc));
            // The batch this write was in is undone with it: the mirror holds its writes.
            if (batchOpen && sqlite3_get_autocommit(db)) mirrorLoaded = false;
        }
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return rc == SQLITE_DONE;
    }

    // A value to write, viewed where the caller keeps it.
    using ValueView = std::variant<std::string_view, std::int64_t, double>;

    // Writes one entry; the mirror takes it once SQLite has committed it. A text replacing a
    // text is copied into the mirror's string, which keeps its storage: a long value that is
    // rewritten often is not allocated afresh each time.
    bool Put(std::string_view key, ValueView value) {
        std::lock_guard lock(mutex);
        if (!db) return false;
        const auto type = static_cast<PreferenceType>(value.index());
        sqlite3_stmt* statement = Get(Statement::Upsert);
        if (!BindKey(statement, key)) return false;
        sqlite3_bind_int(statement, 2, TypeCode(type));
        if (const auto* text = std::get_if<std::string_view>(&value))
            sqlite3_bind_text64(statement, 3, Bytes(*text), text->size(), SQLITE_STATIC,
                                SQLITE_UTF8);
        else if (const auto* integer = std::get_if<std::int64_t>(&value))
            sqlite3_bind_int64(statement, 3, *integer);
        else
            sqlite3_bind_double(statement, 3, std::get<double>(value));
        if (!RunWrite(statement, "write key", key)) return false;
        if (!mirrorLoaded) return true;
        auto found = mirror.find(key);
        if (found == mirror.end()) found = mirror.emplace(std::string(key), std::nullopt).first;
        std::optional<PreferenceEntry>& row = found->second;
        if (!row) {
            row.emplace();
            row->key = std::string(key);
        }
        row->type = type;
        if (const auto* text = std::get_if<std::string_view>(&value)) {
            if (auto* kept = std::get_if<std::string>(&row->value))
                kept->assign(*text);
            else
                row->value = std::string(*text);
        } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
            row->value = *integer;
        } else {
            row->value = std::get<double>(value);
        }
        return true;
    }

    bool Put(const PreferenceEntry& entry) {
        return Put(entry.key, std::visit([](const auto& v) { return ValueView(v); }, entry.value));
    }

    bool BindKey(sqlite3_stmt* statement, std::string_view key) {
        const int rc =
            sqlite3_bind_text64(statement, 1, Bytes(key), key.size(), SQLITE_STATIC, SQLITE_UTF8);
        if (rc == SQLITE_OK) return true;
        Error("Preference store: could not use key '" + std::string(key) + "': " + LastError(rc));
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return false;
    }

    // Reads the row's type and value columns starting at `column`.
    static std::optional<PreferenceEntry> ReadEntry(sqlite3_stmt* statement, int column) {
        const auto type = TypeFromCode(sqlite3_column_int64(statement, column));
        if (!type) return std::nullopt;
        PreferenceEntry entry;
        entry.type = *type;
        switch (*type) {
            case PreferenceType::Text: {
                const auto* text = sqlite3_column_text(statement, column + 1);
                const int size = sqlite3_column_bytes(statement, column + 1);
                entry.value = std::string(text ? reinterpret_cast<const char*>(text) : "",
                                          static_cast<std::size_t>(size));
                break;
            }
            case PreferenceType::Int:
                entry.value =
                    static_cast<std::int64_t>(sqlite3_column_int64(statement, column + 1));
                break;
            case PreferenceType::Float:
                // SQLite stores a NaN as NULL.
                entry.value = sqlite3_column_type(statement, column + 1) == SQLITE_NULL
                                  ? std::numeric_limits<double>::quiet_NaN()
                                  : sqlite3_column_double(statement, column + 1);
                break;
        }
        return entry;
    }

    // Reads a (key, type, value) row; nothing for a row of an unknown type.
    static std::optional<PreferenceEntry> ReadRow(sqlite3_stmt* statement) {
        auto entry = ReadEntry(statement, 1);
        if (entry) entry->key = ColumnString(statement, 0);
        return entry;
    }

    // Copies the first wal-index header out of the memory SQLite shares between processes.
    [[nodiscard]] WalHeader ReadWalHeader() const noexcept {
        WalHeader header{};
        for (std::size_t i = 0; i < header.size(); ++i) header[i] = walIndex[i];
        std::atomic_thread_fence(std::memory_order_acquire);
        return header;
    }

    // The wal-index as SQLite maps it for this connection; null when the file is not in WAL
    // mode or the file system offers no such mapping.
    [[nodiscard]] const volatile unsigned char* MapWalIndex() const {
        sqlite3_stmt* journal = nullptr;
        bool wal = false;
        if (sqlite3_prepare_v2(db, "PRAGMA journal_mode;", -1, &journal, nullptr) == SQLITE_OK &&
            sqlite3_step(journal) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(journal, 0);
            wal = text && std::string_view(reinterpret_cast<const char*>(text)) == "wal";
        }
        sqlite3_finalize(journal);
        if (!wal) return nullptr;
        sqlite3_file* handle = nullptr;
        if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &handle) != SQLITE_OK ||
            !handle || !handle->pMethods || handle->pMethods->iVersion < 2 ||
            !handle->pMethods->xShmMap)
            return nullptr;
        void volatile* region = nullptr;
        // Region 0 holds the header; it stays mapped until the connection closes.
        if (handle->pMethods->xShmMap(handle, 0, 32768, 0, &region) != SQLITE_OK || !region)
            return nullptr;
        return static_cast<const volatile unsigned char*>(region);
    }

    // SQLite's count of commits by other connections; nothing when it cannot be read.
    std::optional<std::int64_t> ReadDataVersion() {
        sqlite3_stmt* statement = Get(Statement::DataVersion);
        const int rc = sqlite3_step(statement);
        std::optional<std::int64_t> version;
        if (rc == SQLITE_ROW)
            version = sqlite3_column_int64(statement, 0);
        else
            Error("Preference store: could not read the store's version: " + LastError(rc));
        sqlite3_reset(statement);
        return version;
    }

    bool ReloadMirror() {
        std::map<std::string, std::optional<PreferenceEntry>, std::less<>> rows;
        sqlite3_stmt* statement = Get(Statement::Entries);
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            std::string key = ColumnString(statement, 0);
            auto entry = ReadEntry(statement, 1);
            if (entry) entry->key = key;
            rows.emplace(std::move(key), std::move(entry));
        }
        // Resetting ends the read transaction, so the next one sees other connections' commits.
        sqlite3_reset(statement);
        if (rc != SQLITE_DONE) {
            Error("Preference store: could not read the entries: " + LastError(rc));
            return false;
        }
        mirror = std::move(rows);
        return true;
    }

    // Brings the mirror up to date with every commit made before the call; false when the store
    // cannot be read at all. Called with the mutex held.
    bool Refresh() {
        if (!db) return false;
        if (mirrorLoaded) {
            // Nothing else can reach an in-memory store.
            if (mode == Mode::Memory) return true;
            if (walIndex && ReadWalHeader() == seenHeader) return true;
        }
        // Read before the version, so that a commit landing in between shows at the next call.
        const WalHeader header = walIndex ? ReadWalHeader() : WalHeader{};
        const auto version = ReadDataVersion();
        if (!version) return mirrorLoaded;
        // The index exists once a read has opened the log. Mapped now, the header is read only
        // at the next call, which therefore asks SQLite once more.
        if (!walIndex && mode == Mode::File && !walChecked) {
            walIndex = MapWalIndex();
            walChecked = true;
        }
        if ((!mirrorLoaded || *version != dataVersion) && !ReloadMirror()) return mirrorLoaded;
        dataVersion = *version;
        seenHeader = header;
        mirrorLoaded = true;
        return true;
    }

    // The mirror's row for `key`, brought up to date; null when there is none.
    const std::optional<PreferenceEntry>* Find(std::string_view key) {
        if (!Refresh()) return nullptr;
        const auto found = mirror.find(key);
        return found == mirror.end() ? nullptr : &found->second;
    }

    template <typename T>
    std::optional<T> GetTyped(std::string_view key) {
        std::lock_guard lock(mutex);
        const auto* row = Find(key);
        if (!row || !*row) return std::nullopt;
        const auto* value = std::get_if<T>(&(*row)->value);
        return value ? std::optional<T>(*value) : std::nullopt;
    }
};

PreferenceStore::PreferenceStore(std::filesystem::path directory, EngineLog* log)
    : impl_(std::make_unique<Impl>()) {
    impl_->directory = std::move(directory);
    impl_->file = impl_->directory / FileName;
    impl_->log = log;
    impl_->OpenStore();
}

PreferenceStore::PreferenceStore(std::unique_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}

PreferenceStore::~PreferenceStore() = default;

std::unique_ptr<PreferenceStore> PreferenceStore::OpenForReading(
    const std::filesystem::path& directory, std::string& error, EngineLog* log) {
    auto impl = std::make_unique<Impl>();
    impl->log = log;
    impl->directory = directory;
    impl->file = directory / FileName;
    std::error_code ec;
    const auto size = fs::file_size(impl->file, ec);
    if (ec) {
        error = impl->file.string() + ": " + ec.message();
        return nullptr;
    }
    // An empty file is a store nothing was written to yet; SQLite would see no table in it.
    if (size == 0) return std::unique_ptr<PreferenceStore>(new PreferenceStore(std::move(impl)));
    int rc = SQLITE_OK;
    if (const auto damage = impl->HeaderDamage()) {
        impl->openError = *damage;
        rc = SQLITE_NOTADB;
    } else {
        rc = impl->OpenShared(impl->file.string(), Impl::Mode::ReadOnly);
    }
    if (rc != SQLITE_OK) {
        error = impl->file.string() + (IsDamage(rc) ? " is damaged: " : ": cannot be read: ") +
                impl->openError;
        impl->Close(true);
        return nullptr;
    }
    return std::unique_ptr<PreferenceStore>(new PreferenceStore(std::move(impl)));
}

bool PreferenceStore::SetString(std::string_view key, std::string_view value) {
    return impl_->Put(key, value);
}

bool PreferenceStore::SetInt(std::string_view key, std::int64_t value) {
    return impl_->Put(key, value);
}

bool PreferenceStore::SetFloat(std::string_view key, double value) {
    return impl_->Put(key, value);
}

std::string PreferenceStore::GetString(std::string_view key, std::string_view defaultValue) const {
    auto value = impl_->GetTyped<std::string>(key);
    return value ? std::move(*value) : std::string(defaultValue);
}

std::int64_t PreferenceStore::GetInt(std::string_view key, std::int64_t defaultValue) const {
    return impl_->GetTyped<std::int64_t>(key).value_or(defaultValue);
}

double PreferenceStore::GetFloat(std::string_view key, double defaultValue) const {
    return impl_->GetTyped<double>(key).value_or(defaultValue);
}

std::optional<PreferenceEntry> PreferenceStore::Get(std::string_view key) const {
    std::lock_guard lock(impl_->mutex);
    const auto* row = impl_->Find(key);
    return row ? *row : std::nullopt;
}

bool PreferenceStore::HasKey(std::string_view key) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->Find(key) != nullptr;
}

void PreferenceStore::DeleteKey(std::string_view key) {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->db) return;
    sqlite3_stmt* statement = impl_->Get(Impl::Statement::Delete);
    if (!impl_->BindKey(statement, key)) return;
    if (!impl_->RunWrite(statement, "delete key", key)) return;
    if (const auto found = impl_->mirror.find(key); found != impl_->mirror.end())
        impl_->mirror.erase(found);
}

void PreferenceStore::DeleteAll() {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->db) return;
    if (impl_->RunWrite(impl_->Get(Impl::Statement::DeleteAll), "delete all keys", {}, false))
        impl_->mirror.clear();
}

void PreferenceStore::Save() {
    impl_->LogSyncErrors();
    {
        std::lock_guard lock(impl_->mutex);
        // An in-memory fallback has no file to sync, a reading store nothing to save.
        if (!impl_->db || impl_->mode != Impl::Mode::File) return;
        if (impl_->batchDepth > 0) {
            impl_->saveAfterBatch = true;
            return;
        }
    }
    impl_->RequestSync(false);
}

PreferenceStore::Batch::Batch(PreferenceStore& store) : impl_(*store.impl_) {
    impl_.mutex.lock();
    impl_.BeginBatch();
}

PreferenceStore::Batch::~Batch() {
    impl_.EndBatch();
    impl_.mutex.unlock();
}

void PreferenceStore::WaitForSaved() {
    impl_->WaitForSync();
    impl_->LogSyncErrors();
}

std::vector<PreferenceEntry> PreferenceStore::Entries() const {
    std::vector<PreferenceEntry> entries;
    std::lock_guard lock(impl_->mutex);
    if (!impl_->Refresh()) return entries;
    // The map's byte order is SQLite's BINARY order of the keys.
    for (const auto& [key, entry] : impl_->mirror)
        if (entry) entries.push_back(*entry);
    return entries;
}

const std::filesystem::path& PreferenceStore::FilePath() const noexcept {
    return impl_->file;
}

const std::optional<std::filesystem::path>& PreferenceStore::MovedAsideFile() const noexcept {
    return impl_->movedAside;
}

}  // namespace engine
