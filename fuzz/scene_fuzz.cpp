// The scene loader with prefabs: the fuzzed bytes stand in for the scene file or for one prefab.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "platform/engine/scene_loader.h"

namespace {

const std::vector<std::filesystem::path>& scene_files() {
    static const std::vector<std::filesystem::path> files = [] {
        std::vector<std::filesystem::path> f{fuzz::mirror_assets() / "scene/main.json"};
        for (auto& e : std::filesystem::directory_iterator(fuzz::mirror_assets() / "scene/prefabs")) f.push_back(e.path());
        std::sort(f.begin() + 1, f.end());
        return f;
    }();
    return files;
}

}  // namespace

// The first byte picks the file: 0 the scene, 1 the first prefab (sorted by name), and so on.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const auto& files = scene_files();
    fuzz::SwappedFile swapped(files[data[0] % files.size()], data + 1, size - 1);
    fuzz::Game game(fuzz::mirror_assets());
    try {
        auto components = platform::load_scene("scene/main.json", game.registry, game.engine.root(), game.engine.services());
    } catch (const platform::SceneDataError&) {
        // Refused with a message: what the loader is for.
    }
    return 0;
}
