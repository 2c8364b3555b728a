// The slides between screens that other screens call: background, bottom panel and answer area.
#include "menu/decor_controller.h"
#include "model/bridge_configuration.h"
#include "platform/engine/tweens.h"

namespace menu {

// Switches the panels for level play and slides the pieces the screens share into place.
// BackgroundTransform starts its slides together, all lasting `speed`, and leaves what must wait
// for their end, such as level_entered, to callbacks; Motion switches at once.
void Decor_Controller::Motion() {
    hints->set_active(true);
    levelsPanel->set_active(false);
    gameplayPanel->set_active(true);
}

void Decor_Controller::BackgroundTransform(int index) {
    if (index < 1 || index > 3) return;
    auto& tweens = services().tweens;
    const platform::Vec2 bottom_min{0, 0}, bottom_max{1, 0};

    // Hidden before the background starts to move, but shown again only when its slide to the
    // parts list has ended.
    if (index != 1) maskUP->set_active(false);
    // Anchors are set before positions, which count from them: from the top the panel goes from
    // -1250 to -315, from the bottom from 1170 to 248 or 318.
    if (index == 1) {
        downPanel->set_anchors({0, 1}, {1, 1});
        downPanel->rect.anchored_position = {0, -1250};
    } else {
        downPanel->set_anchors(bottom_min, bottom_max);
        downPanel->rect.anchored_position = {0, 1170};
    }
    tweens.on(*downPanel).move_y(index == 1 ? -315.f : index == 2 ? 248.f : 318.f, speed).snapped();
    if (index == 3) {
        countryButton->set_anchors(bottom_min, bottom_max);
        countryButton->rect.anchored_position = {0, 1113};
        tweens.on(*countryButton).move_y(296, speed).snapped().call([this] { indexOfBackButton.level_entered(); });
        gameplayPanel->set_active(true);
        tweens.on(*levelsPanel).move_y(-levelsPanel->rect_size().y, speed).snapped();
    }
    if (index == 1)
        tweens.on(*background).move_y(background->rect_size().y, speed).snapped().call([this] { maskUP->set_active(true); });
    else
        tweens.on(*background).move_y(184.32f, speed).snapped();
    // Changes as the slide starts, not when it ends.
    backgroundUP = index == 1;
}

}  // namespace menu
