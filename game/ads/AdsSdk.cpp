/*
 * Forwards each IAdsSdk call unchanged to the Ravelin function of the same name, and holds no
 * state, so AdManager can create a new adapter whenever it needs the default.
 */
#include "game/ads/AdsSdk.h"

#include "sdk/Ravelin.h"

namespace zoofold {

using ravelin::Ravelin;

void RavelinAdsSdk::StartRavelin() {
    Ravelin::StartRavelin();
}
bool RavelinAdsSdk::InitializationComplete() {
    return Ravelin::InitializationComplete();
}
bool RavelinAdsSdk::IsInterstitialReady(std::string_view placement) {
    return Ravelin::IsInterstitialReady(placement);
}
void RavelinAdsSdk::ShowInterstitial(std::string_view placement) {
    Ravelin::ShowInterstitial(placement);
}
bool RavelinAdsSdk::IsRewardedReady(std::string_view placement, bool withCP) {
    return Ravelin::IsRewardedReady(placement, withCP);
}
// Returns no outcome: that arrives through Ravelin's events, which AdManager::ShowRewarded
// subscribes to before calling this.
void RavelinAdsSdk::ShowRewarded(std::string_view placement) {
    Ravelin::ShowRewarded(placement);
}
void RavelinAdsSdk::TrackNoRewardedVideo(std::string_view placement) {
    Ravelin::TrackNoRewardedVideo(placement);
}
void RavelinAdsSdk::ShowBanner() {
    Ravelin::ShowBanner();
}
void RavelinAdsSdk::HideBanner() {
    Ravelin::HideBanner();
}

}  // namespace zoofold
