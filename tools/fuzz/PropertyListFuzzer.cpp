// Fuzzes the property-list reader: any input yields a status; only a dictionary gives values,
// and a refusal always says why.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sdk/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ravelin::PropertyListResult result = ravelin::ParsePropertyList(text);
    const bool ok = result.status == ravelin::PropertyListStatus::Ok;
    if (ok != result.error.empty()) std::abort();
    if (!ok && !result.values.empty()) std::abort();
    std::size_t total = 0;
    for (const auto& [key, value] : result.values) total += key.size() + value.size();
    if (total > size) std::abort();
    return 0;
}
