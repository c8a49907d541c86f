#pragma once
// nginx on loopback for download benchmarks: one process-wide server over a scratch directory of
// files made on request, started on first use and stopped when the benchmark process ends.
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "tests/support/servers/FaultServer.h"
#include "tests/support/servers/NginxServer.h"
#include "tests/support/servers/ServerScript.h"

namespace bench {

class LocalNginx {
  public:
    static test_servers::NginxServer& Server() {
        static test_servers::NginxServer server(Root(), 1800);
        return server;
    }
    // The directory nginx serves.
    static const std::filesystem::path& Root() {
        static const test_servers::ScratchDir root("zoofold-bench-files");
        return root.Path();
    }
    // Makes `name` (size bytes of the fault server's pattern) once and returns its path relative
    // to the root, for Server().HttpUrl / HttpsUrl.
    static std::string File(const std::string& name, std::size_t size) {
        static std::mutex mutex;
        std::lock_guard lock(mutex);
        const std::filesystem::path path = Root() / name;
        if (!std::filesystem::exists(path) || std::filesystem::file_size(path) != size) {
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << test_servers::FaultServer::PatternBytes(size);
        }
        return name;
    }
};

}  // namespace bench
