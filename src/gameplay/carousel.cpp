// The picture carousel: one step to the next or previous level, and the reset at its end.
#include "gameplay/gameplay_controller.h"
#include "menu/decor_controller.h"
#include "model/bridge_configuration.h"
#include "platform/engine/tweens.h"

namespace gameplay {

// True moves on to the next level, false back to the previous one. Cards glide to fixed places,
// while pictures shift by a distance from where they stand. posYLeft and posYRight are used as x
// positions here, whatever their names say.
void Gameplay_Controller::Swipe(bool left) {
    bridge->DECOR->indexOfBackButton.covered();
    auto& tweens = services().tweens;
    const float s = speeds;
    tweens.on(*cardCentre).scale(0.9f, s);
    auto x = [](SceneObject* o) { return o->rect.anchored_position.x; };
    // Positions are read before any move starts: "current X" is where the step begins.
    const float xc = x(pictureCentre), xl = x(pictureLeft), xr = x(pictureRight), xlf = x(pictureLeftFar), xrf = x(pictureRightFar);
    if (left) {
        tweens.on(*cardLeft).move_x(-1006, s).snapped();
        tweens.on(*cardCentre).move_x(posYLeft + 36.5f, s).snapped();
        tweens.on(*cardRight).move_x(0, s).snapped();
        tweens.on(*cardRightFar).move_x(posYRight + 36.5f, s).snapped();
        // The far picture and card are switched on because this step brings them into view from
        // the right.
        pictureRightFar->set_active(true);
        cardRightFar->set_active(true);
        tweens.on(*pictureRight).scale(1, s);
        tweens.on(*pictureCentre).scale(0.9f, s);
        tweens.on(*cardRight).scale(1, s);
        tweens.on(*pictureCentre).move_x(xc - zebra, s).snapped();
        tweens.on(*pictureLeft).move_x(xl - zebra, s).snapped();
        tweens.on(*pictureRight).move_x(xr - zebra, s).snapped();
        tweens.on(*pictureLeftFar).move_x(xlf - 490.5f, s).snapped();
        // Every move lasts the same time s, so the end of this last one stands for the end of the
        // step. StartingPosition must not run earlier, as it resets the scales still being
        // animated.
        tweens.on(*pictureRightFar).move_x(xrf - 490.5f, s).snapped().call([this] { StartingPosition(true); });
    } else {
        // The mirror image: the left neighbour takes the centre and the far left pair comes into
        // view.
        tweens.on(*cardLeftFar).move_x(posYLeft + 36.5f, s).snapped();
        tweens.on(*cardLeft).move_x(0, s).snapped();
        tweens.on(*cardCentre).move_x(posYRight + 36.5f, s).snapped();
        tweens.on(*cardRight).move_x(1006, s).snapped();
        cardLeftFar->set_active(true);
        pictureLeftFar->set_active(true);
        tweens.on(*pictureLeft).scale(1, s);
        tweens.on(*pictureCentre).scale(0.9f, s);
        tweens.on(*cardLeft).scale(1, s);
        tweens.on(*pictureCentre).move_x(xc + zebra, s).snapped();
        tweens.on(*pictureLeft).move_x(xl + zebra, s).snapped();
        tweens.on(*pictureRight).move_x(xr + zebra, s).snapped();
        tweens.on(*pictureLeftFar).move_x(xlf + 490.5f, s).snapped();
        tweens.on(*pictureRightFar).move_x(xrf + 490.5f, s).snapped().call([this] { StartingPosition(false); });
    }
}

// Ends a step by putting back the scales Swipe changed, full size in the centre and 0.9 for the
// neighbour that had grown, and then opening the new level.
void Gameplay_Controller::StartingPosition(bool left) {
    CentreDoIt();
    pictureCentre->scale = 1;
    cardCentre->scale = 1;
    bridge->DECOR->backgroundUP = false;
    int number;
    if (left) {
        cardRight->scale = 0.9f;
        pictureRight->scale = 0.9f;
        // lvlID counts from 0 and ClickOnLevel from 1, so the next level is lvlID + 2: from lvlID
        // 4, the fifth level, it is 6. The last level, 15, wraps to 1.
        number = lvlID == 15 ? 1 : lvlID + 2;
    } else {
        cardLeft->scale = 0.9f;
        pictureLeft->scale = 0.9f;
        // Going back, lvlID is already the previous level's number counted from 1: lvlID 4 gives
        // 4. The first level wraps to 16.
        number = lvlID == 0 ? 16 : lvlID;
    }
    ClickOnLevel(number);
}

}  // namespace gameplay
