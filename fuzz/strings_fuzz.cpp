// The string tables: the fuzzed bytes are the English table, loaded and then looked up.
#include <cstdint>

#include "fuzz_support.h"
#include "localization/localization.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::SwappedFile swapped(fuzz::mirror_assets() / "Localization/EN.json", data, size);
    fuzz::Game game(fuzz::mirror_assets());
    localization::Localization strings;
    strings.attach(game.engine.services(), "Localization");
    strings.Language(localization::kEnglish);
    for (const char* key : {"start", "more games", "USA", "1", ""}) {
        localization::Localization::GetStringPopups(key);
        localization::Localization::GetStringCountries(key);
        localization::Localization::GetStringParts(key);
        localization::Localization::GetStringAnswers(key);
        localization::Localization::GetMyAD(key);
    }
    return 0;
}
