// The title screen: its pulses, the links and the start button that builds the parts list.
#include <string>

#include "gameplay/gameplay_controller.h"
#include "localization/localization.h"
#include "menu/decor_controller.h"
#include "model/bridge_configuration.h"
#include "model/level_configuration.h"
#include "model/preference_keys.h"
#include "platform/device/device.h"
#include "platform/store/preference_store.h"
#include "platform/engine/tweens.h"
#include "popups/popups_controller.h"

namespace menu {

// Runs the title screen and hands over to the parts list. At the start the list and the levels
// panel are parked one own height and one own width away, and three pulses begin that renew
// themselves while the navigation code admits them. ClickOnStartButton reads the saved progress
// into bridge->LEVELS->parts, lets ProgressBar, ColoringParts and FatPartButtons dress the buttons
// from it, and slides the list in. The two link methods need a connection and show a popup without
// one.
void Decor_Controller::on_start() {
    scrollView->rect.anchored_position = {0, -scrollView->rect_size().y};
    levelsPanel->rect.anchored_position = {levelsPanel->rect_size().x, 0};
    lumbrook->scale = 1;
    TitleUP1();
    TitleUP2();
    TitleUP3();
    const auto& thresholds = bridge->GAMEPLAY->starsLevel;
    for (std::size_t i = 0; i < bridge->LEVELS->parts.size(); ++i) StarsOFLevel[i]->label->text = std::to_string(thresholds[i]);
}

// `again` is the method that called this, so the callback comes back here with the same picture
// and scales, every 1.8 s. Once a cycle is refused the chain is broken, and the TitleUP method
// must be called anew to resume it.
void Decor_Controller::pulse_cycle(SceneObject& picture, float first, float second, void (Decor_Controller::*again)()) {
    // Tested at the start of a cycle only, so a running cycle always finishes.
    if (!indexOfBackButton.admits(model::NavOp::TitlePulse)) return;
    services().tweens.on(picture).scale(first, 0.9f).scale(second, 0.9f).call([this, again] { (this->*again)(); });
}

// GEO1 goes to 1.0 and then 0.9, the other two the opposite way, so it grows while they shrink.
void Decor_Controller::TitleUP1() { pulse_cycle(*GEO1, 1.0f, 0.9f, &Decor_Controller::TitleUP1); }
void Decor_Controller::TitleUP2() { pulse_cycle(*GEO2, 0.9f, 1.0f, &Decor_Controller::TitleUP2); }
void Decor_Controller::TitleUP3() { pulse_cycle(*GEO3, 0.9f, 1.0f, &Decor_Controller::TitleUP3); }

void Decor_Controller::MoreGames() {
    if (!indexOfBackButton.admits(model::NavOp::MoreGames)) return;
    auto& device = services().device;
    if (device.internet_reachable())
        device.open_url(services().links->siblingStore);
    else
        bridge->POPUP->Internet();
}

// Without a connection nothing is recorded. Otherwise the click is kept twice: in clickDownload
// for this run and in the store for later ones.
void Decor_Controller::Download() {
    auto& device = services().device;
    if (!device.internet_reachable()) {
        bridge->POPUP->InternetPopupInPopup();
        return;
    }
    device.open_url(services().links->siblingStore);
    bridge->POPUP->Close_AD();
    bridge->GAMEPLAY->clickDownload = true;
    services().store.set("clickDownload", 1);
}

// The order of the reads matters: counts before ProgressBar, unlocks before ColoringParts, and
// both before FatPartButtons.
void Decor_Controller::ClickOnStartButton() {
    if (!indexOfBackButton.admits(model::NavOp::StartButton)) return;
    auto& tweens = services().tweens;
    auto& store = services().store;
    auto& parts = bridge->LEVELS->parts;
    moreGames->set_active(false);
    // From here the code stands for a transition; the parts list counts as reached only in the
    // callback below, when lumbrook has shrunk away.
    indexOfBackButton.transition_started();
    tweens.on(*lumbrook).scale(0, speed).call([this] {
        indexOfBackButton.screen_reached(model::kPartsList);
        lumbrook->set_active(false);
        white->set_active(true);
    });
    cheatsecurity->set_active(false);
    header->set_active(true);
    tweens.on(*header).move_y(-81.2f, speed);
    // The first part is open without any saved key.
    parts[0].unlockLevel = true;
    // A part with nothing saved gets 0, which ProgressBar skips.
    for (std::size_t i = 0; i < parts.size(); ++i) parts[i].completeCount = store.get(model::complete_count_key(int(i)), 0);
    ProgressBar();
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (store.has(model::part_open_key(int(i)))) parts[i].unlockLevel = true;
    ColoringParts();
    auto offer = [&](std::size_t i) -> platform::Label& { return *buttonsParts[i]->find("ADs Button/Text")->label; };
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (store.has(model::first_part_advert_key(int(i)))) {
            offer(i).text = "x2";
            parts[i].ClickOnADSfromParts = 1;
        }
    // Read after the first advert's key, so a part with both keys ends with "x1" and a count of 2,
    // just as ClickOnPartADS left it.
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (store.has(model::second_part_advert_key(int(i)))) {
            offer(i).text = "x1";
            parts[i].ClickOnADSfromParts = 2;
        }
    // 15 stars are not enough, 16 are. Parts opened above are already marked, so only locked ones
    // are enlarged.
    if (bridge->GAMEPLAY->starPoint > 15) FatPartButtons();
    // FatPartButtons also shows the list, but it does not always run.
    scrollView->set_active(true);
    BackgroundTransform(1);
    tweens.on(*title).scale(0, speed).call([this] { title->set_active(false); });
    buttonPanelofBack->set_active(true);
    tweens.on(*buttonPanelofBack).move_y(75, speed).snapped();
    startButton->set_active(false);
    buttonPanel->set_active(false);
    tweens.on(*scrollView).move_y(0, speed).snapped();
    // Needed even if ahead_of_click has written the texts already, since this pass clears the
    // labels' `ahead` mark.
    PartsListTexts(false);
}

// Keys are built from the button's number: the first button uses "1" and "1_", and its level text
// ends in "01".
void Decor_Controller::PartsListTexts(bool ahead) {
    // Fetched on every press, so a change of language shows the next time.
    const auto& texts = *bridge->POPUP->localization;
    // Named ahead only while the list is hidden; once it shows they are its labels as any others.
    auto set = [ahead](SceneObject& o, const char* child, std::string text) {
        platform::Label& label = *o.child(child)->label;
        label.text = std::move(text);
        label.ahead = ahead;
    };
    for (std::size_t i = 0; i < buttonsParts.size(); ++i) {
        std::string n = std::to_string(i + 1);
        SceneObject& b = *buttonsParts[i];
        set(b, "Title Text", texts.GetStringParts(n));
        set(b, "Description Text", texts.GetStringParts(n + "_"));
        set(b, "Level Text", texts.GetStringParts("level") + "0" + n);
        set(b, "ADs Text", texts.GetStringParts("open now"));
    }
    // These cards follow the same key pattern with fixed numbers: soon1 uses "10" and "10_", soon2
    // "11" and "11_".
    for (auto [card, n] : {std::pair{soon1, "10"}, {soon2, "11"}}) {
        set(*card, "Title Text", texts.GetStringParts(n));
        set(*card, "Description Text", texts.GetStringParts(std::string(n) + "_"));
        // Lies deeper than a direct child, so it is found by path and written here instead of
        // through `set`.
        platform::Label& soon = *card->find("SOON/Text")->label;
        soon.text = texts.GetStringParts("soon");
        soon.ahead = ahead;
    }
}

}  // namespace menu
