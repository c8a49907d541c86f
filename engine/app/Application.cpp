/*
 * Keeps the facts and paths of the running application and passes addresses to the system's
 * opener. An address must get through the scheme check before the replaceable opener sees it; the
 * default opener starts a child process and waits for its result. The cache path follows the
 * persistent path until it is set on its own.
 */
#include "engine/app/Application.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

extern char** environ;

namespace engine {

std::string_view ToString(RuntimePlatform platform) noexcept {
    switch (platform) {
        case RuntimePlatform::LinuxPlayer: return "LinuxPlayer";
        case RuntimePlatform::Android: return "Android";
        case RuntimePlatform::WindowsPlayer: return "WindowsPlayer";
        case RuntimePlatform::OSXPlayer: return "OSXPlayer";
        case RuntimePlatform::IPhonePlayer: return "IPhonePlayer";
        case RuntimePlatform::Editor: return "Editor";
    }
    return "LinuxPlayer";
}

namespace {
// Hands the address to the desktop's opener without a shell, so it is one argument only.
bool SpawnOpener(const std::string& url) {
    const char* opener = "xdg-open";
    char* argv[] = {const_cast<char*>(opener), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns its error number directly, so a nonzero value means there is no child
    // to wait for.
    if (posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ) != 0) return false;
    // The opener returns quickly; reap it so no zombie remains.
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool AllowedScheme(std::string_view url) {
    for (std::string_view scheme : {"http://", "https://", "market://", "mailto:"})
        if (url.substr(0, scheme.size()) == scheme) return true;
    return false;
}
}  // namespace

Application::Application() : version_(ZOOFOLD_VERSION), opener_(SpawnOpener) {}

void Application::SetPersistentDataPath(std::filesystem::path p) {
    persistentDataPath_ = std::move(p);
    // A persistent path of /a gives the cache path /a/cache; once SetTemporaryCachePath has run,
    // later changes leave the cache path alone.
    if (!temporaryCacheExplicit_) temporaryCachePath_ = persistentDataPath_ / "cache";
}

void Application::SetTemporaryCachePath(std::filesystem::path p) {
    temporaryCachePath_ = std::move(p);
    temporaryCacheExplicit_ = true;
}

bool Application::OpenURL(std::string_view url) {
    // Recorded before the check, so refused addresses appear in OpenedUrls as well.
    openedUrls_.emplace_back(url);
    if (!AllowedScheme(url)) return false;
    return opener_ ? opener_(std::string(url)) : false;
}

std::filesystem::path Application::DefaultPersistentDataPath() {
    // A variable that is set but empty counts as unset and the next choice is tried.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "zoofold";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "zoofold";
    return std::filesystem::temp_directory_path() / "zoofold";
}

}  // namespace engine
