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

// Erases every key but the language choice and the two sound switches.
// Ending the application afterwards is the caller's part.
void reset_progress(platform::PreferenceStore& store);

}  // namespace model
