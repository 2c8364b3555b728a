// The navigation code: which screen is shown, whether a transition runs, whether something covers it.
// The number and its arithmetic are the game's (scene data, dumps and scripts see them); this
// class is their one owner, so every change is a named step and an unpaired one is caught where
// it happens.
#pragma once

#include <functional>
#include <string>

namespace model {

inline constexpr int kTitle = 0;
inline constexpr int kPartsList = 1;
inline constexpr int kLevelsPanel = 2;
inline constexpr int kLevelPlay = 3;
inline constexpr int kTransition = 1002;
// Added while a popup or an in-level transition covers a screen.
inline constexpr int kPopupOffset = 22;
// The learning layer's screens, beside the designed ones: a practice or review round asking a
// question, the same round with its answer card over it, the round's summary, and the statistics
// popup over the parts list. They are reached and left only by learning_moved().
inline constexpr int kRound = 4;
inline constexpr int kAnswerCard = kRound + kPopupOffset;
inline constexpr int kRoundSummary = 5;
inline constexpr int kStatistics = 6;

// Operations that look at the code before they act.
enum class NavOp {
    StartButton,     // ClickOnStartButton
    MoreGames,
    TitlePulse,      // tested at the start of each pulse cycle
    ClickOnPart,
    OpenLevelForAD,
    ClickFromLevel,  // entering a level from its card
    HintClick,
    Answer,          // ClickOnAnswer: not while the level is being entered, changed or covered
    Swipe,           // swipe input on the level cards
    ShowPopup,
    BackAction,
    Practice,        // the levels panel's "Practice"
    Review,          // the parts list's "Review" and statistics
    RoundAnswer,     // an answer in a round
    RoundNext,       // the answer card's "Next"
};

// True when the code lets `op` act.
bool admits(int code, NavOp op);
// The values the designed game's code takes between frames: 0..3, 22..25 and 1002.
bool is_resting_code(int code);
// The learning screens' codes, which the code also rests at: 4, 5, 6 and 26.
bool is_learning_code(int code);
const char* nav_op_name(NavOp op);

class NavigationCode {
public:
    using FaultHandler = std::function<void(const std::string& message)>;

    operator int() const { return code_; }
    int value() const { return code_; }
    bool admits(NavOp op) const { return model::admits(code_, op); }

    // A popup or an in-level transition (swipe, level entry, the advance after an answer) starts: +22.
    void covered();
    // Its matching end: -22.
    void uncovered();
    // A transition between screens starts: 1002.
    void transition_started();
    // The transition's completion step: the new screen's code.
    void screen_reached(int screen);
    // The answer area has slid in after a level card: 24 - 22 + 1.
    void level_entered();
    // The cross-promotion popup closed: 22 -> 0, 24 -> 2, anything else -> 3.
    void promotion_closed();
    // A move to, from or between the learning screens: 1 or 2 -> 4 (a round starts), 4 -> 26 (the
    // answer card), 26 -> 4 (the next question), 26 -> 5 (the summary), 4, 26 or 5 -> 1 or 2 (the
    // round left), 1 -> 6 and 6 -> 1 (the statistics).
    void learning_moved(int to);
    // Scene data and test set-up only; the game itself moves by the steps above.
    void reset(int code) { code_ = code; }

    // Called with a message when a step does not pair (debug builds abort by default, release
    // builds ignore it). The step is applied either way: the arithmetic is the game's.
    void on_fault(FaultHandler handler) { fault_ = std::move(handler); }

private:
    void check(bool ok, const char* step, const char* expected) const;

    int code_ = kTitle;
    FaultHandler fault_;
};

}  // namespace model
