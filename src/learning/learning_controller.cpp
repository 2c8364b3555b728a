// The learning screens' fields, operations, the entries beside the designed screens, the keys and
// the dump.
#include "learning/learning_controller.h"

#include <nlohmann/json.hpp>

#include "gameplay/gameplay_controller.h"
#include "learning/deck.h"
#include "localization/localization.h"
#include "menu/decor_controller.h"
#include "model/bridge_configuration.h"
#include "model/level_configuration.h"
#include "platform/device/device.h"
#include "platform/engine/input.h"
#include "platform/store/preference_store.h"
#include "popups/popups_controller.h"

namespace learning {

using platform::Needs;
using platform::Rule;

// Binds the learning screens to their scene objects and drives them from the hub's current screen
// code. On each update the controller first deals with pictures still awaited, then shows or hides
// the entries for that screen, then turns key presses into the same Answer and Next calls that are
// registered here as operations. What the entries show is worked out afresh from the store and the
// local day, while the running round lives in round_, which dump() reports without changing it.
void Learning_Controller::operations(platform::OperationTable<Learning_Controller>& t) {
    t.add("Practice", &Learning_Controller::Practice)
        .add("Review", &Learning_Controller::Review)
        .add("Answer", &Learning_Controller::Answer)
        .add("Next", &Learning_Controller::Next)
        .add("ShowStatistics", &Learning_Controller::ShowStatistics)
        .add("CloseStatistics", &Learning_Controller::CloseStatistics)
        .add("Back", &Learning_Controller::Back);
}

// Declares which scene objects the controller needs and which children and components each must
// have. Other methods follow these paths without null checks, as show_entries() does with the
// "Text" labels, so a child used in code has to be required here too.
void Learning_Controller::describe(platform::FieldBinder& b) {
    b.component("bridge", bridge);
    b.object("practiceButton", practiceButton, Needs::Button, Rule::having({{"Text", Needs::Label}}));
    b.object("reviewButton", reviewButton, Needs::Button, Rule::having({{"Text", Needs::Label}}));
    b.object("reviewLater", reviewLater, Needs::Label);
    b.object("statisticsButton", statisticsButton, Needs::Button);
    b.object("roundScreen", roundScreen);
    b.object("roundTitle", roundTitle, Needs::Label);
    b.object("roundPicture", roundPicture, Needs::Image);
    b.objects("roundAnswers", roundAnswers, Needs::Button, Rule::count(model::kAnswerCount));
    // The rule on the list covers only the number of answers, so the children of each one are
    // checked by hand. Each child is tested before its component is read, and the message carries
    // the path of the object at fault.
    for (auto* a : roundAnswers)
        if (!a->child("Text") || !a->child("Text")->label || !a->child("Flag") || !a->child("Flag")->image)
            b.fail("roundAnswers", a->path() + " needs a Text label and a Flag image");
    b.object("answerCard", answerCard, Needs::Object,
             Rule::having({{"Panel/Verdict", Needs::Label}, {"Panel/Flag", Needs::Image}, {"Panel/Name", Needs::Label},
                           {"Panel/Fact", Needs::Label}, {"Panel/Locator", Needs::Image}, {"Panel/Locator/Layer", Needs::Image},
                           {"Panel/Compare", Needs::Object}, {"Panel/Compare/Right/Outline", Needs::Image},
                           {"Panel/Compare/Right/Flag", Needs::Image}, {"Panel/Compare/Right/Name", Needs::Label},
                           {"Panel/Compare/Picked/Outline", Needs::Image}, {"Panel/Compare/Picked/Flag", Needs::Image},
                           {"Panel/Compare/Picked/Name", Needs::Label}, {"Next/Text", Needs::Label}}));
    b.object("summary", summary, Needs::Object,
             Rule::having({{"Title", Needs::Label}, {"Score", Needs::Label}, {"Missed", Needs::Label},
                           {"More", Needs::Label}, {"Done/Text", Needs::Label}}));
    b.objects("summaryRows", summaryRows, Needs::Object);
    for (auto* r : summaryRows)
        if (!r->child("Name") || !r->child("Name")->label || !r->child("Flag") || !r->child("Flag")->image)
            b.fail("summaryRows", r->path() + " needs a Name label and a Flag image");
    b.object("statistics", statistics, Needs::Object, Rule::having({{"Panel/Title", Needs::Label}}));
    b.objects("statisticsRows", statisticsRows, Needs::Object);
    for (auto* r : statisticsRows)
        if (!r->child("Name") || !r->child("Name")->label || !r->child("Value") || !r->child("Value")->label)
            b.fail("statisticsRows", r->path() + " needs a Name and a Value label");
}

// Looks the key up through the hub on each call; nothing is cached here.
std::string Learning_Controller::text(const char* key) const {
    return bridge->POPUP->localization->GetStringLearning(key);
}

std::string Learning_Controller::country(const std::string& key) const {
    return bridge->POPUP->localization->GetStringCountries(key);
}

namespace {
// "{0}" and "{1}" in a table's text, in the order the language puts them.
std::string fill(std::string s, const std::string& a, const std::string& b = {}) {
    // Replaces the first occurrence of each mark; 3 is the length of "{0}". A mark the text lacks
    // is skipped, so a language may leave one out. When b is not given, a "{1}" in the text is
    // replaced by nothing.
    for (auto [mark, with] : {std::pair<const char*, const std::string*>{"{0}", &a}, {"{1}", &b}})
        if (auto at = s.find(mark); at != std::string::npos) s.replace(at, 3, *with);
    return s;
}
}  // namespace

void Learning_Controller::on_update() {
    wait_for_pictures();
    show_entries();
    // Held by reference, so each key in the loop is tested against the code as it stands then, not
    // against a copy taken before an earlier key was handled.
    auto& code = bridge->DECOR->indexOfBackButton;
    // The keys play as in level play: 1 to 4 answer, the right arrow goes on from the answer card.
    for (int key : services().input.keys()) {
        // Answer() takes a position counted from 1, so the key '3' becomes 3. Digits that come
        // while the code does not admit an answer are ignored.
        if (key >= '1' && key <= '4' && code.admits(model::NavOp::RoundAnswer))
            Answer(key - '0');
        else if (key == platform::Input::kRight && code.admits(model::NavOp::RoundNext))
            Next();
    }
}

// Runs on every update and sets each entry's visibility both ways, so an entry disappears by
// itself once the code stands for another screen.
void Learning_Controller::show_entries() {
    const int code = bridge->DECOR->indexOfBackButton.value();
    auto& store = services().store;
    const bool levels = code == model::kLevelsPanel;
    practiceButton->set_active(levels && practice_offered(store, bridge->GAMEPLAY->partID));
    const bool parts = code == model::kPartsList;
    statisticsButton->set_active(parts);
    // review_entry() goes through the keys of every level, so it is asked only on the parts list.
    // Elsewhere the empty entry has no due cards and no next day, which hides both review
    // controls.
    ReviewEntry entry = parts ? review_entry(store, services().device.local_day()) : ReviewEntry{};
    reviewButton->set_active(parts && entry.due > 0);
    // Excludes the button above: that one needs a due card, this label needs none due and a known
    // next day. With no cards, or only waiting ones, neither shows.
    reviewLater->set_active(parts && entry.due == 0 && entry.next_day);
    if (reviewButton->active_self()) reviewButton->child("Text")->label->text = fill(text("review due"), std::to_string(entry.due));
    if (reviewLater->active_self()) {
        // next_day has a value here because the label is made active only when it does. With
        // next_day 105, day 104 gives 1 and the "tomorrow" text, while day 102 gives 3 and the
        // text with a number. The day is read a second time, so a change of day in between could
        // give 0, which "<= 1" also covers.
        const int days = *entry.next_day - services().device.local_day();
        reviewLater->label->text = days <= 1 ? text("review tomorrow") : fill(text("review in days"), std::to_string(days));
    }
    practiceButton->child("Text")->label->text = text("practice");
}

void Learning_Controller::dump(nlohmann::json& game) const {
    // Stays null when there is no round, so the "round" entry is written either way.
    nlohmann::json r = nullptr;
    if (round_) {
        r = {{"kind", round_->kind() == RoundKind::Practice ? "practice" : "review"},
             {"size", round_->size()},
             {"position", round_->position()},
             {"asked", round_->summary().asked},
             {"right", round_->summary().right},
             {"missed", round_->summary().missed.size()},
             {"startedFrom", started_from_}};
        // A finished round still has its counts but no current question: question() would index
        // past the end of the list. The fields below are therefore left out while the summary
        // stands.
        if (!round_->finished()) {
            const Question& q = round_->question();
            r["part"] = q.part;
            r["level"] = q.level;
            r["shown"] = q.shown;
            r["rightPosition"] = q.right_position;
            r["picked"] = round_->picked() ? nlohmann::json(*round_->picked()) : nlohmann::json(nullptr);
        }
    }
    game["round"] = r;
}

}  // namespace learning
