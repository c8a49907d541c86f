/*
 * Builds the fixed table of module ids and versions that Ravelin::SetCrashReportKeys copies, pair
 * by pair, into the crash reporter's custom keys. Only the last entry depends on the caller; the
 * others are literals, so a changed module version shows in the reports once its row here is
 * edited.
 */
#include "sdk/QuilpCoreModules.h"

namespace ravelin {

std::vector<QuilpCoreModules::Entry> QuilpCoreModules::Modules(
    std::string_view applicationIdentifier) {
    // A new vector is built on each call and its pairs own their text, so the view passed in need
    // not outlive the call. Row order is the order in which the keys get set. Repeated ids are not
    // merged: a vector of pairs would hold both rows.
    return {
        {"advertising_id", "1.0.2.0/beta"},
        {"apple_build_tools", "1.3.26.0/beta"},
        {"application_metadata", "1.0.13.0/beta"},
        {"application_metadata_interface", "1.0.1.0/beta"},
        {"build_defines", "3.0.1.1/beta"},
        {"consent", "2.0.5.0/beta"},
        {"consent_interface", "2.0.0.0/beta"},
        {"core_android_build_tools", "1.11.1.0/beta"},
        {"core_android_main_activity", "1.5.0.0/beta"},
        {"core_assets", "0.8.0.1/beta"},
        {"core_json_serializer", "0.17.5.0/beta"},
        {"core_logger_configurator", "2.0.5.0/beta"},
        {"core_main", "3.4.6.0/beta"},
        {"core_modules_facade", "0.87.1.1/beta"},
        {"core_tarnwick_host", "0.16.7.1/beta"},
        {"core_native_utilities", "0.4.0.1/beta"},
        {"core_pellum", "5.0.5.0/beta"},
        {"cross_promo_zelka", "2.0.5.0/beta"},
        {"data_interface", "0.7.0.0/beta"},
        {"lumivane_cross_promotion", "1.5.16.3/beta"},
        {"firebase_crashlytics", "1.0.1.0/beta"},
        {"firebase_remote_config", "1.0.19.0/beta"},
        {"firebase_sdk", "1.0.14.0/beta"},
        {"idfa_consent_native", "3.0.17.1/beta"},
        {"inapp_purchases_interface", "1.1.5.1/beta"},
        {"logger", "3.0.0.1/beta"},
        {"plugins_interface", "0.34.0.0/beta"},
        {"pptos_consent_native", "3.0.14.0/beta"},
        {"skadnetwork_support", "1.0.2.3/beta"},
        {"facebook_sdk", "15.1.0.17/beta"},
        {"facebook_interface", "0.6.0.1/beta"},
        {"stores_variants", "1.0.5.0/beta"},
        {"brindle_ids_importer", "2.0.6.0/beta"},
        {"Bundle Version", "1.0"},
        {"Product Name", "Zoofold"},
        {"Application Identifier", std::string(applicationIdentifier)},
    };
}

}  // namespace ravelin
