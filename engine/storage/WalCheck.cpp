/*
 * Checks a SQLite write-ahead log by reading the file's raw bytes, without opening a database.
 * FindWalDamage loads the file, validates the header, then walks the frames in order, carrying a
 * running checksum from each one to the next. It returns a reason when the header is bad or when
 * sound commit frames sit behind a bad frame. A missing or empty log, a sound one, and one whose
 * bad frame has no such commits after it all give nullopt.
 */
#include "engine/storage/WalCheck.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>

namespace engine {

namespace {

constexpr std::size_t HeaderSize = 32;
constexpr std::size_t FrameHeaderSize = 24;
constexpr std::uint32_t MagicLittleEndian = 0x377f0682;
constexpr std::uint32_t MagicBigEndian = 0x377f0683;
constexpr std::uint32_t FormatVersion = 3007000;

// The 32-bit word at `p` in the given byte order.
std::uint32_t Load(const char* p, bool bigEndian) {
    std::uint32_t word = 0;
    std::memcpy(&word, p, sizeof word);
    // Swap when the wanted order differs from the machine's: on a little-endian host only
    // big-endian words are swapped.
    const bool swap = bigEndian == (std::endian::native == std::endian::little);
    return swap ? __builtin_bswap32(word) : word;
}

std::uint32_t BigEndian32(std::string_view bytes, std::size_t at) {
    return Load(bytes.data() + at, true);
}

using Checksum = std::array<std::uint32_t, 2>;

// The log's running checksum over `bytes` (a multiple of 8 long), words in the log's byte order.
Checksum Continue(Checksum sum, std::string_view bytes, bool bigEndian) {
    const char* p = bytes.data();
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        // The second sum takes in the first one just updated, so the two lines cannot trade
        // places. From {0, 0}, the words 1, 2 give {1, 3}, and then 3, 4 give {7, 14}.
        sum[0] += Load(p + i, bigEndian) + sum[1];
        sum[1] += Load(p + i + 4, bigEndian) + sum[0];
    }
    return sum;
}

// Borrows the file's bytes, so the buffer must outlive it unchanged; the header fields must be
// filled in before the methods are used.
struct Log {
    std::string_view bytes;
    std::size_t pageSize = 0;
    bool bigEndian = false;
    std::uint32_t salt1 = 0, salt2 = 0;

    [[nodiscard]] std::size_t FrameCount() const {
        // Needs at least HeaderSize bytes, or the unsigned subtraction wraps. The division drops a
        // partly written last frame: with 4096-byte pages a frame takes 4120 bytes, so an
        // 8372-byte log counts 2.
        return (bytes.size() - HeaderSize) / (FrameHeaderSize + pageSize);
    }
    [[nodiscard]] std::string_view Frame(std::size_t index) const {
        return bytes.substr(HeaderSize + index * (FrameHeaderSize + pageSize),
                            FrameHeaderSize + pageSize);
    }
    [[nodiscard]] bool SameSalts(std::string_view frame) const {
        return BigEndian32(frame, 8) == salt1 && BigEndian32(frame, 12) == salt2;
    }
    // Whether `frame` is sound when the log's checksum before it is `before`.
    [[nodiscard]] bool Sound(std::string_view frame, Checksum before) const {
        if (BigEndian32(frame, 0) == 0 || !SameSalts(frame)) return false;
        // The sum covers the first 8 header bytes and the page; the salts are compared separately,
        // and the stored checksum cannot cover itself.
        Checksum sum = Continue(before, frame.substr(0, 8), bigEndian);
        sum = Continue(sum, frame.substr(FrameHeaderSize), bigEndian);
        return sum[0] == BigEndian32(frame, 16) && sum[1] == BigEndian32(frame, 20);
    }
    [[nodiscard]] static Checksum Stored(std::string_view frame) {
        return {BigEndian32(frame, 16), BigEndian32(frame, 20)};
    }
};

}  // namespace

std::optional<std::string> FindWalDamage(const std::filesystem::path& wal) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(wal, ec);
    if (ec || size == 0) return std::nullopt;
    std::ifstream in(wal, std::ios::binary);
    std::string data(size, '\0');
    in.read(data.data(), static_cast<std::streamsize>(size));
    // A log that shrank while being read is read as far as it goes.
    data.resize(static_cast<std::size_t>(in.gcount()));
    if (data.empty()) return std::nullopt;
    if (data.size() < HeaderSize) return "the log is shorter than its header";
    Log log;
    log.bytes = data;
    const std::uint32_t magic = BigEndian32(data, 0);
    if (magic != MagicLittleEndian && magic != MagicBigEndian) return "the log's header is garbled";
    // The magic selects the word order for checksums only; the header fields are read as
    // big-endian either way.
    log.bigEndian = magic == MagicBigEndian;
    log.pageSize = BigEndian32(data, 8);
    // Zero passes this test too, and is turned away by the lower limit of 512 below.
    const bool powerOfTwo = (log.pageSize & (log.pageSize - 1)) == 0;
    if (BigEndian32(data, 4) != FormatVersion || log.pageSize < 512 || log.pageSize > 65536 ||
        !powerOfTwo)
        return "the log's header is garbled";
    // The header's sum also seeds the check of the first frame.
    Checksum sum = Continue({0, 0}, std::string_view(data).substr(0, 24), log.bigEndian);
    if (sum[0] != BigEndian32(data, 24) || sum[1] != BigEndian32(data, 28))
        return "the log's header fails its checksum";
    log.salt1 = BigEndian32(data, 16);
    log.salt2 = BigEndian32(data, 20);

    const std::size_t frames = log.FrameCount();
    for (std::size_t i = 0; i < frames; ++i) {
        const std::string_view frame = log.Frame(i);
        if (log.Sound(frame, sum)) {
            sum = Log::Stored(frame);
            continue;
        }
        // Another salt: left over from before the log restarted, where the log ends.
        if (!log.SameSalts(frame)) return std::nullopt;
        // A bad frame is the torn end of a transaction unless committed frames follow it.
        std::size_t lostCommits = 0;
        for (std::size_t j = i + 1; j < frames; ++j) {
            const std::string_view later = log.Frame(j);
            if (!log.SameSalts(later)) break;
            // The running sum is broken at frame i, so each later frame is checked from the
            // checksum stored in its predecessor. If frame 3's stored checksum is garbled, frame 4
            // fails as well, but frame 5 can still pass from frame 4's. A nonzero word at offset 4
            // marks a commit frame.
            if (log.Sound(later, Log::Stored(log.Frame(j - 1))) && BigEndian32(later, 4) != 0)
                ++lostCommits;
        }
        if (lostCommits == 0) return std::nullopt;
        return "frame " + std::to_string(i + 1) + " of " + std::to_string(frames) +
               " is damaged; " + std::to_string(lostCommits) +
               " committed transaction(s) after it cannot be used";
    }
    return std::nullopt;
}

}  // namespace engine
