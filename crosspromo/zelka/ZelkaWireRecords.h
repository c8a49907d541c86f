#pragma once
// The cross-promotion server's records: the queue request and its answer, the display event,
// and the signature exchange (defined, never sent on this platform). Texts are optional: an
// absent one goes out as null with its member present.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "crosspromo/IAdSignature.h"
#include "crosspromo/zelka/WireJson.h"
#include "framework/config/ConfigField.h"

namespace tessary {

// The advertising identifier sent when there is none to send.
inline constexpr std::string_view ZeroAdvertisingId = "00000000-0000-0000-0000-000000000000";
// The content type of every body sent to the server.
inline constexpr std::string_view JsonContentType = "application/json; charset=utf-8";

using OptionalText = std::optional<std::string>;

// The body of the "api/queue" request.
struct QueuePayload {
    OptionalText idfa;
    OptionalText idfv;
    OptionalText appId;
    OptionalText deviceRegion;
    OptionalText deviceLanguage;
    std::vector<std::string> adUnits;  // "banner", "video", "interstitial", "rewarded"

    static constexpr auto Fields() {
        using P = QueuePayload;
        return std::make_tuple(ConfigField("idfa", &P::idfa), ConfigField("idfv", &P::idfv),
                               ConfigField("app_id", &P::appId),
                               ConfigField("device_region", &P::deviceRegion),
                               ConfigField("device_language", &P::deviceLanguage),
                               ConfigField("ad_units", &P::adUnits));
    }
};

struct BannerAssetCollection {
    OptionalText standard;
    OptionalText ipad;

    static constexpr auto Fields() {
        return std::make_tuple(ConfigField("standard", &BannerAssetCollection::standard),
                               ConfigField("ipad", &BannerAssetCollection::ipad));
    }
};

// The files of a full-screen creation: its host page and its video.
struct FullScreenAssetCollection {
    OptionalText html;
    OptionalText video;

    static constexpr auto Fields() {
        return std::make_tuple(ConfigField("html", &FullScreenAssetCollection::html),
                               ConfigField("video", &FullScreenAssetCollection::video));
    }
};

struct InterstitialAssetCollection : FullScreenAssetCollection {};
struct RewardedAssetCollection : FullScreenAssetCollection {};

struct EmbeddedSquareAssetCollection {
    OptionalText video;

    static constexpr auto Fields() {
        return std::make_tuple(ConfigField("video", &EmbeddedSquareAssetCollection::video));
    }
};

// One promoted creation of a unit's queue; the units differ in their assets only.
template <class TAssets>
struct QueueResponseElement {
    using Assets = TAssets;

    OptionalText appId;
    OptionalText appStoreProductPageId;
    OptionalText alternativeClickUrl;
    OptionalText appName;
    OptionalText clickUrl;
    OptionalText impressionUrl;
    OptionalText appType;
    std::optional<TAssets> assets;

    static constexpr auto Fields() {
        using E = QueueResponseElement;
        return std::make_tuple(
            ConfigField("app_id", &E::appId),
            ConfigField("app_store_product_page_id", &E::appStoreProductPageId),
            ConfigField("alternative_click_url", &E::alternativeClickUrl),
            ConfigField("app_name", &E::appName), ConfigField("click_url", &E::clickUrl),
            ConfigField("impression_url", &E::impressionUrl), ConfigField("app_type", &E::appType),
            ConfigField("assets", &E::assets));
    }
};

struct BannerQueueResponseElement : QueueResponseElement<BannerAssetCollection> {};
struct InterstitialQueueResponseElement : QueueResponseElement<InterstitialAssetCollection> {};
struct RewardedQueueResponseElement : QueueResponseElement<RewardedAssetCollection> {};
struct EmbeddedSquareQueueResponseElement : QueueResponseElement<EmbeddedSquareAssetCollection> {};

struct QueueAdUnits {
    // A unit array of the wrong type is noted and read as absent; the others still count.
    static constexpr bool SkipsWrongMembers = true;

    std::optional<std::vector<BannerQueueResponseElement>> banner;
    std::optional<std::vector<InterstitialQueueResponseElement>> interstitial;
    std::optional<std::vector<RewardedQueueResponseElement>> rewarded;
    std::optional<std::vector<EmbeddedSquareQueueResponseElement>> video;

