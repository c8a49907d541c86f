#pragma once
// Runs the built zoofold executable as a user would and collects what it printed.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace testing_support {

struct RunResult {
    int status = -1;
    std::string out;  // standard output and standard error together
};

// `environment` is prepended to the command line ("NAME=value ..."; may be empty).
inline RunResult RunZoofoldWith(const std::string& environment, const std::string& args) {
    const std::string cmd = environment + " '" + std::string(ZOOFOLD_BINARY) + "' " + args + " 2>&1";
    RunResult r;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> buf{};
    std::size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) r.out.append(buf.data(), n);
    const int raw = pclose(pipe);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

inline RunResult RunZoofold(const std::string& args) { return RunZoofoldWith("", args); }

}  // namespace testing_support
