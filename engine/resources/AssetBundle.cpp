/*
 * Writes and parses bundle files, and loads them on a background thread. A request's loader thread
 * reads the file in chunks, parses it and raises a finished flag; the main thread polls that flag,
 * and its first sight of it moves the parsed bundle into the current engine's table of loaded
 * bundles. Lookups by name read that table and Unload removes the entry. The parsed result passes
 * between the threads without a lock, so it may be touched on the main thread only after the flag
 * is seen or the loader is joined.
 */
#include "engine/resources/AssetBundle.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "engine/core/Engine.h"

namespace engine {

namespace {

constexpr std::string_view Magic = "ZFBUNDLE";
constexpr std::uint32_t FormatVersion = 1;
constexpr std::size_t ReadChunk = 64 * 1024;

// The loaded bundles of one engine, by name.
struct LoadedBundles {
    std::map<std::string, std::shared_ptr<AssetBundle>, std::less<>> byName;
};

// Null when no engine is current; the lookups then report nothing loaded.
LoadedBundles* Loaded() {
    Engine* engine = Engine::Current();
    return engine ? &engine->State<LoadedBundles>() : nullptr;
}

// Lowest byte first whatever the machine's own order: 300 is 0x012C and is written as 2C 01 00 00.
void PutU32(std::ofstream& out, std::uint32_t value) {
    unsigned char bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    out.write(reinterpret_cast<const char*>(bytes), 4);
}

void PutU64(std::ofstream& out, std::uint64_t value) {
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    out.write(reinterpret_cast<const char*>(bytes), 8);
}

// Reads little-endian fields, refusing to run past the end.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}
    [[nodiscard]] std::size_t Left() const noexcept { return data_.size() - at_; }
    // Handles fields of up to 8 bytes. On failure neither the position nor `value` changes.
    bool Read(std::uint64_t& value, int bytes) {
        if (Left() < static_cast<std::size_t>(bytes)) return false;
        value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= static_cast<std::uint64_t>(data_[at_ + static_cast<std::size_t>(i)])
                     << (8 * i);
        at_ += static_cast<std::size_t>(bytes);
        return true;
    }
    // Comparing with what is left, rather than adding `count` to the position, keeps a huge count
    // from wrapping around. The result is a view into the input, not a copy.
    bool Take(std::size_t count, std::span<const std::uint8_t>& out) {
        if (Left() < count) return false;
        out = data_.subspan(at_, count);
        at_ += count;
        return true;
    }

  private:
    std::span<const std::uint8_t> data_;
    std::size_t at_ = 0;
};

}  // namespace

AssetBundle::AssetBundle(std::string name, std::map<std::string, Bytes, std::less<>> assets)
    : name_(std::move(name)) {
    auto shared =
        std::make_shared<std::map<std::string, std::shared_ptr<const Bytes>, std::less<>>>();
    // Each asset gets its own shared pointer, so one already handed out outlives the map it came
    // from.
    for (auto& [assetName, bytes] : assets)
        shared->emplace(assetName, std::make_shared<const Bytes>(std::move(bytes)));
    assets_ = std::move(shared);
}

bool AssetBundle::Contains(std::string_view assetName) const {
    return assets_ && assets_->contains(assetName);
}

// An asset of zero length still gives a non-null pointer, so null means absent.
std::shared_ptr<const AssetBundle::Bytes> AssetBundle::LoadAsset(std::string_view assetName) const {
    if (!assets_) return nullptr;
    const auto found = assets_->find(assetName);
    return found == assets_->end() ? nullptr : found->second;
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> names;
    if (assets_)
        for (const auto& entry : *assets_) names.push_back(entry.first);
    return names;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    // Done before the loaded check, so Unload(true) still frees the assets after an earlier
    // Unload(false).
    if (unloadAllLoadedObjects) assets_.reset();
    if (!loaded_) return;
    loaded_ = false;
    // The stored pointer is compared before it is used, so the table is touched only while that
    // engine is the current one.
    if (engine_ && engine_ == Engine::Current()) {
        auto& byName = engine_->State<LoadedBundles>().byName;
        const auto found = byName.find(name_);
        // Compared by identity: a different bundle listed under the same name stays.
        if (found != byName.end() && found->second.get() == this) byName.erase(found);
    }
    engine_ = nullptr;
}

