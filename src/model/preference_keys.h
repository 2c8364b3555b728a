// How saved keys are composed, and the progress reset.
#pragma once

#include <string>
#include <string_view>

namespace platform {
class PreferenceStore;
}

namespace model {

// "PartOpen" + 3 -> "PartOpen3".
std::string part_key(std::string_view prefix, int part);
// "Complete", 2, 5 -> "Complete2 5".
std::string level_key(std::string_view prefix, int part, int level);
// "wrongAnswer", 0, 15, 2 -> "wrongAnswer0 15 2".
std::string answer_key(std::string_view prefix, int part, int level, int button);

// Every key family, by name; the game composes its keys through these alone.
// Per part:
std::string part_open_key(int part);          // set: the part was opened (stars, an advert, a cheat)
std::string complete_count_key(int part);     // how many of the part's levels are solved
std::string first_part_advert_key(int part);  // set: the first of the part's two adverts was watched
std::string second_part_advert_key(int part); // set: the second one was watched
// Per level:
std::string complete_key(int part, int level);
std::string star_key(int part, int level);
std::string have_wrong_answer_key(int part, int level);
std::string have_wrong_answer_rare_case_key(int part, int level);
std::string wrong_count_key(int part, int level);
std::string wrong_answer_int_key(int part, int level);
std::string delete_hint_key(int part, int level);
std::string delete_first_answer_key(int part, int level);
std::string delete_second_answer_key(int part, int level);
std::string hint_delete_buttons_level_key(int part, int level);
// Per answer button (0 to 3) of a level:
std::string wrong_answer_key(int part, int level, int button);

// Erases every key but the language choice and the two sound switches.
// Ending the application afterwards is the caller's part.
void reset_progress(platform::PreferenceStore& store);

}  // namespace model
