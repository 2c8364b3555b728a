// The statistics popup over the parts list: levels solved, first-try accuracy overall and per
// part, the review cards by interval and the days in a row, one row each.
#include <nlohmann/json.hpp>

#include "learning/learning_controller.h"
#include "learning/statistics.h"
#include "localization/localization.h"
#include "menu/decor_controller.h"
#include "model/bridge_configuration.h"
#include "platform/device/device.h"
#include "popups/popups_controller.h"

namespace learning {

namespace {
// Opens, fills and closes the statistics popup. ShowStatistics moves the navigation code to
// kStatistics, has fill_statistics compute the figures afresh and then shows the panel;
// CloseStatistics undoes this and acts only under that code. The figures are first gathered as
// name and value pairs, then laid over the scene's rows in order.
std::string percent(const Accuracy& a) { return a.percent() ? std::to_string(*a.percent()) + "%" : "–"; }
}  // namespace

// Asks for the same admission as a review, so the popup opens from wherever a review may start.
void Learning_Controller::ShowStatistics() {
    auto& code = bridge->DECOR->indexOfBackButton;
    if (!code.admits(model::NavOp::Review)) return;
    code.learning_moved(model::kStatistics);
    fill_statistics();
    statistics->set_active(true);
}

void Learning_Controller::CloseStatistics() {
    auto& code = bridge->DECOR->indexOfBackButton;
    if (code.value() != model::kStatistics) return;
    statistics->set_active(false);
    code.learning_moved(model::kPartsList);
}

void Learning_Controller::fill_statistics() {
    const Statistics s = learning::statistics(services().store, services().device.local_day());
    const auto& texts = *bridge->POPUP->localization;
    statistics->find("Panel/Title")->label->text = text("statistics");
    std::vector<std::pair<std::string, std::string>> rows;
    rows.push_back({text("solved"), std::to_string(s.solved) + " / " + std::to_string(model::kPartCount * model::kLevelCount)});
    rows.push_back({text("accuracy"), percent(s.overall)});
    rows.push_back({text("streak"), std::to_string(s.days_in_a_row)});
    rows.push_back({text("by part"), ""});
    for (int p = 0; p < model::kPartCount; ++p) {
        std::string value = std::to_string(s.solved_by_part[p]) + " / " + std::to_string(model::kLevelCount);
        // A part without any answer has no percentage, so its row shows just the solved count
        // instead of a dash.
        if (s.by_part[p].percent()) value += " · " + percent(s.by_part[p]);
        // Parts count from 0 but are shown from 1: p = 0 ends in "01".
        rows.push_back({texts.GetStringParts("level") + "0" + std::to_string(p + 1), value});
    }
    rows.push_back({text("cards"), ""});
    for (int box = 0; box < kBoxCount; ++box)
        rows.push_back({text(("interval " + std::to_string(box)).c_str()), std::to_string(s.cards_by_box[box])});
    // Rows of the scene beyond the list are hidden, and entries beyond the scene's rows are not
    // shown, so a new entry may need another row in the scene.
    for (std::size_t i = 0; i < statisticsRows.size(); ++i) {
        const bool shown = i < rows.size();
        statisticsRows[i]->set_active(shown);
        if (!shown) continue;
        statisticsRows[i]->child("Name")->label->text = rows[i].first;
        statisticsRows[i]->child("Value")->label->text = rows[i].second;
    }
}

}  // namespace learning