std::shared_ptr<AssetBundle> AssetBundle::FindLoaded(std::string_view name) {
    LoadedBundles* loaded = Loaded();
    if (!loaded) return nullptr;
    const auto found = loaded->byName.find(name);
    return found == loaded->byName.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<AssetBundle>> AssetBundle::GetAllLoadedAssetBundles() {
    std::vector<std::shared_ptr<AssetBundle>> list;
    if (LoadedBundles* loaded = Loaded())
        for (const auto& entry : loaded->byName) list.push_back(entry.second);
    return list;
}

bool AssetBundle::Write(const std::filesystem::path& file, std::string_view bundleName,
                        const std::map<std::string, Bytes, std::less<>>& assets) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(Magic.data(), static_cast<std::streamsize>(Magic.size()));
    PutU32(out, FormatVersion);
    PutU32(out, static_cast<std::uint32_t>(bundleName.size()));
    out.write(bundleName.data(), static_cast<std::streamsize>(bundleName.size()));
    PutU32(out, static_cast<std::uint32_t>(assets.size()));
    for (const auto& [name, bytes] : assets) {
        PutU32(out, static_cast<std::uint32_t>(name.size()));
        out.write(name.data(), static_cast<std::streamsize>(name.size()));
        PutU64(out, bytes.size());
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    // Buffered bytes may fail only when they are pushed out, so flush before asking the stream for
    // its state.
    out.flush();
    return static_cast<bool>(out);
}

// Every length is checked against the bytes left before it is used. The smallest file accepted has
// a one-letter name and no assets: 8 + 4 + 4 + 1 + 4 = 21 bytes.
std::optional<AssetBundle> AssetBundle::Parse(std::span<const std::uint8_t> data) {
    Reader reader(data);
    std::span<const std::uint8_t> bytes;
    if (!reader.Take(Magic.size(), bytes) ||
        std::memcmp(bytes.data(), Magic.data(), Magic.size()) != 0)
        return std::nullopt;
    std::uint64_t version = 0, nameSize = 0, count = 0;
    if (!reader.Read(version, 4) || version != FormatVersion) return std::nullopt;
    if (!reader.Read(nameSize, 4) || !reader.Take(nameSize, bytes)) return std::nullopt;
    std::string bundleName(bytes.begin(), bytes.end());
    if (bundleName.empty() || !reader.Read(count, 4)) return std::nullopt;
    std::map<std::string, Bytes, std::less<>> assets;
    // Nothing is reserved from `count`, so an overstated one just runs out of input and fails.
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t size = 0;
        if (!reader.Read(size, 4) || !reader.Take(size, bytes)) return std::nullopt;
        std::string assetName(bytes.begin(), bytes.end());
        // `size` is used twice: a 4-byte length for the name, then an 8-byte one for the contents.
        if (!reader.Read(size, 8) || !reader.Take(size, bytes)) return std::nullopt;
        if (!assets.emplace(std::move(assetName), Bytes(bytes.begin(), bytes.end())).second)
            return std::nullopt;  // a name twice
    }
    // Bytes after the last asset make the whole file invalid.
    if (reader.Left() != 0) return std::nullopt;
    return AssetBundle(std::move(bundleName), std::move(assets));
}

std::shared_ptr<AssetBundle::CreateRequest> AssetBundle::LoadFromFileAsync(
    std::filesystem::path file) {
    return std::make_shared<CreateRequest>(std::move(file));
}

AssetBundle::CreateRequest::CreateRequest(std::filesystem::path file)
    : file_(std::move(file)), engine_(Engine::Current()) {
    // Started in the body, once every other member is ready, because the thread works on this
    // object through `this`.
    loader_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

AssetBundle::CreateRequest::~CreateRequest() {
    // The thread must end before the members it uses are destroyed.
    loader_.request_stop();
    if (loader_.joinable()) loader_.join();
}

void AssetBundle::CreateRequest::Run(std::stop_token stop) {
    // Opened at the end so that tellg gives the size. A file that cannot be opened still reaches
    // the finished flag, with nothing parsed.
    std::ifstream in(file_, std::ios::binary | std::ios::ate);
    if (in) {
        const std::streamoff size = in.tellg();
        in.seekg(0);
        Bytes data(size > 0 ? static_cast<std::size_t>(size) : 0);
        std::size_t read = 0;
        // A stop is noticed between chunks, so a waiting join does not sit through the rest of a
        // large file. With 64 KiB of 256 KiB read, progress is 0.9 * 0.25 = 0.225.
        while (read < data.size() && !stop.stop_requested() && in) {
            const std::size_t step = std::min(ReadChunk, data.size() - read);
            in.read(reinterpret_cast<char*>(data.data() + read),
                    static_cast<std::streamsize>(step));
            read += static_cast<std::size_t>(in.gcount());
            // Reading is most of the work; parsing takes the last tenth.
            progress_.store(0.9f * static_cast<float>(read) / static_cast<float>(data.size()));
        }
        // A short read is never parsed.
        if (read == data.size() && !stop.stop_requested()) parsed_ = Parse(data);
    }
    progress_.store(1.0f);
    // The release store pairs with the acquire load in IsDone, which makes `parsed_` visible to
    // the thread that sees true.
    finished_.store(true, std::memory_order_release);
}

// More than a query: the first call that returns true also lists the bundle. True means finished,
// not successful.
bool AssetBundle::CreateRequest::IsDone() {
    if (!finished_.load(std::memory_order_acquire)) return false;
    Collect();
    return true;
}

std::shared_ptr<AssetBundle> AssetBundle::CreateRequest::Bundle() {
    if (IsDone()) return bundle_;
    return nullptr;
}

void AssetBundle::CreateRequest::Abandon() {
    abandoned_ = true;
    loader_.request_stop();
    if (loader_.joinable()) loader_.join();
    // Marks the result as dealt with, so a later IsDone returns true without listing anything and
    // Bundle stays null.
    collected_ = true;
    parsed_.reset();
    bundle_.reset();
}

// Runs its work once. The engine must be the one that was current when the request was made;
// otherwise the result is not listed.
void AssetBundle::CreateRequest::Collect() {
    if (collected_) return;
    collected_ = true;
    if (loader_.joinable()) loader_.join();
    if (!parsed_ || abandoned_ || !engine_ || engine_ != Engine::Current()) return;
    auto& byName = engine_->State<LoadedBundles>().byName;
    if (byName.contains(parsed_->name_)) return;
    auto bundle = std::make_shared<AssetBundle>(std::move(*parsed_));
    // Both fields are set before listing, since Unload needs them to find and remove the entry.
    bundle->loaded_ = true;
    bundle->engine_ = engine_;
    parsed_.reset();
    byName.emplace(bundle->name_, bundle);
    bundle_ = std::move(bundle);
}

}  // namespace engine
