/*
 * Turns resource paths into files under one root directory and reads them, and keeps a separate
 * table of factories that build objects by path. A load asks Locate, which answers from a cache of
 * earlier finds or searches the disk, and then reads the file whole. If a remembered file can no
 * longer be read, its entry is dropped and the search runs once more. The cache has its own mutex
 * because const loads change it.
 */
#include "engine/resources/Resources.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace engine {

namespace fs = std::filesystem;

Resources::Resources(fs::path root) : root_(std::move(root)) {}

// The environment variable wins without a check that the directory exists. For an executable
// /usr/bin/game the next tries are /usr/bin/resources and /usr/share/zoofold/resources, then the
// path built in at compile time.
fs::path Resources::DefaultRoot() {
    if (const char* env = std::getenv("ZOOFOLD_RESOURCES"); env && *env) return env;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        for (const fs::path& candidate :
             {exe.parent_path() / "resources",
              exe.parent_path().parent_path() / "share" / "zoofold" / "resources"})
            if (fs::is_directory(candidate, ec)) return candidate;
    }
    return ZOOFOLD_SOURCE_RESOURCES;
}

void Resources::SetRoot(fs::path root) {
    root_ = std::move(root);
    // Remembered files lie under the old root, so they must not answer for the new one.
    std::lock_guard lock(locatedMutex_);
    located_.clear();
}

std::optional<fs::path> Resources::Locate(std::string_view path) const {
    {
        std::lock_guard lock(locatedMutex_);
        if (const auto found = located_.find(path); found != located_.end()) return found->second;
    }
    // The disk is searched without the lock. Two threads may look for the same path at once, and
    // insert_or_assign lets the later result stand.
    auto file = Search(path);
    // Misses are not remembered, so a file added later can still be found.
    if (file) {
        std::lock_guard lock(locatedMutex_);
        located_.insert_or_assign(std::string(path), *file);
    }
    return file;
}

void Resources::Forget(std::string_view path) const {
    std::lock_guard lock(locatedMutex_);
    if (const auto found = located_.find(path); found != located_.end()) located_.erase(found);
}

std::optional<fs::path> Resources::Search(std::string_view path) const {
    if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
    const fs::path rel(path);
    if (rel.is_absolute() || rel.has_root_name()) return std::nullopt;
    // Whole components are compared: "../a" is refused, while "a..b" is an ordinary name.
    for (const auto& part : rel)
        if (part == "..") return std::nullopt;
    std::error_code ec;
    const fs::path direct = root_ / rel;
    if (fs::is_regular_file(direct, ec)) return direct;
    const fs::path dir = direct.parent_path();
    // A path may leave out the extension: "ui/logo" finds ui/logo.png when no file has the exact
    // name.
    const std::string stem = direct.filename().string();
    if (!fs::is_directory(dir, ec)) return std::nullopt;
    std::optional<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (!entry.is_regular_file(ec) || entry.path().stem().string() != stem) continue;
        // Several files of one name: the first in name order wins, so the choice is stable.
        if (!found || entry.path() < *found) found = entry.path();
    }
    return found;
}

namespace {

// The whole file in one read; nothing when it cannot be opened or read.
template <class Bytes>
std::optional<Bytes> ReadWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const std::streamoff size = in.tellg();
    if (size < 0) return std::nullopt;
    Bytes bytes(static_cast<std::size_t>(size), 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    // A file that shrank meanwhile keeps what was there.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace

template <class Bytes>
std::optional<Bytes> Resources::Load(std::string_view path) const {
    auto file = Locate(path);
    if (!file) return std::nullopt;
    // An empty file counts as a successful read; only a failed one leads to the second search.
    if (auto bytes = ReadWhole<Bytes>(*file)) return bytes;
    // The file remembered for the path is gone: look again.
    Forget(path);
    file = Locate(path);
    if (!file) return std::nullopt;
    return ReadWhole<Bytes>(*file);
}

std::optional<std::string> Resources::LoadText(std::string_view path) const {
    return Load<std::string>(path);
}

std::optional<std::vector<unsigned char>> Resources::LoadBytes(std::string_view path) const {
    return Load<std::vector<unsigned char>>(path);
}

// Registering a path again replaces its factory.
void Resources::RegisterTemplate(std::string path, TemplateFactory factory) {
    templates_[std::move(path)] = std::move(factory);
}

bool Resources::HasTemplate(std::string_view path) const {
    return templates_.find(path) != templates_.end();
}

GameObject* Resources::Instantiate(Engine& engine, std::string_view path) const {
    auto it = templates_.find(path);
    // A path registered with an empty factory gives null here, although HasTemplate reports it.
    if (it == templates_.end() || !it->second) return nullptr;
    return it->second(engine);
}

}  // namespace engine
