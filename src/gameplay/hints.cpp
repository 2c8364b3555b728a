// The two hints of level play.
#include "gameplay/gameplay_controller.h"
#include "model/level_configuration.h"

namespace gameplay {

namespace {
void dim_image(SceneObject* hint) {
    if (!hint) return;
    if (SceneObject* image = hint->child("Image"); image && image->image) image->image->color = kHintDimmed;
}
}  // namespace

// After two wrong answers the delete-two hint can no longer help, after three neither can.
void Gameplay_Controller::HintsControll() {
    const int wrong = level().wrongCount;
    if (wrong == 2) dim_image(hint1);
    if (wrong >= 3) {
        dim_image(hint1);
        dim_image(hint2);
    }
}

}  // namespace gameplay
