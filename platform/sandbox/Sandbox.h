#pragma once
// The sandbox file: one JSON object configuring the simulated device and every vendor
// stand-in, one section each. Built-in defaults make a plain run work; a file that is missing
// or malformed is refused with the file and the fault.
#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

struct DeviceSettings {
    std::string language = "en";  // ISO 639-1
    bool hasLocale = true;        // false ("language": null): the device reports no locale
    std::string region = "US";    // ISO 3166-1 country code
    std::string culture;          // empty: language + "-" + region
    std::string advertisingId = "38400000-8cf0-11bd-b23e-10b96e40000d";  // empty: unavailable
    bool limitAdTracking = false;
    bool tablet = false;
    int memoryMb = 4096;
    std::vector<std::string> installedPackages;  // apps the package manager can launch
    double advertisingIdLatencySeconds = 0.05;   // advertising-identifier answer delay, device time

    [[nodiscard]] std::string Culture() const {
        return !culture.empty() ? culture : region.empty() ? language : language + "-" + region;
    }
};

struct RemoteConfigSettings {
    // Remote values over the shipped defaults; absent: the fetch answers the defaults alone.
    std::map<std::string, std::string> values;
    double latencySeconds = 0.3;  // fetch answer delay, device time
    bool failure = false;         // every fetch fails
    bool neverAnswers = false;    // fetches get no answer at all
    // Initialisation answer delay, and a throttled fetch's (answered from the client's cache).
    double initializeLatencySeconds = 0.05;
};

struct AdTypeSettings {
    double fillRate = 1.0;        // share of loads that fill, 0 to 1
    double latencySeconds = 0.5;  // load answer delay, device time
    double revenue = 0.01;        // US dollars per impression
};

struct AdNetworkSettings {
    AdTypeSettings interstitial;
    AdTypeSettings rewarded{1.0, 0.5, 0.02};
    AdTypeSettings banner{1.0, 0.5, 0.001};
    std::vector<std::string> cappedPlacements;
    int bannerLoadFailures = 0;  // the first this many banner loads fail
    double initLatencySeconds = 0.2;
    double closeDelaySeconds = 3.0;  // the interstitial's close button appears after this
    double rewardedSeconds = 15.0;   // the rewarded countdown
    std::uint64_t seed = 1;          // fill draws are deterministic for one seed
};

struct AttributionSettings {
    std::string result = "organic";  // "organic", or the media source of a non-organic install
    std::string campaign;            // empty: the conversion data carries none
    double delaySeconds = 1.0;       // conversion answer delay after the start, device time
    bool failure = false;            // the conversion answer is a failure
};

struct SocialSettings {
    double initLatencySeconds = 0.05;  // initialisation and request answer delay, device time
};

// The servers the game talks to, for runs against local ones (scripts/run.sh and zelka-dev).
// Empty: the shipped addresses and the system's trust.
struct ServerSettings {
    // Base address of the cross-promotion server: the "CrossPromo.Zelka" `serviceUrl`.
    std::string crossPromo;
    // Base address (scheme, host, port) of the impression-data endpoint.
    std::string impressionEndpoint;
    // A PEM file of the certificates to trust instead of the system's (a local test CA).
    std::string caBundle;
};

struct Sandbox {
    DeviceSettings device;
    RemoteConfigSettings remoteConfig;
    AdNetworkSettings adNetwork;
    AttributionSettings attribution;
    SocialSettings social;
    // The "servers" section read: crossPromo, impressionEndpoint, caBundle.
    ServerSettings serverSettings;
    // The "servers" section as given (other members are kept for the server stand-ins).
    nlohmann::json servers = nlohmann::json::object();

    [[nodiscard]] const std::string& CrossPromoUrl() const noexcept {
        return serverSettings.crossPromo;
    }
    [[nodiscard]] const std::string& ImpressionEndpointUrl() const noexcept {
        return serverSettings.impressionEndpoint;
    }
    [[nodiscard]] const std::string& CaBundle() const noexcept { return serverSettings.caBundle; }
};

// A refused sandbox: what() is "FILE: fault" for files, the fault alone for texts.
class SandboxError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Parses sandbox JSON; faults name the field ("device.language: expected a text").
[[nodiscard]] Sandbox ParseSandbox(const std::string& text);
[[nodiscard]] Sandbox LoadSandbox(const std::filesystem::path& file);

}  // namespace platform
