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

// The learning layer's own families (practice, review, statistics); none of the designed game's
// keys means anything else because of them. Days are local dates, counted from 1970-01-01.
// Global:
std::string learning_format_key();  // the version of the families below, 1; written with the first of them
std::string played_day_key();       // the last day an answer was given, in the game or a round
std::string played_streak_key();    // days in a row with an answer, up to that day
// Per part:
std::string round_asked_key(int part);  // questions of the part answered in practice and review rounds
std::string round_right_key(int part);  // of those, answered right
// Per level, the level's review card:
std::string review_box_key(int part, int level);  // its box in the schedule, 0 to 4
std::string review_due_key(int part, int level);  // the day it is next due

// Erases every key but the language choice and the two sound switches.
// Ending the application afterwards is the caller's part.
void reset_progress(platform::PreferenceStore& store);

}  // namespace model
