#include "platform/sandbox/Sandbox.h"

#include <fstream>
#include <sstream>

namespace platform {

namespace {

using nlohmann::json;

[[noreturn]] void Fault(const std::string& field, const std::string& what) {
    throw SandboxError(field + ": " + what);
}

const json* Member(const json& section, const char* key) {
    auto it = section.find(key);
    return it == section.end() ? nullptr : &*it;
}

void ReadText(const json& section, const std::string& path, const char* key, std::string& out) {
    if (const json* v = Member(section, key)) {
        if (!v->is_string()) Fault(path + "." + key, "expected a text");
        out = v->get<std::string>();
    }
}

void ReadBool(const json& section, const std::string& path, const char* key, bool& out) {
    if (const json* v = Member(section, key)) {
        if (!v->is_boolean()) Fault(path + "." + key, "expected true or false");
        out = v->get<bool>();
    }
}

void ReadSeconds(const json& section, const std::string& path, const char* key, double& out) {
    if (const json* v = Member(section, key)) {
        if (!v->is_number() || v->get<double>() < 0)
            Fault(path + "." + key, "expected a number of seconds, 0 or more");
        out = v->get<double>();
    }
}

const json& Section(const json& root, const char* key) {
    static const json empty = json::object();
    const json* v = Member(root, key);
    if (!v) return empty;
    if (!v->is_object()) Fault(key, "expected an object");
    return *v;
}

void CheckKeys(const json& section, const std::string& path,
               std::initializer_list<const char*> known) {
    for (const auto& [key, value] : section.items()) {
        bool found = false;
        for (const char* k : known) found = found || key == k;
        if (!found) Fault(path + "." + key, "unknown field");
    }
}

}  // namespace

Sandbox ParseSandbox(const std::string& text) {
    json root;
    try {
        root = json::parse(text);
    } catch (const json::exception& e) {  // parse errors, and numbers out of range
        throw SandboxError(std::string("not valid JSON: ") + e.what());
    }
    if (!root.is_object()) throw SandboxError("expected a JSON object");
    CheckKeys(root, "sandbox", {"device", "remoteConfig", "adNetwork", "attribution", "servers"});

    Sandbox out;
    const json& device = Section(root, "device");
    CheckKeys(device, "device",
              {"language", "region", "culture", "advertisingId", "limitAdTracking", "tablet",
               "memoryMb"});
    if (const json* v = Member(device, "language"); v && v->is_null())
        out.device.hasLocale = false;
    else
        ReadText(device, "device", "language", out.device.language);
    ReadText(device, "device", "region", out.device.region);
    ReadText(device, "device", "culture", out.device.culture);
    ReadText(device, "device", "advertisingId", out.device.advertisingId);
    ReadBool(device, "device", "limitAdTracking", out.device.limitAdTracking);
    ReadBool(device, "device", "tablet", out.device.tablet);
    if (const json* v = Member(device, "memoryMb")) {
        if (!v->is_number_integer() || v->get<long long>() <= 0 || v->get<long long>() > 1 << 24)
            Fault("device.memoryMb", "expected a whole number of megabytes above 0");
        out.device.memoryMb = v->get<int>();
    }
    if (out.device.hasLocale && out.device.language.empty())
        Fault("device.language", "must not be empty");

    const json& remote = Section(root, "remoteConfig");
    CheckKeys(remote, "remoteConfig", {"values", "latencySeconds", "failure", "neverAnswers"});
    if (const json* values = Member(remote, "values")) {
        if (!values->is_object()) Fault("remoteConfig.values", "expected an object");
        for (const auto& [key, value] : values->items()) {
            const std::string field = "remoteConfig.values." + key;
            if (value.is_string())
                out.remoteConfig.values[key] = value.get<std::string>();
            else if (value.is_object() || value.is_array())
                // A configuration diff may be written as JSON; remote values are texts.
                out.remoteConfig.values[key] = value.dump();
            else if (value.is_boolean() || value.is_number())
                out.remoteConfig.values[key] = value.dump();
            else
                Fault(field, "expected a text, a number, a boolean or JSON");
        }
    }
    ReadSeconds(remote, "remoteConfig", "latencySeconds", out.remoteConfig.latencySeconds);
    ReadBool(remote, "remoteConfig", "failure", out.remoteConfig.failure);
    ReadBool(remote, "remoteConfig", "neverAnswers", out.remoteConfig.neverAnswers);

    const json& attribution = Section(root, "attribution");
    CheckKeys(attribution, "attribution", {"result", "campaign", "delaySeconds", "failure"});
    ReadText(attribution, "attribution", "result", out.attribution.result);
    ReadText(attribution, "attribution", "campaign", out.attribution.campaign);
    ReadSeconds(attribution, "attribution", "delaySeconds", out.attribution.delaySeconds);
    ReadBool(attribution, "attribution", "failure", out.attribution.failure);
    if (out.attribution.result.empty()) Fault("attribution.result", "must not be empty");

    out.adNetwork = Section(root, "adNetwork");
    out.servers = Section(root, "servers");
    return out;
}

Sandbox LoadSandbox(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw SandboxError(file.string() + ": cannot be read (missing or not a file)");
    std::ostringstream text;
    text << in.rdbuf();
    if (std::filesystem::is_directory(file))
        throw SandboxError(file.string() + ": cannot be read (missing or not a file)");
    try {
        return ParseSandbox(text.str());
    } catch (const SandboxError& e) {
        throw SandboxError(file.string() + ": " + e.what());
    }
}

}  // namespace platform
