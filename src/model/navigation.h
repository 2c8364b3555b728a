// The navigation code: which screen is shown and whether something covers it.
#pragma once

namespace model {

inline constexpr int kTitle = 0;
inline constexpr int kPartsList = 1;
inline constexpr int kLevelsPanel = 2;
inline constexpr int kLevelPlay = 3;
inline constexpr int kTransition = 1002;
// Added while a popup or an in-level transition covers a screen.
inline constexpr int kPopupOffset = 22;

}  // namespace model
