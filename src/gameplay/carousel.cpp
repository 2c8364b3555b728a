// The picture carousel: one step to the next or previous level, and the reset at its end.
#include "gameplay/gameplay_controller.h"
#include "menu/decor_controller.h"
#include "model/bridge_configuration.h"
#include "platform/engine/tweens.h"

namespace gameplay {

void Gameplay_Controller::Swipe(bool left) {
    bridge->DECOR->indexOfBackButton.covered();
    auto& tweens = services().tweens;
    const float s = speeds;
    constexpr bool snap = true;
    tweens.scale(*cardCentre, 0.9f, s);
    auto x = [](SceneObject* o) { return o->rect.anchored_position.x; };
    // Positions are read before any move starts: "current X" is where the step begins.
    const float xc = x(pictureCentre), xl = x(pictureLeft), xr = x(pictureRight), xlf = x(pictureLeftFar), xrf = x(pictureRightFar);
    if (left) {
        tweens.move_x(*cardLeft, -1006, s, snap);
        tweens.move_x(*cardCentre, posYLeft + 36.5f, s, snap);
        tweens.move_x(*cardRight, 0, s, snap);
        tweens.move_x(*cardRightFar, posYRight + 36.5f, s, snap);
        pictureRightFar->set_active(true);
        cardRightFar->set_active(true);
        tweens.scale(*pictureRight, 1, s);
        tweens.scale(*pictureCentre, 0.9f, s);
        tweens.scale(*cardRight, 1, s);
        tweens.move_x(*pictureCentre, xc - zebra, s, snap);
        tweens.move_x(*pictureLeft, xl - zebra, s, snap);
        tweens.move_x(*pictureRight, xr - zebra, s, snap);
        tweens.move_x(*pictureLeftFar, xlf - 490.5f, s, snap);
        tweens.move_x(*pictureRightFar, xrf - 490.5f, s, snap, [this] { StartingPosition(true); });
    } else {
        tweens.move_x(*cardLeftFar, posYLeft + 36.5f, s, snap);
        tweens.move_x(*cardLeft, 0, s, snap);
        tweens.move_x(*cardCentre, posYRight + 36.5f, s, snap);
        tweens.move_x(*cardRight, 1006, s, snap);
        cardLeftFar->set_active(true);
        pictureLeftFar->set_active(true);
        tweens.scale(*pictureLeft, 1, s);
        tweens.scale(*pictureCentre, 0.9f, s);
        tweens.scale(*cardLeft, 1, s);
        tweens.move_x(*pictureCentre, xc + zebra, s, snap);
        tweens.move_x(*pictureLeft, xl + zebra, s, snap);
        tweens.move_x(*pictureRight, xr + zebra, s, snap);
        tweens.move_x(*pictureLeftFar, xlf + 490.5f, s, snap);
        tweens.move_x(*pictureRightFar, xrf + 490.5f, s, snap, [this] { StartingPosition(false); });
    }
}

void Gameplay_Controller::StartingPosition(bool left) {
    CentreDoIt();
    pictureCentre->scale = 1;
    cardCentre->scale = 1;
    bridge->DECOR->backgroundUP = false;
    int number;
    if (left) {
        cardRight->scale = 0.9f;
        pictureRight->scale = 0.9f;
        number = lvlID == 15 ? 1 : lvlID + 2;
    } else {
        cardLeft->scale = 0.9f;
        pictureLeft->scale = 0.9f;
        number = lvlID == 0 ? 16 : lvlID;
    }
    ClickOnLevel(number);
}

}  // namespace gameplay
