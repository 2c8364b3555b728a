// What the statistics popup shows, read from the store.
#pragma once

#include <array>
#include <optional>

#include "learning/schedule.h"
#include "model/level_configuration.h"

namespace platform {
class PreferenceStore;
}

namespace learning {

// First answers given and how many of them were right.
struct Accuracy {
    int asked = 0;
    int right = 0;
    // Right as a whole percentage, rounded to the nearest; none before the first answer.
    std::optional<int> percent() const;
};

struct Statistics {
    int solved = 0;  // levels solved in the game, 0 to 144
    std::array<int, model::kPartCount> solved_by_part{};
    // A level of the game counts once (its first answer: right when it was solved without a
    // wrong answer), and so does every question of a practice or review round.
    Accuracy overall;
    std::array<Accuracy, model::kPartCount> by_part{};
    std::array<int, kBoxCount> cards_by_box{};  // every card, waiting or not, by the box it is in
    int days_in_a_row = 0;
};

Statistics statistics(const platform::PreferenceStore& store, int today);

}  // namespace learning
