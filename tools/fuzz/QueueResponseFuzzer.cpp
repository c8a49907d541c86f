// Fuzzes the cross-promotion server's queue answer. Checks that the parser never crashes and
// fails only with its own error, that what it reads writes back and reads again to the same
// record without problems (nothing it kept depends on what it left out), and that the address
// helpers take every text of the answer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "crosspromo/targets/TargetAddresses.h"
#include "crosspromo/zelka/ZelkaWireRecords.h"

namespace {

using namespace tessary;

[[noreturn]] void Fail(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "invariant broken: %s: %.*s\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

void TouchAddresses(const nlohmann::json& value) {
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        const bool web = IsWebAddress(text);
        if (web && HostOf(text).empty()) Fail("web address without a host", text);
        (void)QueryOf(text);
        (void)ResolveLocation("https://zelka.example/click", text);
        return;
    }
    if (value.is_structured())
        for (const auto& child : value) TouchAddresses(child);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ParsedQueueResponse parsed;
    try {
        parsed = ParseQueueResponse(text);
    } catch (const QueueResponseError&) {
        return 0;
    }
    if (!parsed.response) return 0;
    if (!parsed.response->adUnits) Fail("a response without ad_units was accepted");

    const nlohmann::json written = wire::ToJson(*parsed.response);
    TouchAddresses(written);
    const std::string again = written.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    ParsedQueueResponse reread;
    try {
        reread = ParseQueueResponse(again);
    } catch (const QueueResponseError& error) {
        Fail("a written response does not read back", error.what());
    }
    if (!reread.response) Fail("a written response reads as nothing", again);
    if (!reread.problems.empty()) Fail("a written response has problems", reread.problems[0]);
    if (wire::ToJson(*reread.response) != written)
        Fail("the response changed on a round trip", again);
    return 0;
}
