/*
 * Turns vendor calls into JSON lines in a memory buffer and moves that buffer to the end of one
 * file, with a mutex around the buffer, the file handle and the cached time text. A line reaches
 * the file when the buffer passes its threshold, on Flush, in Entries or in the destructor. The
 * file is opened by the first of these writes, and its size at that moment marks where this
 * object's own lines begin. Reading back uses a separate stream, so it sees only what has been
 * flushed.
 */
#include "platform/record/VendorRecord.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>

namespace platform {

namespace {
constexpr std::size_t FlushThreshold = 64 * 1024;

// `offset` must be the start of a line. A file that cannot be opened leaves the stream failed, so
// the loop never runs and the result is empty.
std::vector<RecordEntry> ReadFrom(const std::filesystem::path& file, long offset) {
    std::vector<RecordEntry> out;
    std::ifstream in(file, std::ios::binary);
    in.seekg(offset);
    std::string line;
    while (std::getline(in, line)) {
        // The `false` turns off exceptions, so a torn line comes back as a discarded value and
        // costs only itself. Valid JSON that is no object, such as `42`, is skipped too.
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded() || !j.is_object()) continue;
        // A missing key or a value that is no string reads as empty text, which is how an entry
        // without a fate ends up with an empty one.
        auto text = [&](const char* key) {
            auto it = j.find(key);
            return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        RecordEntry e;
        e.time = text("time");
        e.vendor = text("vendor");
        e.call = text("call");
        e.fate = text("fate");
        auto args = j.find("arguments");
        e.arguments = args != j.end() ? *args : nlohmann::json::object();
        out.push_back(std::move(e));
    }
    return out;
}
}  // namespace

std::string_view ToString(EventFate fate) noexcept {
    switch (fate) {
        case EventFate::Held:
            return "held";
        case EventFate::Delivered:
            return "delivered";
        case EventFate::Dropped:
            return "dropped";
    }
    return "";
}

VendorRecord::VendorRecord(std::filesystem::path file) : file_(std::move(file)) {}

VendorRecord::~VendorRecord() {
    std::lock_guard lock(mutex_);
    FlushLocked();
    if (out_) std::fclose(out_);
}

void VendorRecord::Append(std::string_view vendor, std::string_view call,
                          const nlohmann::json& arguments, std::optional<EventFate> fate) {
    // A null value would print as `null`, so it becomes an empty object. Invalid UTF-8 is replaced
    // instead of throwing. The dump happens before the lock is taken, so large arguments do not
    // hold up other threads.
    const std::string text =
        arguments.is_null()
            ? std::string("{}")
            : arguments.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    AppendLine(vendor, call, text, fate);
}

// The text goes into the line as it is, so it must be one complete JSON value without a line
// break; ReadFrom skips lines that do not parse.
void VendorRecord::AppendSerialized(std::string_view vendor, std::string_view call,
                                    std::string_view argumentsJson, std::optional<EventFate> fate) {
    AppendLine(vendor, call, argumentsJson, fate);
}

void VendorRecord::AppendQuoted(std::string& out, std::string_view text) {
    bool plain = true;
    // Bytes from 0x80 up leave the short path as well: they need no escape, but the library has to
    // check them as UTF-8 and replace what is invalid.
    for (const char c : text)
        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 ||
            static_cast<unsigned char>(c) >= 0x80) {
            plain = false;
            break;
        }
    if (plain) {
        out += '"';
        out += text;
        out += '"';
        return;
    }
    out += nlohmann::json(std::string(text))
               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void VendorRecord::AppendLine(std::string_view vendor, std::string_view call,
                              std::string_view arguments, std::optional<EventFate> fate) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
    const long long seconds = ms / 1000;
    std::lock_guard lock(mutex_);
    // Lines within the same second reuse the formatted text; only the milliseconds are new each
    // time.
    if (seconds != timeSecondValue_) {
        const std::time_t t = static_cast<std::time_t>(seconds);
        std::tm tm{};
        gmtime_r(&t, &tm);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
        timeSecond_ = text;
        timeSecondValue_ = seconds;
    }
    const int milli = static_cast<int>(ms % 1000);
    // Always three digits: 5 ms gives 0, 0 and 5, so ".005Z".
    const char millis[] = {'.',
                           static_cast<char>('0' + milli / 100),
                           static_cast<char>('0' + milli / 10 % 10),
                           static_cast<char>('0' + milli % 10),
                           'Z',
                           '\0'};
    buffer_ += "{\"time\":\"";
    buffer_ += timeSecond_;
    buffer_ += millis;
    buffer_ += "\",\"vendor\":";
    AppendQuoted(buffer_, vendor);
    buffer_ += ",\"call\":";
    AppendQuoted(buffer_, call);
    buffer_ += ",\"arguments\":";
    buffer_ += arguments;
    if (fate) {
        buffer_ += ",\"fate\":\"";
        buffer_ += ToString(*fate);
        buffer_ += '"';
    }
    buffer_ += "}\n";
    if (buffer_.size() >= FlushThreshold) FlushLocked();
}

void VendorRecord::Flush() {
    std::lock_guard lock(mutex_);
    FlushLocked();
}

// The caller holds mutex_.
void VendorRecord::FlushLocked() {
    if (buffer_.empty()) return;
    if (!out_) {
        std::error_code ec;
        if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
        out_ = std::fopen(file_.c_str(), "ab");
        if (!out_) {
            lastError_ = file_.string() + ": " + std::strerror(errno);
            // The lines are dropped so that the buffer cannot grow without end. out_ is still
            // null, so the next flush tries to open the file again.
            buffer_.clear();
            return;
        }
        // The position of a file opened for appending is not reliable before the first write,
        // hence the seek. A file that already holds 500 bytes gives 500, and Entries reads from
        // there.
        std::fseek(out_, 0, SEEK_END);
        startOffset_ = std::ftell(out_);
    }
    // The fflush makes the lines visible to the separate stream in ReadFrom. After a failure the
    // buffer is cleared too, so no line is written twice.
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), out_) != buffer_.size() ||
        std::fflush(out_) != 0)
        lastError_ = file_.string() + ": " + std::strerror(errno);
    buffer_.clear();
}

std::string VendorRecord::LastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

std::vector<RecordEntry> VendorRecord::Entries() {
    long from = 0;
    {
        std::lock_guard lock(mutex_);
        FlushLocked();
        // Still negative when nothing has been written yet, so there are no entries of this
        // object. The file itself is read after the lock is released.
        if (startOffset_ < 0) return {};
        from = startOffset_;
    }
    return ReadFrom(file_, from);
}

std::vector<RecordEntry> VendorRecord::Read(const std::filesystem::path& file) {
    return ReadFrom(file, 0);
}

std::string VendorRecord::FormatLine(const RecordEntry& entry) {
    std::string line =
        entry.time + '\t' + entry.vendor + '\t' + entry.call + '\t' +
        entry.arguments.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (!entry.fate.empty()) line += '\t' + entry.fate;
    return line;
}

}  // namespace platform
