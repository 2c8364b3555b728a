// The two hints of level play.
#include "gameplay/gameplay_controller.h"
#include "model/level_configuration.h"

namespace gameplay {

void colour_hint(SceneObject* hint, platform::Color colour) {
    // The face is the hint button's own "Image" child, checked when the scene loads.
    hint->child("Image")->image->color = colour;
}

// After two wrong answers the delete-two hint can no longer help, after three neither can.
void Gameplay_Controller::HintsControll() {
    const int wrong = level().wrongCount;
    if (wrong == 2) colour_hint(hint1, kHintDimmed);
    if (wrong >= 3) {
        colour_hint(hint1, kHintDimmed);
        colour_hint(hint2, kHintDimmed);
    }
}

}  // namespace gameplay
