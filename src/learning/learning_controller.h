// The learning layer's screens: the levels panel's "Practice", the parts list's "Review" entry and
// statistics control, the round screen with its answer card, the round's summary and the
// statistics popup. Fields and registration in learning_controller.cpp, the round and its card in
// round_screen.cpp, the statistics in statistics_popup.cpp. It reaches the game through the hub
// and writes only what a learning::Round writes: never hearts, stars, hints, adverts or boards.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "learning/round.h"
#include "platform/engine/component.h"

namespace model {
class Bridge_Configuration;
}

namespace learning {

using platform::SceneObject;

class Learning_Controller final : public platform::Component {
public:
    static void operations(platform::OperationTable<Learning_Controller>& t);
    void describe(platform::FieldBinder& b) override;
    void on_update() override;
    void dump(nlohmann::json& game) const override;

    // The levels panel's "Practice": a round of the current part's solved levels.
    void Practice();
    // The parts list's "Review": a round of the cards due today.
    void Review();
    // An answer (1 to 4) on the round's current question: the answer card follows.
    void Answer(int position);
    // The answer card's "Next": the next question, or the summary after the last.
    void Next();
    // The statistics popup over the parts list, and its close.
    void ShowStatistics();
    void CloseStatistics();
    // The back button or key on a learning screen (called by the menu's back action): a round or
    // its summary goes back to where it started, the statistics popup closes.
    void Back();

    const std::optional<Round>& round() const { return round_; }

    model::Bridge_Configuration* bridge = nullptr;
    // Beside the designed screens, in the bottom bar: shown only on the levels panel / parts list.
    SceneObject* practiceButton = nullptr;
    SceneObject* reviewButton = nullptr;
    SceneObject* reviewLater = nullptr;  // the label that says when the next card falls due
    SceneObject* statisticsButton = nullptr;
    // The round screen; its answers, the answer card over it, and the summary.
    SceneObject* roundScreen = nullptr;
    SceneObject* roundTitle = nullptr;
    SceneObject* roundPicture = nullptr;
    std::vector<SceneObject*> roundAnswers;
    SceneObject* answerCard = nullptr;
    SceneObject* summary = nullptr;
    std::vector<SceneObject*> summaryRows;
    SceneObject* statistics = nullptr;
    std::vector<SceneObject*> statisticsRows;

private:
    // Shows the entries that belong to the screen the code stands for, with today's texts.
    void show_entries();
    void start(std::optional<Round> round, int from);
    bool all_level_files_ready() const;
    void wait_for_pictures();
    void show_question();
    void show_card();
    void show_summary();
    void leave_round();
    void fill_statistics();
    std::string text(const char* key) const;
    std::string country(const std::string& key) const;

    std::optional<Round> round_;
    bool review_waiting_ = false;  // Review was tapped before the levels' pictures were all in
    int started_from_ = 0;  // the code the round was started from (1 or 2), which it goes back to
};

}  // namespace learning
