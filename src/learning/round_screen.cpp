// The round screen: a practice or review round asked question by question, the answer card after
// each answer, and the summary at the end. The screen lies over the panel it was started from,
// which stays as it was, so leaving the round only hides it again.
#include <nlohmann/json.hpp>

#include "gameplay/gameplay_controller.h"
#include "learning/learning_controller.h"
#include "localization/localization.h"
#include "menu/decor_controller.h"
#include "model/bridge_configuration.h"
#include "model/level_configuration.h"
#include "platform/device/device.h"
#include "popups/popups_controller.h"

namespace learning {

namespace {
// Plays a practice or review round on its own screen. Practice and Review build a round and hand
// it to start, which stores it in round_ and shows the first question; Answer records the pick and
// opens the card, and Next goes on to the following question or the summary. Back leaves the round
// at whichever of these stages it stands. The steps share round_ and the navigation code in
// indexOfBackButton: a step first asks that code whether it is admitted, then moves it, so the
// code and the visible panel change together.
const platform::Color kRightColour{0.10f, 0.43f, 0.24f, 1};   // #1A6E3D, dark enough to read on white
const platform::Color kWrongColour{0.82f, 0.0f, 0.0f, 1};     // #D00000, the level's "Wrong" cross
const platform::Color kRightOutline{0.08f, 0.13f, 0.24f, 1};  // navy, as the pictures draw a country

std::string outline_of(const std::string& country) { return model::outline_file(country); }
std::string locator_of(const std::string& level_key) { return model::locator_file(level_key); }

// Puts a and b in place of the first "{0}" and the first "{1}"; "{0} / {1}" with 3 and 10 gives "3
// / 10". A mark that the text lacks is skipped, so translations may leave one out or swap their
// order. Without b, a "{1}" is removed.
std::string fill(std::string s, const std::string& a, const std::string& b = {}) {
    for (auto [mark, with] : {std::pair<const char*, const std::string*>{"{0}", &a}, {"{1}", &b}})
        if (auto at = s.find(mark); at != std::string::npos) s.replace(at, 3, *with);
    return s;
}
}  // namespace

// Builds the round from the part now open in the gameplay controller, so partID must be a valid
// part by then. Leaving the round leads back to the levels panel.
void Learning_Controller::Practice() {
    if (!bridge->DECOR->indexOfBackButton.admits(model::NavOp::Practice)) return;
    start(practice_round(bridge->LEVELS->parts, bridge->GAMEPLAY->partID, services().store, services().device),
          model::kLevelsPanel);
}

// Runs on the player's request and again from wait_for_pictures once the pictures are in. The
// second run passes the same admission check and works out the wait anew, which is what clears
// review_waiting_ before the round starts.
void Learning_Controller::Review() {
    if (!bridge->DECOR->indexOfBackButton.admits(model::NavOp::Review)) return;
    // Cards come from any part: in the browser the round waits until every level's pictures are in.
    review_waiting_ = !all_level_files_ready();
    if (review_waiting_) return;
    start(review_round(bridge->LEVELS->parts, services().store, services().device), model::kPartsList);
}

// Stops at the first level whose files are not ready, so a true result has looked at every level
// of every part.
bool Learning_Controller::all_level_files_ready() const {
    for (const auto& part : bridge->LEVELS->parts)
        for (const auto& lv : part.levels)
            if (!model::level_files_ready(services().assets, lv)) return false;
    return true;
}

// Each frame while a review waits for its pictures: it starts the moment they are in, and the wait
// ends without starting once the player has left the parts list.
void Learning_Controller::wait_for_pictures() {
    // The comparison is with the exact parts list code, so opening the statistics popup, which
    // moves the code to kStatistics, ends the wait too. Should Review be refused at its admission
    // check, the flag stays set and the next frame tries again.
    if (!review_waiting_) return;
    if (bridge->DECOR->indexOfBackButton != model::kPartsList) review_waiting_ = false;
    else if (all_level_files_ready()) Review();
}

// Without a round nothing changes: the screen, the navigation code and started_from_ stay as they
// were. Otherwise round_ has to be stored before show_question, which reads the question from it;
// from is the code that leave_round goes back to.
void Learning_Controller::start(std::optional<Round> round, int from) {
    if (!round) return;
    round_ = std::move(round);
    started_from_ = from;
    bridge->DECOR->indexOfBackButton.learning_moved(model::kRound);
    roundScreen->set_active(true);
    summary->set_active(false);
    show_question();
}

// Draws the question the round now stands at and hides the card of the one before. The position
// counts from 0, so the first question of ten is titled with 1 and 10.
void Learning_Controller::show_question() {
    const Question& q = round_->question();
    const model::Levels& lv = bridge->LEVELS->parts[q.part].levels[q.level];
    roundTitle->label->text = text(round_->kind() == RoundKind::Practice ? "practice" : "review") + " · " +
                              fill(text("of"), std::to_string(round_->position() + 1), std::to_string(round_->size()));
    roundPicture->image->sprite = lv.picture;
    for (int k = 0; k < model::kAnswerCount; ++k) {
        // shown maps a button to an index in the level's own answer order: if shown[0] is 2, the
        // first button gets answers[2] and flags[2]. Text and flag must use the same index, or a
        // name would stand beside another country's flag.
        const int b = q.shown[k];
        roundAnswers[k]->child("Text")->label->text = country(lv.answers[b]);
        roundAnswers[k]->child("Flag")->image->sprite = lv.flags[b];
    }
    answerCard->set_active(false);
}

// The order of the conditions matters: round_->answer changes the round, so it comes after the
// checks that a round exists and that the screen admits an answer. If it refuses the position, no
// card opens and the question stays.
void Learning_Controller::Answer(int position) {
    auto& code = bridge->DECOR->indexOfBackButton;
    if (!round_ || !code.admits(model::NavOp::RoundAnswer) || !round_->answer(position)) return;
    code.learning_moved(model::kAnswerCard);
    show_card();
}

// Needs an answered question, since it dereferences the pick. Picks and numberOfTrue count from 1,
// answer indexes from 0: with numberOfTrue 3, pick 1 and shown[0] equal to 2, both right and
// picked are 2 and the verdict is right.
void Learning_Controller::show_card() {
    const Question& q = round_->question();
    const model::Levels& lv = bridge->LEVELS->parts[q.part].levels[q.level];
    const int right = lv.numberOfTrue - 1;
    const int picked = q.shown[*round_->picked() - 1];
    const bool was_right = picked == right;
    SceneObject& card = *answerCard;
    auto label = [&](const std::string& path) -> platform::Label& { return *card.find("Panel/" + path)->label; };
    auto image = [&](const std::string& path) -> platform::Image& { return *card.find("Panel/" + path)->image; };
    label("Verdict").text = text(was_right ? "right" : "wrong");
    // Set for both verdicts because the card is reused and would otherwise keep the colour of the
    // previous answer.
    label("Verdict").color = was_right ? kRightColour : kWrongColour;
    label("Name").text = country(lv.answers[right]);
    image("Flag").sprite = lv.flagOfTrueAnswer;
    // afterAnswer is a key, not a text: it looks up the fact here and names the locator picture
    // below. A level without one gets an empty fact, which also clears the text left from the card
    // before.
    label("Fact").text = lv.afterAnswer.empty() ? std::string() : bridge->POPUP->localization->GetStringAnswers(lv.afterAnswer);
    image("Locator/Layer").sprite = locator_of(lv.afterAnswer);
    // A wrong pick stands beside the right one, outline and flag, so that look-alikes can be told apart.
    card.find("Panel/Compare")->set_active(!was_right);
    // After a right answer the comparison is hidden and its old contents stay in place; the next
    // wrong answer overwrites all of them before the card is shown.
    if (!was_right) {
        image("Compare/Right/Outline").sprite = outline_of(lv.answers[right]);
        image("Compare/Right/Outline").color = kRightOutline;
        image("Compare/Right/Flag").sprite = lv.flags[right];
        label("Compare/Right/Name").text = country(lv.answers[right]);
        image("Compare/Picked/Outline").sprite = outline_of(lv.answers[picked]);
        image("Compare/Picked/Outline").color = kWrongColour;
        image("Compare/Picked/Flag").sprite = lv.flags[picked];
        label("Compare/Picked/Name").text = country(lv.answers[picked]);
    }
    card.find("Next/Text")->label->text = text("next");
    card.set_active(true);
}

// As in Answer, the call that changes the round comes last in the condition. The round moves first
// and is then asked whether it has finished, so the last question leads to the summary and not to
// a question past the end.
void Learning_Controller::Next() {
    auto& code = bridge->DECOR->indexOfBackButton;
    if (!round_ || !code.admits(model::NavOp::RoundNext) || !round_->next()) return;
    if (round_->finished()) {
        code.learning_moved(model::kRoundSummary);
        show_summary();
    } else {
        code.learning_moved(model::kRound);
        show_question();
    }
}

void Learning_Controller::show_summary() {
    const Summary& s = round_->summary();
    answerCard->set_active(false);
    summary->set_active(true);
    summary->child("Title")->label->text = text("summary title");
    summary->find("Done/Text")->label->text = text("done");
    summary->child("Score")->label->text = fill(text("summary right"), std::to_string(s.right), std::to_string(s.asked));
    summary->child("Missed")->label->text = text(s.missed.empty() ? "summary none missed" : "summary missed");
    // The scene holds a fixed number of rows. With 8 rows and 11 missed questions, the first 8 are
    // listed and "More" reports 3; with 2 missed, the other 6 rows are hidden.
    const std::size_t rows = summaryRows.size();
    for (std::size_t i = 0; i < rows; ++i) {
        summaryRows[i]->set_active(i < s.missed.size());
        if (i >= s.missed.size()) continue;
        const model::Levels& lv = bridge->LEVELS->parts[s.missed[i].part].levels[s.missed[i].level];
        summaryRows[i]->child("Name")->label->text = country(lv.answers[lv.numberOfTrue - 1]);
        summaryRows[i]->child("Flag")->image->sprite = lv.flagOfTrueAnswer;
    }
    SceneObject* more = summary->child("More");
    more->set_active(s.missed.size() > rows);
    // The sizes are unsigned, so the difference is taken only where there are more missed
    // questions than rows; otherwise it would wrap round to a huge number.
    if (s.missed.size() > rows) more->label->text = fill(text("summary more"), std::to_string(s.missed.size() - rows));
}

// Decor_Controller::BackAction sends the back button here for the statistics and the three round
// screens. Other codes do nothing.
void Learning_Controller::Back() {
    const int code = bridge->DECOR->indexOfBackButton.value();
    if (code == model::kStatistics)
        CloseStatistics();
    else if (round_ && (code == model::kRound || code == model::kAnswerCard || code == model::kRoundSummary))
        leave_round();
}

// Drops the round even in the middle, after which Answer and Next do nothing until start stores a
// new one. The navigation code returns to the panel the round was started from.
void Learning_Controller::leave_round() {
    roundScreen->set_active(false);
    answerCard->set_active(false);
    summary->set_active(false);
    round_.reset();
    bridge->DECOR->indexOfBackButton.learning_moved(started_from_);
}

}  // namespace learning
