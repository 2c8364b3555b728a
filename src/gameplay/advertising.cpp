// Advertising of level play. The schedule, rewards and fallbacks come with the advertising work;
// until then these are the entry points the rest of the controller calls.
#include "gameplay/gameplay_controller.h"

#include "menu/decor_controller.h"
#include "model/bridge_configuration.h"

namespace gameplay {

void Gameplay_Controller::OpenLevelForAD(const std::string& index) {
    if (!bridge->DECOR->indexOfBackButton.admits(model::NavOp::OpenLevelForAD)) return;
    ShowRewardAD(index);
}

void Gameplay_Controller::ShowRewardAD(const std::string&) {}
// The gift badge and its reward come with the advertising services.
void Gameplay_Controller::Gift() {}
void Gameplay_Controller::ShowAD() {}
void Gameplay_Controller::BannerAD() {}
void Gameplay_Controller::LoadRewardBasedAd() {}
void Gameplay_Controller::RequestInterstitial() {}
void Gameplay_Controller::RequestBanner() {}
void Gameplay_Controller::HandleOnAdLoaded() {}
void Gameplay_Controller::HandleOnAdFailedToLoad(const std::string&) {}
void Gameplay_Controller::HandleOnAdOpening() {}
void Gameplay_Controller::HandlerOnAdStarted() {}
void Gameplay_Controller::HandleOnAdClosed() {}
void Gameplay_Controller::HandleOnAdRewarded(const std::string&, double) {}
void Gameplay_Controller::HandleOnAdLeavingApplication() {}
void Gameplay_Controller::OnReady(const std::string&) {}
void Gameplay_Controller::OnError(const std::string&) {}
void Gameplay_Controller::OnStart(const std::string&) {}
void Gameplay_Controller::OnFinish(const std::string&, platform::ads::ShowResult) {}

}  // namespace gameplay
