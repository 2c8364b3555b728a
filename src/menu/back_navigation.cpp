// The back button and the device's back key: close what is open, or walk the screens back.
#include "gameplay/gameplay_controller.h"
#include "learning/learning_controller.h"
#include "menu/decor_controller.h"
#include "model/bridge_configuration.h"
#include "platform/device/device.h"
#include "platform/engine/input.h"
#include "platform/store/preference_store.h"
#include "platform/engine/tweens.h"
#include "popups/popups_controller.h"

namespace menu {

// Turns a press of the back key into one step back. on_update looks for the press each frame and
// either closes the open popup or calls ClickOnBackButton, which leads to BackAction if the
// navigation code admits it. BackAction picks the step by the current screen. Where screens slide
// or shrink, it marks a transition as started and lets the callback of one tween hide the old
// screen and report the one reached; the learning screens are handed to Learning_Controller
// instead.
void Decor_Controller::on_update() {
    wait_for_pictures();
    // Inert, vibration included, until the privacy policy has been accepted.
    if (!services().input.back_pressed() || !services().store.has("Policy")) return;
    auto* popup = bridge->POPUP;
    // closedOK is tested first: while it is false the press goes to the screens, whatever the
    // popup fields hold. Of two stacked popups, the inner one is closed and the outer one stays
    // for the next press.
    if (!popup->closedOK)
        ClickOnBackButton();
    else if (popup->activePopup && !popup->activePopupinPopup)
        popup->ClosePopup();
    else if (popup->activePopupinPopup)  // also one standing alone (a video asked for offline), or the key could not leave it
        popup->ClosePopupinPopup();
}

// Vibrates before the admission check, so a press that is refused during a transition can still be
// felt.
void Decor_Controller::ClickOnBackButton() {
    if (bridge->POPUP->vibration) services().device.vibrate(50);
    if (indexOfBackButton.admits(model::NavOp::BackAction)) BackAction();
}

void Decor_Controller::BackAction() {
    auto& tweens = services().tweens;
    auto* gameplay = bridge->GAMEPLAY;
    switch (indexOfBackButton.value()) {
        case model::kTitle:
            bridge->POPUP->ExitPopup();
            break;
        case model::kPartsList:
            white->set_active(false);
            BackgroundTransform(2);
            cheatsecurity->set_active(true);
            for (SceneObject* o : {startButton, moreGames, buttonPanel, title}) o->set_active(true);
            tweens.on(*title).scale(1, speed);
            // The code stays in transition until the callback below reports the title. That
            // callback also hides the list, which has to remain active while it slides out.
            indexOfBackButton.transition_started();
            tweens.on(*buttonPanelofBack).move_y(-75, speed).snapped().call([this] {
                buttonPanelofBack->set_active(false);
                scrollView->set_active(false);
                indexOfBackButton.screen_reached(model::kTitle);
            });
            tweens.on(*scrollView).move_y(-scrollView->rect_size().y, speed).snapped();
            lumbrook->set_active(true);
            tweens.on(*lumbrook).scale(1, speed);
            tweens.on(*header).move_y(80.5f, speed).call([this] { header->set_active(false); });
            TitleUP1();
            TitleUP2();
            TitleUP3();
            break;
        case model::kLevelsPanel:
            indexOfBackButton.transition_started();
            ProgressBar();
            ColoringParts();
            if (gameplay->starPoint >= 16) FatPartButtons();
            // Activated before the slide, so the parts list is visible as it moves in while the
            // levels panel leaves to the right by its own width.
            scrollView->set_active(true);
            tweens.on(*levelsPanel).move_x(levelsPanel->rect_size().x, speed).snapped().call([this] {
                levelsPanel->set_active(false);
                indexOfBackButton.screen_reached(model::kPartsList);
            });
            tweens.on(*scrollView).move_x(0, speed).snapped();
            break;
        case model::kLevelPlay:
            tweens.on(*gameplay->giftAD).scale(0, speed);
            tweens.on(*gameplay->terravox).scale(0, speed);
            gameplay->cheatButton->set_active(false);
            hints->set_active(false);
            BackgroundTransform(1);
            levelsPanel->set_active(true);
            tweens.on(*levelsPanel).move_y(0, speed).snapped();
            for (SceneObject* o : {gameplay->strokeOfFlag, gameplay->afterAnswerText, gameplay->afterAnswerFlag}) o->set_active(false);
            buttonPanelofBack->child("Hints")->set_active(false);
            // From here until the last callback the level counts as being left; reporting the
            // levels panel earlier would admit its operations while the level is still on screen.
            indexOfBackButton.transition_started();
            for (SceneObject* o : {gameplay->cardLeft, gameplay->pictureLeft, gameplay->cardRight, gameplay->pictureRight,
                                   gameplay->cardCentre})
                tweens.on(*o).scale(0, speed);
            // All the cards and pictures shrink with the same speed value, so one callback, on the
            // centre picture, is enough to hide the whole gameplay panel.
            tweens.on(*gameplay->pictureCentre).scale(0, speed).call([this] {
                gameplayPanel->set_active(false);
                indexOfBackButton.screen_reached(model::kLevelsPanel);
            });
            countryButton->set_active(false);
            break;
        case model::kRound:
        case model::kAnswerCard:
        case model::kRoundSummary:
        case model::kStatistics:
            // No tween is started here: Back switches the panels at once and moves the navigation
            // code itself.
            bridge->LEARNING->Back();
            break;
        // Codes without a step of their own, such as a screen's code with the popup offset added,
        // leave everything as it is.
        default:
            break;
    }
}

}  // namespace menu
