// The string tables: the fuzzed bytes are the English table, read when the game starts and then
// looked up; a table the game cannot use must refuse the start, never crash it.
#include <cstdint>

#include "app/game.h"
#include "fuzz_support.h"
#include "localization/localization.h"
#include "platform/engine/scene_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::SwappedFile swapped(fuzz::mirror_assets() / "Localization/EN.json", data, size);
    platform::MemoryStore store;
    app::GameConfig config{platform::Assets(fuzz::mirror_assets())};
    config.device = platform::DeviceOptions{false, "en", 1, false};
    app::Game game(store, std::move(config));
    try {
        game.load();
        game.start();
    } catch (const platform::SceneDataError&) {
        return 0;  // refused with a message, as it should be
    }
    auto& strings = *dynamic_cast<localization::Localization*>(game.engine().component("Localization"));
    for (const char* key : {"start", "more games", "USA", "1", ""}) {
        strings.GetStringPopups(key);
        strings.GetStringCountries(key);
        strings.GetStringParts(key);
        strings.GetStringAnswers(key);
        strings.GetMyAD(key);
    }
    strings.Language(localization::kRussian);
    strings.Language(localization::kEnglish);
    game.frame();
    return 0;
}
