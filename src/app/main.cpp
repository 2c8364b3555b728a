// The geoquiz executable: everything lives in the game library; the scene comes built with it.
#include "app/built_scene.h"
#include "app/game_app.h"
#include "platform/engine/scene_loader.h"

int main(int argc, char** argv) {
    platform::provide_scene_form(app::built_scene_form());
    return app::run_game({argv + 1, argv + argc});
}
