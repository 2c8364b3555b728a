// Key composition and the progress reset.
#include "model/preference_keys.h"

#include <optional>

#include "platform/store/preference_store.h"

namespace model {

std::string part_key(std::string_view prefix, int part) { return std::string(prefix) + std::to_string(part); }

std::string level_key(std::string_view prefix, int part, int level) {
    return part_key(prefix, part) + " " + std::to_string(level);
}

std::string answer_key(std::string_view prefix, int part, int level, int button) {
    return level_key(prefix, part, level) + " " + std::to_string(button);
}

void reset_progress(platform::PreferenceStore& store) {
    std::optional<int> language;
    if (store.has("Language")) language = store.get("Language");
    bool no_music = store.has("NoMusic");
    bool no_sound = store.has("NoSound");
    store.clear();
    if (no_sound) store.set("NoSound", 1);
    if (no_music) store.set("NoMusic", 1);
    if (language) store.set("Language", *language);
}

}  // namespace model
