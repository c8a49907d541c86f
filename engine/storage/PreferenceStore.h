#pragma once
// The per-installation key-value store of texts, integers and floats. Backed by SQLite in WAL
// mode: a write that has returned survives a crash of the process; Save() has a thread of the
// store sync it to disk, so that it also survives a power loss.
// A damaged store file is moved aside (renamed with a timestamp) and a fresh one is started with
// every entry that could still be read from it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

class EngineLog;

enum class PreferenceType { Text, Int, Float };

std::string_view ToString(PreferenceType type) noexcept;

struct PreferenceEntry {
    std::string key;
    PreferenceType type = PreferenceType::Text;
    std::variant<std::string, std::int64_t, double> value;
    // The value as text: texts as they stand, integers in decimal, floats in shortest round-trip
    // form.
    [[nodiscard]] std::string ValueText() const;
};

class PreferenceStore {
    struct Impl;

  public:
    static constexpr const char* FileName = "preferences.db";

    // Opens (creating when needed) `directory`/preferences.db. Errors go to `log` when given.
    explicit PreferenceStore(std::filesystem::path directory, EngineLog* log = nullptr);
    // Opens an existing store for reading only: nothing is created, moved or written, a damaged
    // file included. Null, with `error` naming the file and the reason, when it cannot be read.
    // A zero-length file reads as an empty store.
    [[nodiscard]] static std::unique_ptr<PreferenceStore> OpenForReading(
        const std::filesystem::path& directory, std::string& error, EngineLog* log = nullptr);
    // Waits for a pending save, checkpoints and closes: the file then stands alone.
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    // True when the value was written; a failure (disk full, file size limit, I/O error) is
    // logged and leaves the key as it was.
    bool SetString(std::string_view key, std::string_view value);
    bool SetInt(std::string_view key, std::int64_t value);
    bool SetFloat(std::string_view key, double value);

    // Missing keys and keys of another type give `defaultValue`.
    [[nodiscard]] std::string GetString(std::string_view key,
                                        std::string_view defaultValue = {}) const;
    [[nodiscard]] std::int64_t GetInt(std::string_view key, std::int64_t defaultValue = 0) const;
    [[nodiscard]] double GetFloat(std::string_view key, double defaultValue = 0.0) const;
    [[nodiscard]] std::optional<PreferenceEntry> Get(std::string_view key) const;

    [[nodiscard]] bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();
    // Makes every write so far durable without waiting for the disk: the store's syncer thread
    // syncs the write-ahead log (checkpointing it into the main file once it has grown), usually
    // within milliseconds. Its failures are logged by the next Save, WaitForSaved or close.
    void Save();
    // Waits until every Save() made before the call has reached the disk.
    void WaitForSaved();
    // Writes made while it lives are committed together, as one transaction, when it ends;
    // other threads' calls wait until then. A Save() made in it is made after the commit. A
    // write that fails in it may undo the batch's earlier writes too (logged). Batches nest.
    class Batch {
      public:
        explicit Batch(PreferenceStore& store);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

      private:
        Impl& impl_;
    };

    // Every entry, sorted by key.
    [[nodiscard]] std::vector<PreferenceEntry> Entries() const;

    [[nodiscard]] const std::filesystem::path& FilePath() const noexcept;
    // The file a damaged store was moved to at open, when that happened.
    [[nodiscard]] const std::optional<std::filesystem::path>& MovedAsideFile() const noexcept;

  private:
    explicit PreferenceStore(std::unique_ptr<Impl> impl) noexcept;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
