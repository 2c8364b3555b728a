// The labels each popup's opener fills, and the string each one shows: the check at load and
// the openers read the same table, so a path is written once.
#pragma once

#include <span>

#include "popups/popups_controller.h"

namespace popups {

struct PopupLabel {
    const char* path;
    const char* key;  // null: the opener picks the text itself
};

// Labels whose text the opener chooses as it opens (the hint explained, the version in the info).
inline constexpr const char* kHintInstructionText = "Text";
inline constexpr const char* kInfoBody = "Scroll View/Viewport/Content/Text";

inline constexpr PopupLabel kPolicyLabels[] = {
    {"Text Title", "policy title"}, {"Text", "policy text"}, {"Panel/OK Button/Text", "accept"},
    {"More/More Button/Text", "read policy"}};
inline constexpr PopupLabel kSettingsLabels[] = {
    {"Title Text", "settings title"},       {"Music Text", "music"},          {"Sound Text", "sound"},
    {"Language Text", "language"},          {"Panel/Button Progress/Text", "reset progress"},
    {"Panel/Button Info/Text", "info"},     {"Panel/Button Policy/Text", "policy title"}};
inline constexpr PopupLabel kInternetLabels[] = {{"Text Title", "no connection"}, {"Text", "no connection discription"}};
// Filled from the promotion's own strings, not the popups' ones.
inline constexpr PopupLabel kPromotionLabels[] = {
    {"Text Discription", "discription"}, {"Panel/Close/Text", "close"}, {"Panel/Download/Text", "download"},
    {"England", "england"},              {"Austria", "austria"},        {"France", "france"}};
inline constexpr PopupLabel kNoHintsLabels[] = {{"Text Title", "get hints"}};
inline constexpr PopupLabel kHintInfoLabels[] = {{"Text", "instruction"}, {"Text Title", "hints"}};
inline constexpr PopupLabel kHintInstructionLabels[] = {
    {"Panel/Hint1/Text", "use"}, {"Panel/Hint2/Text", "use"}, {"Text Title", "hints"}, {kHintInstructionText, nullptr}};
inline constexpr PopupLabel kRateLabels[] = {{"Text", "rate us"}, {"Panel/Rate/Text", "rate button"}};
inline constexpr PopupLabel kExitLabels[] = {
    {"Text Title", "exit"}, {"Text", "exit shure"}, {"Panel/OK Button/Text", "exit button"}, {"Panel/Cancel Button/Text", "cancel"}};
inline constexpr PopupLabel kNoHealthLabels[] = {{"Text Title", "no health"}};

inline constexpr PopupLabel kProgressLabels[] = {
    {"Text Title", "resert progress title"}, {"Text", "restart discription"}, {"Panel/Cancel Button/Text", "cancel"}};
inline constexpr PopupLabel kInfoLabels[] = {{"Text Title", "info title"}, {kInfoBody, nullptr}};

constexpr std::span<const PopupLabel> labels_of(PopupType kind) {
    switch (kind) {
        case PopupType::Policy: return kPolicyLabels;
        case PopupType::Settings: return kSettingsLabels;
        case PopupType::Internet: return kInternetLabels;
        case PopupType::AD: return kPromotionLabels;
        case PopupType::NoHints:
        case PopupType::NoHintsAgain: return kNoHintsLabels;
        case PopupType::HintInfo: return kHintInfoLabels;
        case PopupType::HintInstruction: return kHintInstructionLabels;
        case PopupType::RateUS: return kRateLabels;
        case PopupType::Exit: return kExitLabels;
        case PopupType::NoHealth:
        case PopupType::NoHealthAgain: return kNoHealthLabels;
    }
    return {};
}

constexpr std::span<const PopupLabel> labels_of(PopupinPopupType kind) {
    switch (kind) {
        case PopupinPopupType::Progress: return kProgressLabels;
        case PopupinPopupType::Info: return kInfoLabels;
        case PopupinPopupType::Internet: return kInternetLabels;
    }
    return {};
}

}  // namespace popups
