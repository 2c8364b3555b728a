// Practice and review rounds: levels asked again beside the designed game. A round writes only
// the learning families (cards, the days played, the rounds' counts): no hearts, no stars, no
// adverts, and nothing of a part's saved board.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "model/level_configuration.h"

namespace platform {
class Device;
class PreferenceStore;
}

namespace learning {

enum class RoundKind { Practice, Review };

struct Question {
    int part = 0;
    int level = 0;
    // shown[k]: the catalogue's button index (0 to 3) of the answer shown at position k + 1.
    std::array<int, model::kAnswerCount> shown{0, 1, 2, 3};
    int right_position = 1;  // 1 to 4
};

struct Missed {
    int part = 0;
    int level = 0;
    int picked = 0;  // the catalogue's button index (0 to 3) of the wrong pick
    bool operator==(const Missed&) const = default;
};

struct Summary {
    int asked = 0;  // questions answered so far
    int right = 0;  // of those, right: a question takes one answer, so right is right at the first try
    std::vector<Missed> missed;  // in the order asked; each is now a card in the first box
};

// One round, question by question: answer() once, then next(). Every change is written to the
// store the moment the answer is given.
class Round {
public:
    // The store and device outlive the round.
    Round(RoundKind kind, std::vector<Question> questions, platform::PreferenceStore& store, platform::Device& device);

    RoundKind kind() const { return kind_; }
    int size() const { return int(questions_.size()); }
    // 0-based number of the current question; size() once the last has been left.
    int position() const { return position_; }
    bool finished() const { return position_ >= size(); }
    // The current question; only while not finished.
    const Question& question() const { return questions_[position_]; }
    // The position (1 to 4) picked on the current question, once it is answered.
    std::optional<int> picked() const { return picked_; }
    // Judges a pick (1 to 4) on the current question and records it. False, and nothing
    // changes, when the round is finished, the question already answered or the position out of range.
    bool answer(int position);
    // Leaves an answered question for the next (or the end). False while it is unanswered.
    bool next();
    const Summary& summary() const { return summary_; }

private:
    RoundKind kind_;
    std::vector<Question> questions_;
    // Pointers, so that a round can be assigned over another.
    platform::PreferenceStore* store_;
    platform::Device* device_;
    int position_ = 0;
    std::optional<int> picked_;
    Summary summary_;
};

// A part's solved levels (those with "Complete"), in a shuffled order with shuffled answers;
// none when the part has no solved level or is out of range.
std::optional<Round> practice_round(const std::vector<model::Parts>& catalogue, int part,
                                    platform::PreferenceStore& store, platform::Device& device);
// The cards due today, in a shuffled order with shuffled answers; none when nothing is due.
std::optional<Round> review_round(const std::vector<model::Parts>& catalogue, platform::PreferenceStore& store,
                                  platform::Device& device);
// Whether a part's levels panel offers practice: at least one of its levels is solved.
bool practice_offered(const platform::PreferenceStore& store, int part);

}  // namespace learning
