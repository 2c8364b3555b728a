// The statistics: the game's first answers from its own keys, the rounds' from theirs.
#include "learning/statistics.h"

#include <algorithm>
#include <cstdint>

#include "learning/deck.h"
#include "model/preference_keys.h"
#include "platform/store/preference_store.h"

namespace learning {

// Counts answers and cards out of the store and turns counts into percentages. statistics walks
// every level of every part, adds that part's round counters, then sums the parts into the overall
// figures; percent works on either.
std::optional<int> Accuracy::percent() const {
    if (asked <= 0) return std::nullopt;
    // Rounds halves up in whole numbers: 1 right of 8 is (200 + 8) / 16 = 13. The 64-bit type
    // keeps the product from overflowing.
    return int((std::int64_t(right) * 200 + asked) / (std::int64_t(asked) * 2));
}

Statistics statistics(const platform::PreferenceStore& store, int today) {
    Statistics s;
    for (int p = 0; p < model::kPartCount; ++p) {
        Accuracy& a = s.by_part[p];
        for (int l = 0; l < model::kLevelCount; ++l) {
            const bool solved = store.has(model::complete_key(p, l));
            const bool missed = store.has(model::have_wrong_answer_key(p, l));
            s.solved_by_part[p] += solved;
            // A level missed but not yet solved already counts as asked; solving it later does not
            // make it right.
            if (solved || missed) a.asked += 1;
            if (solved && !missed) a.right += 1;
        }
        a.asked += store.get(model::round_asked_key(p));
        a.right += store.get(model::round_right_key(p));
        s.solved += s.solved_by_part[p];
        s.overall.asked += a.asked;
        s.overall.right += a.right;
    }
    for (const Card& c : cards(store)) s.cards_by_box[std::clamp(c.box, 0, kBoxCount - 1)] += 1;
    s.days_in_a_row = days_in_a_row(store, today);
    return s;
}

}  // namespace learning
