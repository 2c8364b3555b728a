// The review cards: every level answered wrongly at least once, with its box and due day, kept
// in the store under the review families (model/preference_keys.h).
#pragma once

#include <optional>
#include <vector>

namespace platform {
class PreferenceStore;
}

namespace learning {

struct Card {
    int part = 0;
    int level = 0;
    int box = 0;
    // The day it is next due. A level missed before the cards were kept has no day of its own
    // and is due at once: 0.
    int due = 0;
    // A card of a level still to be solved in the game waits until it is solved: a review shows
    // the right answer, which would give the level away.
    bool waiting = false;
};

// What the parts list's review entry shows.
struct ReviewEntry {
    int due = 0;                  // cards due today
    std::optional<int> next_day;  // with none due, the day the next one falls due; none without cards
};

// The card of one level, if it is one.
std::optional<Card> card(const platform::PreferenceStore& store, int part, int level);
// Every card, by part, then level.
std::vector<Card> cards(const platform::PreferenceStore& store);
// The cards a review round asks on `today`, by part, then level.
std::vector<Card> due_cards(const platform::PreferenceStore& store, int today);
ReviewEntry review_entry(const platform::PreferenceStore& store, int today);

// A wrong answer on the level (in the game or a round): a card in the first box, due tomorrow.
void record_miss(platform::PreferenceStore& store, int part, int level, int today);
// A right answer in a review: the card one box up, due after that box's interval.
void record_review_right(platform::PreferenceStore& store, int part, int level, int today);

// An answer was given today (in the game or a round): the days in a row go on.
void note_played(platform::PreferenceStore& store, int today);
// Days in a row with an answer, up to today or yesterday; 0 once a day was missed.
int days_in_a_row(const platform::PreferenceStore& store, int today);

}  // namespace learning
