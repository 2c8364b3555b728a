// The review schedule: a card's box decides how many days pass before it is asked again
// (docs/review-schedule.md gives the reasons for the numbers).
#pragma once

#include <array>

namespace learning {

inline constexpr int kBoxCount = 5;
// Days from an answer to the next review, by box: a right answer moves a card one box up, a
// wrong one back to the first.
inline constexpr std::array<int, kBoxCount> kIntervals{1, 3, 7, 16, 35};

// The box after a right answer: one up, and the last stays the last.
inline constexpr int box_after_right(int box) { return box + 1 < kBoxCount ? box + 1 : kBoxCount - 1; }
// Days until a card in `box` is due; a box out of range (a store edited by hand) counts as the first.
inline constexpr int interval(int box) { return box >= 0 && box < kBoxCount ? kIntervals[box] : kIntervals[0]; }

}  // namespace learning
