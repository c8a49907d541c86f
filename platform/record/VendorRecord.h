#pragma once
// The record of everything the vendor stand-ins receive: "vendor-log.jsonl" in the data
// directory, one JSON object a line (time, vendor, call, arguments, and for analytics events
// their fate). Only ever appended to. Lines are buffered and written at Flush (the device
// flushes after every frame and when the engine stops) or when the buffer grows large.
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

enum class EventFate { Held, Delivered, Dropped };
[[nodiscard]] std::string_view ToString(EventFate fate) noexcept;

struct RecordEntry {
    std::string time;  // UTC, "2026-12-25T03:05:22.123Z"
    std::string vendor;
    std::string call;
    nlohmann::json arguments;  // an object
    std::string fate;          // empty when the call has none
};

class VendorRecord {
  public:
    static constexpr const char* FileName = "vendor-log.jsonl";

    explicit VendorRecord(std::filesystem::path file);
    ~VendorRecord();
    VendorRecord(const VendorRecord&) = delete;
    VendorRecord& operator=(const VendorRecord&) = delete;

    [[nodiscard]] const std::filesystem::path& File() const noexcept { return file_; }
    // Thread-safe; `arguments` should be an object.
    void Append(std::string_view vendor, std::string_view call, const nlohmann::json& arguments,
                std::optional<EventFate> fate = std::nullopt);
    // The same with the arguments already serialised as one JSON object.
    void AppendSerialized(std::string_view vendor, std::string_view call,
                          std::string_view argumentsJson,
                          std::optional<EventFate> fate = std::nullopt);
    // Writes the buffered lines; a write failure is reported once through the error text.
    void Flush();
    // The entries appended by this object (flushes first).
    [[nodiscard]] std::vector<RecordEntry> Entries();
    // The text of the last write failure, empty when all went well.
    [[nodiscard]] std::string LastError() const;

    // Every entry of a record file; lines that do not parse are skipped. An absent file reads
    // as empty.
    [[nodiscard]] static std::vector<RecordEntry> Read(const std::filesystem::path& file);
    // "time<TAB>vendor<TAB>call<TAB>arguments", with "<TAB>fate" when the entry has one.
    [[nodiscard]] static std::string FormatLine(const RecordEntry& entry);

    // `text` as a JSON string literal, quotes included.
    static void AppendQuoted(std::string& out, std::string_view text);

  private:
    void FlushLocked();
    void AppendLine(std::string_view vendor, std::string_view call, std::string_view arguments,
                    std::optional<EventFate> fate);
    std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::string buffer_;
    std::FILE* out_ = nullptr;
    long startOffset_ = -1;  // size of the file when this object first wrote to it
    std::string lastError_;
    std::string timeSecond_;  // cached "YYYY-MM-DDTHH:MM:SS" of timeSecondValue_
    long long timeSecondValue_ = -1;
};

}  // namespace platform
