// Review cards and the days played, read from and written to the store.
#include "learning/deck.h"

#include <algorithm>

#include "learning/schedule.h"
#include "model/level_configuration.h"
#include "model/preference_keys.h"
#include "platform/store/preference_store.h"

namespace learning {

namespace {

// Keeps review cards and the run of days played as plain values in the preference store, with no
// copy in memory. card() rebuilds a card from its level's keys, cards() gathers them over every
// part and level, and due_cards() and review_entry() sort that list out by day. Changes to a card
// go through write_card(), which sets box and due day together.
constexpr int kFormat = 1;

// Each write of the review families is preceded by the format's version, so a later format can
// tell these keys from its own.
void mark_format(platform::PreferenceStore& store) {
    if (!store.has(model::learning_format_key())) store.set(model::learning_format_key(), kFormat);
}

void write_card(platform::PreferenceStore& store, int part, int level, int box, int due) {
    mark_format(store);
    store.set(model::review_box_key(part, level), box);
    store.set(model::review_due_key(part, level), due);
}

}  // namespace

// A stored box key gives the full card. With only the wrong-answer key, box and due keep their
// default 0; with neither, the level has no card.
std::optional<Card> card(const platform::PreferenceStore& store, int part, int level) {
    Card c{part, level};
    if (store.has(model::review_box_key(part, level))) {
        c.box = store.get(model::review_box_key(part, level));
        c.due = store.get(model::review_due_key(part, level));
    } else if (!store.has(model::have_wrong_answer_key(part, level))) {
        return std::nullopt;
    }
    c.waiting = !store.has(model::complete_key(part, level));
    return c;
}

std::vector<Card> cards(const platform::PreferenceStore& store) {
    std::vector<Card> out;
    for (int p = 0; p < model::kPartCount; ++p)
        for (int l = 0; l < model::kLevelCount; ++l)
            if (auto c = card(store, p, l)) out.push_back(*c);
    return out;
}

std::vector<Card> due_cards(const platform::PreferenceStore& store, int today) {
    std::vector<Card> out = cards(store);
    std::erase_if(out, [today](const Card& c) { return c.waiting || c.due > today; });
    return out;
}

ReviewEntry review_entry(const platform::PreferenceStore& store, int today) {
    ReviewEntry e;
    for (const Card& c : cards(store)) {
        if (c.waiting) continue;
        if (c.due <= today)
            ++e.due;
        else if (!e.next_day || c.due < *e.next_day)
            e.next_day = c.due;
    }
    // With today 10 and cards due on 9, 12 and 15, the loop leaves due at 1 and next_day at 12,
    // which is dropped here. Without the first card, 12 stays.
    if (e.due > 0) e.next_day.reset();
    return e;
}

void record_miss(platform::PreferenceStore& store, int part, int level, int today) {
    write_card(store, part, level, 0, today + interval(0));
}

void record_review_right(platform::PreferenceStore& store, int part, int level, int today) {
    int box = 0;
    // The clamp keeps a stored box outside 0 to kBoxCount - 1 from reaching box_after_right(). A
    // level without a card is written to box 0.
    if (auto c = card(store, part, level)) box = box_after_right(std::clamp(c->box, 0, kBoxCount - 1));
    write_card(store, part, level, box, today + interval(box));
}

void note_played(platform::PreferenceStore& store, int today) {
    const bool known = store.has(model::played_day_key());
    const int last = store.get(model::played_day_key());
    // A further answer on the same day must stop here: last would not be today - 1, so the run
    // would fall back to 1.
    if (known && last == today) return;
    // Yesterday's run goes on; a gap, a first day or a clock put back starts a new one.
    const int run = known && last == today - 1 ? store.get(model::played_streak_key()) + 1 : 1;
    mark_format(store);
    store.set(model::played_day_key(), today);
    store.set(model::played_streak_key(), run);
}

// With last 10 and a run of 4, this gives 4 on days 10 and 11 and 0 on day 12. The stored run
// stays until note_played() replaces it.
int days_in_a_row(const platform::PreferenceStore& store, int today) {
    if (!store.has(model::played_day_key())) return 0;
    const int last = store.get(model::played_day_key());
    return last == today || last == today - 1 ? store.get(model::played_streak_key()) : 0;
}

}  // namespace learning
