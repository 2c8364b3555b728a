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
    std::string picture;
    std::array<std::string, kAnswerCount> answers;
    int numberOfTrue = 0;  // button number 1..4
    std::array<std::string, kAnswerCount> flags;
    std::string flagOfTrueAnswer;
    // Play state (saved unless noted).
    bool hintDeleteButtonsLevel = false;
    bool hintShowAnswerLevel = false;  // content and state
    std::string afterAnswer;
    bool levelComplete = false;
    bool haveWrongAnswer = false;
    bool haveWrongAnswerRARECASE = false;
    std::array<bool, kAnswerCount> wrongAnswer{false, false, false, false};
    int wrongCount = 0;
    int wrongAnswerInt = -1;
    bool deleteHint = false;
    int deleteFirstAnswer = 0;
    int deleteSecondAnswer = 0;
    bool starValue = false;
};

struct Parts {
    std::vector<Levels> levels;
    int completeCount = 0;
    bool unlockLevel = false;
    int ClickOnADSfromParts = 0;
    bool firstExit = false;  // not saved
};

// Reads and checks the catalogue file (a path inside the assets folder); throws SceneDataError
// naming the part and level at fault. Image paths in the file are relative to its folder.
std::vector<Parts> load_catalogue(const platform::Assets& assets, const std::string& file);
// The same, of the file's parsed document.
std::vector<Parts> load_catalogue(const platform::Assets& assets, const std::string& file, const nlohmann::json& doc);

class Level_Configuration final : public platform::Component {
public:
    static void operations(platform::OperationTable<Level_Configuration>&) {}
    void describe(platform::FieldBinder& b) override;

    std::vector<Parts> parts;
};

}  // namespace model
