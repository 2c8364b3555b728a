// The level catalogue: the fuzzed bytes are the catalogue file, its pictures those of the game.
#include <cstdint>

#include "fuzz_support.h"
#include "model/level_configuration.h"
#include "platform/engine/scene_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const platform::Assets assets(fuzz::mirror_assets());
    fuzz::SwappedFile swapped(fuzz::mirror_assets() / "content/catalogue.json", data, size);
    try {
        model::load_catalogue(assets, "content/catalogue.json");
    } catch (const platform::SceneDataError&) {
    }
    return 0;
}
