/*
 * Holds the settings as plain members with defaults and describes them through static Fields()
 * functions, which return tuples pairing a stored name with a member pointer. The unit structs
 * share two fields through AdUnitConfigurationFields, and the config node nests one struct per
 * unit. CrossPromoService reads the node when it initialises and hands out pointers to the nested
 * structs. A new setting needs both a member and an entry in the matching Fields().
 */
#pragma once
// The cross-promotion settings ("CrossPromo"): the waterfall source to create, the four units'
// settings and the download limit.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "framework/config/ConfigField.h"
#include "framework/config/ConfigNode.h"

namespace tessary {

enum class EmbeddedSquareBehaviourOnClick : std::int32_t {
    DoNothing = 0,
    ShowNextVideo = 1,
    Hide = 2
};
enum class EditorEventBehaviour : std::int32_t { SendSuccessEvents = 0, SendFailedEvents = 1 };

// Settings every unit has.
struct AdUnitConfiguration {
    // The placement used when a caller asks for an ad without naming one.
    std::string defaultPlacementIdentifier = "default";
    std::int32_t adsDownloadedInAdvance = 1;
};

// The fields every unit's settings list, as members of the unit's configuration type C.
template <class C>
constexpr auto AdUnitConfigurationFields() {
    // The template arguments are spelled out because a pointer to an inherited member, such as
    // &C::adsDownloadedInAdvance, has the base class in its type. Deduction would give
    // AdUnitConfiguration instead of C.
    return std::make_tuple(
        ConfigField<C, std::string>("defaultPlacementIdentifier", &C::defaultPlacementIdentifier),
        ConfigField<C, std::int32_t>("adsDownloadedInAdvance", &C::adsDownloadedInAdvance));
}

struct BannerAdUnitConfiguration : AdUnitConfiguration {
    static constexpr auto Fields() {
        return AdUnitConfigurationFields<BannerAdUnitConfiguration>();
    }
};

struct InterstitialConfiguration : AdUnitConfiguration {
    static constexpr auto Fields() {
        return AdUnitConfigurationFields<InterstitialConfiguration>();
    }
};

struct RewardedConfiguration : AdUnitConfiguration {
    static constexpr auto Fields() { return AdUnitConfigurationFields<RewardedConfiguration>(); }
};

struct EmbeddedSquareAdUnitConfiguration : AdUnitConfiguration {
    // Replaces the inherited default of 1. It is assigned in the body because a constructor's
    // initialiser list cannot name a base class member.
    EmbeddedSquareAdUnitConfiguration() { adsDownloadedInAdvance = 2; }

    EmbeddedSquareBehaviourOnClick behaviourOnClick = EmbeddedSquareBehaviourOnClick::ShowNextVideo;

    static constexpr auto Fields() {
        using C = EmbeddedSquareAdUnitConfiguration;
        // Appends the unit's own field to the two shared ones, giving a tuple of three.
        // ConfigField can deduce its types here, since behaviourOnClick is declared in C itself.
        return std::tuple_cat(
            AdUnitConfigurationFields<C>(),
            std::make_tuple(ConfigField("behaviourOnClick", &C::behaviourOnClick)));
    }
};

class CrossPromoConfigNode : public ConfigNode {
  public:
    static constexpr std::string_view NodeKey = "CrossPromo";
    static constexpr std::string_view FullName = "tessary.CrossPromoConfigNode";
    static constexpr std::string_view DefaultIosSchemaTranslationUrl =
        "https://content.zoofold.example/crosspromo/ios-schema-translation.json";

    // Has to equal the name of a registered waterfall-source kind exactly. While it is empty, the
    // service logs an error and does not initialise.
    std::string waterfallsSource;
    EmbeddedSquareAdUnitConfiguration embeddedSquareConfiguration;
    BannerAdUnitConfiguration bannerConfiguration;
    InterstitialConfiguration interstitialConfiguration;
    RewardedConfiguration rewardedConfiguration;
    std::string iosSchemaTranslationUrl{DefaultIosSchemaTranslationUrl};
    // Passed to the download manager on initialisation, replacing the manager's own starting
    // limit, which is also 3.
    std::int32_t maximumConcurrentDownloads = 3;
    EditorEventBehaviour editorEventBehaviour = EditorEventBehaviour::SendSuccessEvents;

    [[nodiscard]] std::string_view Key() const override { return NodeKey; }

    static constexpr auto Fields() {
        using N = CrossPromoConfigNode;
        return std::make_tuple(
            ConfigField("waterfallsSource", &N::waterfallsSource),
            ConfigField("embeddedSquareConfiguration", &N::embeddedSquareConfiguration),
            ConfigField("bannerConfiguration", &N::bannerConfiguration),
            ConfigField("interstitialConfiguration", &N::interstitialConfiguration),
            ConfigField("rewardedConfiguration", &N::rewardedConfiguration),
            ConfigField("iosSchemaTranslationUrl", &N::iosSchemaTranslationUrl),
            ConfigField("maximumConcurrentDownloads", &N::maximumConcurrentDownloads),
            ConfigField("editorEventBehaviour", &N::editorEventBehaviour));
    }
};

}  // namespace tessary
