// The geoquiz executable: everything lives in the game library.
#include "app/game_app.h"

int main(int argc, char** argv) { return app::run_game({argv + 1, argv + argc}); }
