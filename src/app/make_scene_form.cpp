// A build step: loads the game scene from its JSON with every check the game makes, and writes
// the result as a C++ source holding its built form. A bad scene fails the build here, naming
// file, object and fault as the game would.
//   make_scene_form ASSETS_DIR SCENE_FILE OUTPUT.cpp
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>

#include "app/game.h"
#include "app/game_app.h"
#include "platform/engine/scene_loader.h"

namespace {

// A string literal in lines of 64 bytes; octal escapes of three digits, so no digit that follows
// joins one, and "??" is broken so no trigraph forms.
std::string literal(const std::string& bytes) {
    std::string out = "\"";
    std::size_t line = 0;
    char prev = 0;
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '?' && prev == '?') {
            out += "\\?";
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\%03o", c);
            out += esc;
        }
        prev = static_cast<char>(c);
        if (++line == 64) {
            out += "\"\n    \"";
            line = 0;
            prev = 0;
        }
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: make_scene_form ASSETS_DIR SCENE_FILE OUTPUT.cpp\n";
        return 2;
    }
    try {
        platform::MemoryStore store;
        platform::Assets assets{std::filesystem::path(argv[1])};
        platform::DesktopDevice device(platform::DeviceOptions{false, std::string("en"), 1u, false});
        platform::ComponentRegistry registry;
        app::register_components(registry);
        platform::Engine engine(store, assets, device, registry);
        const std::string form = platform::make_scene_form(argv[2], registry, engine.root(), engine.services());
        std::ofstream out(argv[3], std::ios::binary);
        out << "// Made by make_scene_form from the scene's JSON when the game was built.\n"
            << "#include \"app/built_scene.h\"\n\n"
            << "namespace app {\n\nnamespace {\n\nconst char kForm[] =\n    " << literal(form) << ";\n\n}  // namespace\n\n"
            << "std::string_view built_scene_form() { return {kForm, sizeof kForm - 1}; }\n\n}  // namespace app\n";
        if (!out.flush()) {
            std::cerr << "make_scene_form: cannot write " << argv[3] << "\n";
            return 1;
        }
    } catch (const platform::SceneDataError& e) {
        std::cerr << "make_scene_form: bad game data: " << e.what() << "\n";
        return 3;
    } catch (const std::exception& e) {
        std::cerr << "make_scene_form: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