    static constexpr auto Fields() {
        using U = QueueAdUnits;
        return std::make_tuple(
            ConfigField("banner", &U::banner), ConfigField("interstitial", &U::interstitial),
            ConfigField("rewarded", &U::rewarded), ConfigField("video", &U::video));
    }
};

// The answer to "api/queue".
struct QueueResponse {
    static constexpr bool SkipsWrongMembers = true;

    OptionalText app;
    std::optional<QueueAdUnits> adUnits;

    static constexpr auto Fields() {
        return std::make_tuple(ConfigField("app", &QueueResponse::app),
                               ConfigField("ad_units", &QueueResponse::adUnits));
    }
};

// A queue answer that cannot be used at all: not JSON, not an object, or without "ad_units".
class QueueResponseError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct ParsedQueueResponse {
    std::optional<QueueResponse> response;  // absent: the body was empty or JSON null
    wire::WireProblems problems;            // members and elements left out, one line each
};

// Parses the body of a successful queue answer. Throws QueueResponseError when the text is no
// JSON, no object, or has no usable "ad_units" object; unknown units are noted in `problems`.
[[nodiscard]] ParsedQueueResponse ParseQueueResponse(std::string_view text);

// The members every event body carries.
struct PayloadBase {
    OptionalText trackingIdfa;
    OptionalText trackingIdfv;
    OptionalText appId;

    static constexpr auto Fields() {
        using B = PayloadBase;
        return std::make_tuple(ConfigField("tracking_idfa", &B::trackingIdfa),
                               ConfigField("tracking_idfv", &B::trackingIdfv),
                               ConfigField("app_id", &B::appId));
    }
};

// The body of an "api/event" post.
struct EventPayload : PayloadBase {
    OptionalText eventType;
    OptionalText placementName;
    OptionalText promotedAppName;
    OptionalText promotedAppId;
    OptionalText promotedAppType;
    OptionalText url;
    OptionalText asset;

    static constexpr auto Fields() {
        using E = EventPayload;
        return std::tuple_cat(
            PayloadBase::Fields(),
            std::make_tuple(ConfigField("event_type", &E::eventType),
                            ConfigField("placement_name", &E::placementName),
                            ConfigField("promoted_app_name", &E::promotedAppName),
                            ConfigField("promoted_app_id", &E::promotedAppId),
                            ConfigField("promoted_app_type", &E::promotedAppType),
                            ConfigField("url", &E::url), ConfigField("asset", &E::asset)));
    }
};

// Asks the server to sign a store-network attribution.
struct SignRequest {
    OptionalText promotedAppId;
    OptionalText sourceAppId;
    OptionalText adUnit;
    OptionalText apiVersion = std::string("2.1");
    std::uint16_t fidelityType = 0;

    static constexpr auto Fields() {
        using S = SignRequest;
        return std::make_tuple(ConfigField("promoted_app_id", &S::promotedAppId),
                               ConfigField("source_app_id", &S::sourceAppId),
                               ConfigField("ad_unit", &S::adUnit),
                               ConfigField("api_version", &S::apiVersion),
                               ConfigField("fidelity_type", &S::fidelityType));
    }
};

// The server's signature of a store-network attribution.
class SignResponse final : public IAdSignature {
  public:
    OptionalText promotedApp;
    OptionalText sourceApp;
    OptionalText nonce;
    OptionalText signature;
    std::uint16_t campaignId = 0;
    std::int64_t timestamp = 0;

    [[nodiscard]] const std::string& Signature() const override { return Text(signature); }
    [[nodiscard]] const std::string& Nonce() const override { return Text(nonce); }
    [[nodiscard]] std::int64_t Timestamp() const override { return timestamp; }
    [[nodiscard]] std::uint16_t CampaignId() const override { return campaignId; }
    [[nodiscard]] const std::string& PromotedAppId() const override { return Text(promotedApp); }
    [[nodiscard]] const std::string& PromotingAppId() const override { return Text(sourceApp); }

    static constexpr auto Fields() {
        using S = SignResponse;
        return std::make_tuple(
            ConfigField("promoted_app", &S::promotedApp), ConfigField("source_app", &S::sourceApp),
            ConfigField("nonce", &S::nonce), ConfigField("signature", &S::signature),
            ConfigField("campaign_id", &S::campaignId), ConfigField("timestamp", &S::timestamp));
    }

  private:
    static const std::string& Text(const OptionalText& text) {
        static const std::string empty;
        return text ? *text : empty;
    }
};

}  // namespace tessary
