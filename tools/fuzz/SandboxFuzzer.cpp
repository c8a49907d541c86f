// Fuzzes the sandbox file parser: any input either parses into a sandbox whose device culture
// and remote values can be used, or is refused with a SandboxError; nothing else escapes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/sandbox/Sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const platform::Sandbox sandbox = platform::ParseSandbox(text);
        if (sandbox.device.hasLocale && sandbox.device.language.empty()) std::abort();
        if (sandbox.device.memoryMb <= 0 || sandbox.remoteConfig.latencySeconds < 0) std::abort();
        std::size_t total = sandbox.device.Culture().size();
        for (const auto& [key, value] : sandbox.remoteConfig.values)
            total += key.size() + value.size();
        (void)total;
    } catch (const platform::SandboxError&) {
    }
    return 0;
}
