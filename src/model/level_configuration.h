// The level catalogue: content and play state of every part and level, in one record each.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/component.h"

namespace platform {
class Assets;
}

namespace model {

inline constexpr int kPartCount = 9;
inline constexpr int kLevelCount = 16;
inline constexpr int kAnswerCount = 4;

struct Levels {
    // Content. Images are asset paths.
    std::string picture;  // the level's picture in the carousel and on its preview card
    std::array<std::string, kAnswerCount> answers;  // "countries" string keys, one per answer button
    int numberOfTrue = 0;  // button number of the right answer, 1 to 4 (everything else counts buttons from 0)
    std::array<std::string, kAnswerCount> flags;  // flag image of each answer button
    std::string flagOfTrueAnswer;  // flag shown with the after-answer text once the level is solved
    // Play state (saved unless noted).
    bool hintDeleteButtonsLevel = false;  // the delete-two hint was used here; cleared in memory only on completion
    // Content and state, not saved: the show-answer hint is refused here; only content sets it, completion clears it.
    bool hintShowAnswerLevel = false;
    std::string afterAnswer;  // content: "answers" string key of the text shown once the level is solved
    bool levelComplete = false;  // the level is solved
    bool haveWrongAnswer = false;  // a wrong answer was given here; the delete-two hint clears it in memory
    bool haveWrongAnswerRARECASE = false;  // a wrong answer was given before the delete-two hint was used here
    // Per button (0 to 3): answered wrongly, so the button stays dimmed and inactive.
    std::array<bool, kAnswerCount> wrongAnswer{false, false, false, false};
    int wrongCount = 0;  // wrong answers given here, 0 up; set to 4 in memory on completion (not saved then)
    // -1 plus the button numbers (1 to 4) of every wrong answer; after exactly one, that button's 0-based index.
    int wrongAnswerInt = -1;
    bool deleteHint = false;  // the delete-two hint has hidden two answer buttons here
    int deleteFirstAnswer = 0;  // 0-based index (0 to 3) of the first hidden button
    int deleteSecondAnswer = 0;  // 0-based index (0 to 3) of the second hidden button
    bool starValue = false;  // the level's star was earned; its preview card shows it
};

struct Parts {
    std::vector<Levels> levels;  // content: the sixteen levels, in play order
    int completeCount = 0;  // levels of the part solved, 0 to 16; draws its progress bar
    bool unlockLevel = false;  // the part is open (part 0 always); never cleared
    int ClickOnADSfromParts = 0;  // rewarded videos watched towards opening the part, 0 to 2; the third opens it
    // Not saved: opened during play; the next entry online (parts 1 up) shows the part-entry advert, which clears it.
    bool firstExit = false;
};

// Reads and checks the catalogue file (a path inside the assets folder); throws SceneDataError
// naming the part and level at fault. Image paths in the file are relative to its folder.
std::vector<Parts> load_catalogue(const platform::Assets& assets, const std::string& file);
// The same, of the file's parsed document.
std::vector<Parts> load_catalogue(const platform::Assets& assets, const std::string& file, const nlohmann::json& doc);

// The answer card's pictures: the level's place on the world map (drawn over the shared map)
// and a country's outline, by its "countries" key.
std::string locator_file(const std::string& level_key);
std::string outline_file(const std::string& country);
// Every file a level and its answer card show. The browser fetches them behind the first screen;
// whatever opens a level waits until they are all in.
bool level_files_ready(const platform::Assets& assets, const Levels& level);

class Level_Configuration final : public platform::Component {
public:
    static void operations(platform::OperationTable<Level_Configuration>&) {}
    void describe(platform::FieldBinder& b) override;

    std::vector<Parts> parts;
};

}  // namespace model
