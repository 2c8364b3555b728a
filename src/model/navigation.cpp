// The navigation code's steps and the table of operations each code admits.
#include "model/navigation.h"

#include <cstdlib>
#include <iostream>

namespace model {

namespace {
// Keeps the rules for the navigation code: which operations it admits, and which steps may change
// it. The predicates sort a code into bare screens (0 to 3), covered ones (22 to 25) and learning
// screens, and both admits() and the step methods rest on them. A step first passes its starting
// code to check(), which reports a mismatch, and then changes the code whether or not the check
// held. Steps therefore have to come in pairs: covered() before uncovered(), transition_started()
// before screen_reached().
bool screen(int code) { return code >= kTitle && code <= kLevelPlay; }
bool covered_screen(int code) { return code >= kTitle + kPopupOffset && code <= kLevelPlay + kPopupOffset; }
// The advance after a right answer starts its swipe while the level is still covered (25 -> 47)
// and lowers the code again at once; 47 never survives a step.
constexpr int kAdvancing = kLevelPlay + 2 * kPopupOffset;
bool learning(int code) { return code == kRound || code == kAnswerCard || code == kRoundSummary || code == kStatistics; }
// Keyed by the destination; a pair not listed is refused, staying put included. A summary leads
// back to the parts list or levels panel but not straight into a new round: 5 -> 4 is false.
bool learning_move(int from, int to) {
    switch (to) {
        case kRound: return from == kPartsList || from == kLevelsPanel || from == kAnswerCard;
        case kAnswerCard: return from == kRound;
        case kRoundSummary: return from == kAnswerCard;
        case kStatistics: return from == kPartsList;
        case kPartsList: return from == kRound || from == kAnswerCard || from == kRoundSummary || from == kStatistics;
        case kLevelsPanel: return from == kRound || from == kAnswerCard || from == kRoundSummary;
        default: return false;
    }
}
}  // namespace

// The switch has no default label, so a compiler that warns about unhandled enumerators points out
// a new NavOp without a case.
bool admits(int code, NavOp op) {
    switch (op) {
        case NavOp::StartButton: return code == kTitle;
        case NavOp::MoreGames: return code == kTitle || code == kLevelPlay;
        // A pulse cycle may also begin under a popup (22) or during a transition (1002).
        case NavOp::TitlePulse: return code == kTitle || code == kTitle + kPopupOffset || code == kTransition;
        case NavOp::ClickOnPart:
        case NavOp::OpenLevelForAD: return code == kPartsList;
        case NavOp::ClickFromLevel: return code == kLevelsPanel;
        case NavOp::HintClick:
        case NavOp::Answer:
        // Needs the bare 3: while the level is covered the code is 25, and taps and swipes are
        // refused.
        case NavOp::Swipe: return code == kLevelPlay;
        case NavOp::ShowPopup: return screen(code);
        // Refused at 22 to 25 and at 1002, yet admitted at 26, because learning() counts the
        // answer card as a screen of its own.
        case NavOp::BackAction: return screen(code) || learning(code);
        case NavOp::Practice: return code == kLevelsPanel;
        case NavOp::Review: return code == kPartsList;
        case NavOp::RoundAnswer: return code == kRound;
        case NavOp::RoundNext: return code == kAnswerCard;
    }
    return false;
}

bool is_resting_code(int code) { return screen(code) || covered_screen(code) || code == kTransition; }
bool is_learning_code(int code) { return learning(code); }

const char* nav_op_name(NavOp op) {
    switch (op) {
        case NavOp::StartButton: return "ClickOnStartButton";
        case NavOp::MoreGames: return "MoreGames";
        case NavOp::TitlePulse: return "title pulse";
        case NavOp::ClickOnPart: return "ClickOnPart";
        case NavOp::OpenLevelForAD: return "OpenLevelForAD";
        case NavOp::ClickFromLevel: return "ClickFromLevel";
        case NavOp::HintClick: return "HintClick";
        case NavOp::Answer: return "ClickOnAnswer";
        case NavOp::Swipe: return "swipe";
        case NavOp::ShowPopup: return "ShowPopup";
        case NavOp::BackAction: return "BackAction";
        case NavOp::Practice: return "Practice";
        case NavOp::Review: return "Review";
        case NavOp::RoundAnswer: return "round answer";
        case NavOp::RoundNext: return "Next";
    }
    return "?";
}

// Leaves the code alone and only reports. An installed handler takes the message and returns, so
// even a debug build goes on; without one, a debug build aborts.
void NavigationCode::check(bool ok, const char* step, const char* expected) const {
    if (ok) return;
    std::string message = std::string("navigation code: ") + step + " at " + std::to_string(code_) + ", which needs " + expected;
    if (fault_) {
        fault_(message);
        return;
    }
#ifndef NDEBUG
    std::cerr << "geoquiz: " << message << "\n";
    std::abort();
#endif
}

void NavigationCode::covered() {
    // The advance covers a level that is already covered: 25 + 22 = 47. Two uncovers then lead
    // back, 47 to 25 and 25 to 3.
    check(screen(code_) || code_ == kLevelPlay + kPopupOffset, "a cover", "a screen code 0..3 (or 25 for the advance)");
    code_ += kPopupOffset;
}

void NavigationCode::uncovered() {
    check(covered_screen(code_) || code_ == kAdvancing, "an uncover", "a covered code 22..25 (or 47 in the advance)");
    code_ -= kPopupOffset;
}

void NavigationCode::transition_started() {
    check(screen(code_), "a transition start", "a screen code 0..3");
    code_ = kTransition;
}

void NavigationCode::screen_reached(int screen_code) {
    check(code_ == kTransition && screen(screen_code), "a transition end", "1002 and a screen to reach");
    code_ = screen_code;
}

void NavigationCode::learning_moved(int to) {
    check(learning_move(code_, to), "a learning move", "a move the learning screens make (1|2 -> 4 -> 26 -> 4|5, back to 1|2; 1 <-> 6)");
    code_ = to;
}

void NavigationCode::level_entered() {
    check(code_ == kLevelsPanel + kPopupOffset, "a level entry", "24");
    code_ -= kPopupOffset;
    code_ += 1;
}

void NavigationCode::promotion_closed() {
    check(covered_screen(code_), "the promotion's close", "a covered code 22..25");
    // 23 and 25 both end at 3, whereas uncovered() would take 23 back to 1.
    code_ = code_ == kTitle + kPopupOffset ? kTitle : code_ == kLevelsPanel + kPopupOffset ? kLevelsPanel : kLevelPlay;
}

}  // namespace model
