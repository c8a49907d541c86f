/*
 * Turns sandbox JSON into a Sandbox and refuses it at the first fault by throwing SandboxError.
 * ParseSandbox starts from the built-in defaults and goes through the sections one by one, handing
 * most members to small readers that check the type before they store a value. The readers are
 * given the section's path so that the message can name the field. LoadSandbox reads a file,
 * passes its text on and puts the file name in front of any fault.
 */
#include "platform/sandbox/Sandbox.h"

#include <fstream>
#include <sstream>
#include <utility>

namespace platform {

namespace {

using nlohmann::json;

// Never returns, so the code after a failed check can rely on the checked type and range.
[[noreturn]] void Fault(const std::string& field, const std::string& what) {
    throw SandboxError(field + ": " + what);
}

// The pointer leads into `section`, so it is good only while the parsed document lives. Null means
// the key is absent.
const json* Member(const json& section, const char* key) {
    auto it = section.find(key);
    return it == section.end() ? nullptr : &*it;
}

// An absent key leaves `out` as it was, which keeps the default. A JSON null counts as present and
// is refused.
void ReadText(const json& section, const std::string& path, const char* key, std::string& out) {
    if (const json* v = Member(section, key)) {
        if (!v->is_string()) Fault(path + "." + key, "expected a text");
        out = v->get<std::string>();
    }
}

// An http or https address, or empty.
void ReadAddress(const json& section, const std::string& path, const char* key, std::string& out) {
    std::string address;
    ReadText(section, path, key, address);
    if (!address.empty() && !address.starts_with("http://") && !address.starts_with("https://"))
        Fault(path + "." + key, "expected an http or https address");
    out = std::move(address);
}

void ReadBool(const json& section, const std::string& path, const char* key, bool& out) {
    if (const json* v = Member(section, key)) {
        if (!v->is_boolean()) Fault(path + "." + key, "expected true or false");
        out = v->get<bool>();
    }
}

void ReadSeconds(const json& section, const std::string& path, const char* key, double& out) {
    if (const json* v = Member(section, key)) {
        // Whole numbers and fractions both pass, and 0 means no delay.
        if (!v->is_number() || v->get<double>() < 0)
            Fault(path + "." + key, "expected a number of seconds, 0 or more");
        out = v->get<double>();
    }
}

// Members that are left out keep the defaults of this ad type: {"fillRate": 0.5} under "rewarded"
// still has a latency of 0.5 and a revenue of 0.02.
void ReadAdType(const json& parent, const std::string& path, const char* key, AdTypeSettings& out) {
    const json* v = Member(parent, key);
    if (!v) return;
    const std::string field = path + "." + key;
    if (!v->is_object()) Fault(field, "expected an object");
    // A misspelt key is refused here, as it would otherwise run unnoticed with the default value.
    for (const auto& [k, value] : v->items())
        if (k != "fillRate" && k != "latencySeconds" && k != "revenue")
            Fault(field + "." + k, "unknown field");
    if (const json* rate = Member(*v, "fillRate")) {
        // Both ends are allowed: 0 for loads that never fill, 1 for loads that always do.
        if (!rate->is_number() || rate->get<double>() < 0 || rate->get<double>() > 1)
            Fault(field + ".fillRate", "expected a number from 0 to 1");
        out.fillRate = rate->get<double>();
    }
    ReadSeconds(*v, field, "latencySeconds", out.latencySeconds);
    if (const json* revenue = Member(*v, "revenue")) {
        if (!revenue->is_number() || revenue->get<double>() < 0)
            Fault(field + ".revenue", "expected a number of US dollars, 0 or more");
        out.revenue = revenue->get<double>();
    }
}

const json& Section(const json& root, const char* key) {
    // Static because the function returns a reference: a missing section needs an empty object
    // that outlives the call. The readers then find no keys in it and the defaults stay.
    static const json empty = json::object();
    const json* v = Member(root, key);
    if (!v) return empty;
    if (!v->is_object()) Fault(key, "expected an object");
    return *v;
}

// Throws on the first key that is not in `known`. `section` must already be an object, which
// Section and the check of the root see to.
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
        // Rethrown as SandboxError so that callers have one type to catch for bad syntax and bad
        // fields alike.
        throw SandboxError(std::string("not valid JSON: ") + e.what());
    }
    if (!root.is_object()) throw SandboxError("expected a JSON object");
    CheckKeys(root, "sandbox",
              {"device", "remoteConfig", "adNetwork", "attribution", "social", "servers"});

