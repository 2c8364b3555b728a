// Key composition and the progress reset.
#include "model/preference_keys.h"

#include <optional>

#include "platform/store/preference_store.h"

namespace model {

// Composes the names that progress is saved under, and resets the store. Each of the three
// builders extends the one before it: prefix and part, then a space and the level, then a space
// and the button. The named functions supply just the prefix, so changing a prefix or the
// separator cuts the game off from values already saved.
std::string part_key(std::string_view prefix, int part) { return std::string(prefix) + std::to_string(part); }

// The space keeps the numbers apart: without it part 1, level 12 and part 11, level 2 would both
// end in 112.
std::string level_key(std::string_view prefix, int part, int level) {
    return part_key(prefix, part) + " " + std::to_string(level);
}

std::string answer_key(std::string_view prefix, int part, int level, int button) {
    return level_key(prefix, part, level) + " " + std::to_string(button);
}

std::string part_open_key(int part) { return part_key("PartOpen", part); }
std::string complete_count_key(int part) { return part_key("CompleteCount", part); }
std::string first_part_advert_key(int part) { return part_key("ClickOnADSfromParts", part); }
// The prefix is the first advert's plus a 1, so part 3 gives "ClickOnADSfromParts13". That stays
// distinct from the first advert's keys as long as part numbers have a single digit, which
// kPartCount = 9 ensures.
std::string second_part_advert_key(int part) { return part_key("ClickOnADSfromParts1", part); }

std::string complete_key(int part, int level) { return level_key("Complete", part, level); }
std::string star_key(int part, int level) { return level_key("Star", part, level); }
std::string have_wrong_answer_key(int part, int level) { return level_key("haveWrongAnswer", part, level); }
std::string have_wrong_answer_rare_case_key(int part, int level) { return level_key("haveWrongAnswerRARECASE", part, level); }
std::string wrong_count_key(int part, int level) { return level_key("wrongCount", part, level); }
std::string wrong_answer_int_key(int part, int level) { return level_key("wrongAnswerInt", part, level); }
std::string delete_hint_key(int part, int level) { return level_key("deleteHint", part, level); }
std::string delete_first_answer_key(int part, int level) { return level_key("deleteFirstAnswer", part, level); }
std::string delete_second_answer_key(int part, int level) { return level_key("deleteSecondAnswer", part, level); }
std::string hint_delete_buttons_level_key(int part, int level) { return level_key("hintDeleteButtonsLevel", part, level); }

std::string wrong_answer_key(int part, int level, int button) { return answer_key("wrongAnswer", part, level, button); }

std::string learning_format_key() { return "LearnFormat"; }
std::string played_day_key() { return "PlayedDay"; }
std::string played_streak_key() { return "PlayedStreak"; }
std::string round_asked_key(int part) { return part_key("RoundAsked", part); }
std::string round_right_key(int part) { return part_key("RoundRight", part); }
std::string review_box_key(int part, int level) { return level_key("ReviewBox", part, level); }
std::string review_due_key(int part, int level) { return level_key("ReviewDue", part, level); }

void reset_progress(platform::PreferenceStore& store) {
    // Stays empty when no language was saved, so the reset does not create the key.
    std::optional<int> language;
    if (store.has("Language")) language = store.get("Language");
    // The sound switches count by presence: whatever value was stored, they come back as 1. They
    // must be read before clear(), which removes them too.
    bool no_music = store.has("NoMusic");
    bool no_sound = store.has("NoSound");
    store.clear();
    if (no_sound) store.set("NoSound", 1);
    if (no_music) store.set("NoMusic", 1);
    if (language) store.set("Language", *language);
}

}  // namespace model
