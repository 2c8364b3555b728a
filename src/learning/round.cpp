// Practice and review rounds.
#include "learning/round.h"

#include <utility>

#include "learning/deck.h"
#include "model/preference_keys.h"
#include "platform/device/device.h"
#include "platform/store/preference_store.h"

namespace learning {

namespace {

// Builds rounds from levels selected through the store and plays them one question at a time.
// practice_round() and review_round() gather pairs of part and level; round_of() shuffles them and
// makes each a question with its answers in random order. From then on answer() and next()
// alternate, each refusing to run out of turn. Since answer() writes to the store at once, a round
// left early keeps the answers already given.
template <class T>
void shuffle(std::vector<T>& items, platform::Device& device) {
    // Swaps each item, from the last down, with one at or before it. This relies on random_range()
    // excluding its upper bound; otherwise index i + 1 could be reached, past the end on the first
    // pass.
    for (int i = int(items.size()) - 1; i > 0; --i) std::swap(items[i], items[device.random_range(0, i + 1)]);
}

Question question_of(const std::vector<model::Parts>& catalogue, int part, int level, platform::Device& device) {
    Question q{part, level};
    std::vector<int> order{0, 1, 2, 3};
    shuffle(order, device);
    // numberOfTrue counts from 1, button indices from 0. With numberOfTrue 3 and order {2, 0, 3,
    // 1}, right is 2, found at k = 0, so right_position becomes 1.
    const int right = catalogue[part].levels[level].numberOfTrue - 1;
    for (int k = 0; k < model::kAnswerCount; ++k) {
        q.shown[k] = order[k];
        if (order[k] == right) q.right_position = k + 1;
    }
    return q;
}

std::optional<Round> round_of(RoundKind kind, std::vector<std::pair<int, int>> levels,
                              const std::vector<model::Parts>& catalogue, platform::PreferenceStore& store,
                              platform::Device& device) {
    // No levels means no round, so a round built here starts with a current question.
    if (levels.empty()) return std::nullopt;
    shuffle(levels, device);
    std::vector<Question> questions;
    for (auto [p, l] : levels) questions.push_back(question_of(catalogue, p, l, device));
    return Round(kind, std::move(questions), store, device);
}

}  // namespace

Round::Round(RoundKind kind, std::vector<Question> questions, platform::PreferenceStore& store,
             platform::Device& device)
    : kind_(kind), questions_(std::move(questions)), store_(&store), device_(&device) {}

bool Round::answer(int position) {
    if (finished() || picked_ || position < 1 || position > model::kAnswerCount) return false;
    // From here until next() clears it, a second pick is refused, so a question is recorded and
    // counted once.
    picked_ = position;
    const Question& q = question();
    const bool right = position == q.right_position;
    const int today = device_->local_day();
    note_played(*store_, today);
    // Practice asks levels whether or not they are due, so only a review moves a card up; a miss
    // anywhere sends it back to the first box.
    if (!right)
        record_miss(*store_, q.part, q.level, today);
    else if (kind_ == RoundKind::Review)
        record_review_right(*store_, q.part, q.level, today);
    store_->set(model::round_asked_key(q.part), store_->get(model::round_asked_key(q.part)) + 1);
    if (right) store_->set(model::round_right_key(q.part), store_->get(model::round_right_key(q.part)) + 1);
    summary_.asked += 1;
    if (right)
        summary_.right += 1;
    else
        summary_.missed.push_back({q.part, q.level, q.shown[position - 1]});
    return true;
}

bool Round::next() {
    if (finished() || !picked_) return false;
    picked_.reset();
    // After the last question position_ equals size(), which makes finished() true; question()
    // must not be called from then on.
    ++position_;
    return true;
}

bool practice_offered(const platform::PreferenceStore& store, int part) {
    if (part < 0 || part >= model::kPartCount) return false;
    for (int l = 0; l < model::kLevelCount; ++l)
        if (store.has(model::complete_key(part, l))) return true;
    return false;
}

std::optional<Round> practice_round(const std::vector<model::Parts>& catalogue, int part,
                                    platform::PreferenceStore& store, platform::Device& device) {
    if (part < 0 || part >= model::kPartCount) return std::nullopt;
    std::vector<std::pair<int, int>> levels;
    // Uses the same test as practice_offered(), so a part that is offered has at least one level
    // to ask.
    for (int l = 0; l < model::kLevelCount; ++l)
        if (store.has(model::complete_key(part, l))) levels.emplace_back(part, l);
    return round_of(RoundKind::Practice, std::move(levels), catalogue, store, device);
}

std::optional<Round> review_round(const std::vector<model::Parts>& catalogue, platform::PreferenceStore& store,
                                  platform::Device& device) {
    std::vector<std::pair<int, int>> levels;
    for (const Card& c : due_cards(store, device.local_day())) levels.emplace_back(c.part, c.level);
    return round_of(RoundKind::Review, std::move(levels), catalogue, store, device);
}

}  // namespace learning