    Sandbox out;
    const json& device = Section(root, "device");
    CheckKeys(device, "device",
              {"language", "region", "culture", "advertisingId", "limitAdTracking", "tablet",
               "memoryMb", "installedPackages", "advertisingIdLatencySeconds"});
    // A null language means a device without a locale. It has to be tested before ReadText, which
    // refuses null; the default language then stays in the settings beside the cleared flag.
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
        // The value is compared as long long before it is narrowed. The upper bound, 1 << 24 or
        // 16777216, fits an int, so the conversion below loses nothing.
        if (!v->is_number_integer() || v->get<long long>() <= 0 || v->get<long long>() > 1 << 24)
            Fault("device.memoryMb", "expected a whole number of megabytes above 0");
        out.device.memoryMb = v->get<int>();
    }
    if (const json* v = Member(device, "installedPackages")) {
        if (!v->is_array()) Fault("device.installedPackages", "expected a list of package names");
        for (const json& package : *v) {
            if (!package.is_string())
                Fault("device.installedPackages", "expected a list of package names");
            out.device.installedPackages.push_back(package.get<std::string>());
        }
    }
    ReadSeconds(device, "device", "advertisingIdLatencySeconds",
                out.device.advertisingIdLatencySeconds);
    // Waits until both members are known: an explicit "" is refused, while null has cleared
    // hasLocale and passes.
    if (out.device.hasLocale && out.device.language.empty())
        Fault("device.language", "must not be empty");

    const json& remote = Section(root, "remoteConfig");
    CheckKeys(remote, "remoteConfig",
              {"values", "latencySeconds", "initializeLatencySeconds", "failure", "neverAnswers"});
    if (const json* values = Member(remote, "values")) {
        if (!values->is_object()) Fault("remoteConfig.values", "expected an object");
        for (const auto& [key, value] : values->items()) {
            const std::string field = "remoteConfig.values." + key;
            // Texts are stored without their quotes, everything else as its JSON text: 12 becomes
            // "12", true becomes "true" and {"a": 1} becomes {"a":1}. A null has no text form here
            // and is refused.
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
    ReadSeconds(remote, "remoteConfig", "initializeLatencySeconds",
                out.remoteConfig.initializeLatencySeconds);
    ReadBool(remote, "remoteConfig", "failure", out.remoteConfig.failure);
    ReadBool(remote, "remoteConfig", "neverAnswers", out.remoteConfig.neverAnswers);

    const json& attribution = Section(root, "attribution");
    CheckKeys(attribution, "attribution", {"result", "campaign", "delaySeconds", "failure"});
    ReadText(attribution, "attribution", "result", out.attribution.result);
    ReadText(attribution, "attribution", "campaign", out.attribution.campaign);
    ReadSeconds(attribution, "attribution", "delaySeconds", out.attribution.delaySeconds);
    ReadBool(attribution, "attribution", "failure", out.attribution.failure);
    // The default is not empty, so this catches only a file that sets "".
    if (out.attribution.result.empty()) Fault("attribution.result", "must not be empty");

    const json& ads = Section(root, "adNetwork");
    CheckKeys(ads, "adNetwork",
              {"interstitial", "rewarded", "banner", "cappedPlacements", "bannerLoadFailures",
               "initLatencySeconds", "closeDelaySeconds", "rewardedSeconds", "seed"});
    ReadAdType(ads, "adNetwork", "interstitial", out.adNetwork.interstitial);
    ReadAdType(ads, "adNetwork", "rewarded", out.adNetwork.rewarded);
    ReadAdType(ads, "adNetwork", "banner", out.adNetwork.banner);
    if (const json* v = Member(ads, "cappedPlacements")) {
        if (!v->is_array()) Fault("adNetwork.cappedPlacements", "expected a list of texts");
        for (const json& p : *v) {
            if (!p.is_string()) Fault("adNetwork.cappedPlacements", "expected a list of texts");
            out.adNetwork.cappedPlacements.push_back(p.get<std::string>());
        }
    }
    if (const json* v = Member(ads, "bannerLoadFailures")) {
        // The bound 1 << 30, or 1073741824, keeps the value within an int.
        if (!v->is_number_integer() || v->get<long long>() < 0 || v->get<long long>() > 1 << 30)
            Fault("adNetwork.bannerLoadFailures", "expected a whole number, 0 or more");
        out.adNetwork.bannerLoadFailures = v->get<int>();
    }
    ReadSeconds(ads, "adNetwork", "initLatencySeconds", out.adNetwork.initLatencySeconds);
    ReadSeconds(ads, "adNetwork", "closeDelaySeconds", out.adNetwork.closeDelaySeconds);
    ReadSeconds(ads, "adNetwork", "rewardedSeconds", out.adNetwork.rewardedSeconds);
    if (const json* v = Member(ads, "seed")) {
        // The parser stores whole numbers without a minus sign as unsigned, so -1 and 1.5 are both
        // refused while the full 64-bit range is accepted.
        if (!v->is_number_unsigned()) Fault("adNetwork.seed", "expected a whole number, 0 or more");
        out.adNetwork.seed = v->get<std::uint64_t>();
    }
    const json& social = Section(root, "social");
    CheckKeys(social, "social", {"initLatencySeconds"});
    ReadSeconds(social, "social", "initLatencySeconds", out.social.initLatencySeconds);

    const json& servers = Section(root, "servers");
    // No CheckKeys for this section: members beyond the three read here are allowed and stay in
    // the raw copy below.
    ReadAddress(servers, "servers", "crossPromo", out.serverSettings.crossPromo);
    ReadAddress(servers, "servers", "impressionEndpoint", out.serverSettings.impressionEndpoint);
    ReadText(servers, "servers", "caBundle", out.serverSettings.caBundle);
    // A copy, because `servers` refers into `root`, which ends with this function.
    out.servers = servers;
    return out;
}

Sandbox LoadSandbox(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw SandboxError(file.string() + ": cannot be read (missing or not a file)");
    std::ostringstream text;
    text << in.rdbuf();
    // On Linux a directory can be opened as a stream and only the reading fails. Without this
    // check the empty text would be reported as bad JSON.
    if (std::filesystem::is_directory(file))
        throw SandboxError(file.string() + ": cannot be read (missing or not a file)");
    try {
        return ParseSandbox(text.str());
    } catch (const SandboxError& e) {
        // "device.language: expected a text" becomes "FILE: device.language: expected a text".
        throw SandboxError(file.string() + ": " + e.what());
    }
}

}  // namespace platform
