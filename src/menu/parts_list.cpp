// The parts list: progress bars, colours, the enlarged video offers, and entering a part.
#include <string>
#include <utility>

#include "gameplay/gameplay_controller.h"
#include "menu/decor_controller.h"
#include "model/bridge_configuration.h"
#include "model/level_configuration.h"
#include "model/preference_keys.h"
#include "platform/device/device.h"
#include "platform/engine/assets.h"
#include "platform/store/preference_store.h"
#include "platform/engine/tweens.h"

namespace menu {

namespace {

// Dresses the part buttons from the progress held in bridge->LEVELS->parts and takes a press on a
// part through to the levels panel. Presses and adverts name a part counted from 1, while the
// arrays and the other helpers count from 0. ClickOnPart opens a part whose pictures are in;
// otherwise it leaves the number in waitingPart, and wait_for_pictures tries again until they are.
// ColoringParts and FatPartButtons both read unlockLevel, so that flag must be set before either
// runs.
constexpr platform::Vec2 kNormalButton{694.75f, 203.01f};
// Only the height differs from the normal size, by 84.39. FatPartButtons gives it to locked
// buttons and UnlockParts takes it back.
constexpr platform::Vec2 kEnlargedButton{694.75f, 287.4f};

struct PartColours {
    float button[3], bar[3], delimiter[3];
};
// By part index; part 0 keeps the look the scene gives it.
constexpr PartColours kColours[] = {
    {},
    {{200, 168, 230}, {177, 147, 205}, {181, 148, 211}},
    {{0, 205, 161}, {0, 182, 143}, {0, 190, 147}},
    {{255, 162, 83}, {234, 142, 72}, {234, 146, 80}},
    {{131, 147, 235}, {114, 129, 208}, {121, 135, 217}},
    {{255, 202, 79}, {223, 174, 62}, {237, 186, 71}},
    {{64, 166, 239}, {45, 142, 209}, {54, 152, 221}},
    {{200, 168, 230}, {177, 147, 205}, {181, 148, 211}},
    {{0, 205, 161}, {0, 182, 143}, {0, 190, 147}},
};

// Channels come in as 0 to 255 and leave as 0 to 1, with alpha fixed at 1: 200, 168, 230 becomes
// about 0.78, 0.66, 0.90.
platform::Color bytes(float r, float g, float b) { return {r / 255, g / 255, b / 255, 1}; }

// Each name must be a child the button really has, since the result of the lookup is used at once.
void show(SceneObject& button, std::initializer_list<const char*> children, bool shown) {
    for (const char* c : children) button.child(c)->set_active(shown);
}

// Part buttons sit on point anchors, so their size is their size delta.
void set_size(SceneObject& o, platform::Vec2 size) { o.rect.size_delta = size; }

}  // namespace

// A part with no completed level is skipped, so its bar keeps whatever state it had.
void Decor_Controller::ProgressBar() {
    const auto& parts = bridge->LEVELS->parts;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].completeCount < 1) continue;
        SceneObject& progress = *buttonsParts[i]->child("Progress");
        progress.set_active(true);
        // Each completed level adds 19.5 to the width: a count of 4 gives a bar 78 wide and 8
        // high.
        progress.rect.size_delta = {parts[i].completeCount * 19.5f, 8};
    }
}

// Writes fixed values only, so it can be run again after every unlock. Locked parts are left
// untouched.
void Decor_Controller::ColoringParts() {
    const auto& parts = bridge->LEVELS->parts;
    for (std::size_t i = 1; i < buttonsParts.size() && i < std::size(kColours); ++i) {
        if (!parts[i].unlockLevel) continue;
        const PartColours& c = kColours[i];
        UnlockParts(int(i), c.button[0], c.button[1], c.button[2]);
        Bar(int(i), c.bar[0], c.bar[1], c.bar[2]);
        Delimiter(int(i), c.delimiter[0], c.delimiter[1], c.delimiter[2]);
    }
}

// Also undoes FatPartButtons: the normal size returns and the advert row is hidden, whether or not
// the button was ever enlarged.
void Decor_Controller::UnlockParts(int index, float R, float G, float B) {
    SceneObject& b = *buttonsParts[index];
    show(b, {"Star", "Text", "LogoLock"}, false);
    b.child("Background Of Button")->image->color = bytes(R, G, B);
    set_size(b, kNormalButton);
    show(b, {"Substrate", "ADs Text", "ADs Button"}, false);
}

// Shows the children that take the place of those UnlockParts hides, so both must run for a button
// to look open.
void Decor_Controller::Bar(int index, float R, float G, float B) {
    SceneObject& b = *buttonsParts[index];
    show(b, {"LogoUnlock", "Arrow"}, true);
    b.child("Bar")->image->color = bytes(R, G, B);
}

void Decor_Controller::Delimiter(int index, float R, float G, float B) {
    buttonsParts[index]->child("Delimiter")->image->color = bytes(R, G, B);
}

// Must follow the reading of the saved unlocks, since it enlarges whatever is still locked at that
// moment.
void Decor_Controller::FatPartButtons() {
    const auto& parts = bridge->LEVELS->parts;
    // Part 1 opens with the first threshold and never carries the offer.
    for (std::size_t i = 2; i < buttonsParts.size(); ++i) {
        if (parts[i].unlockLevel) continue;
        set_size(*buttonsParts[i], kEnlargedButton);
        show(*buttonsParts[i], {"Substrate", "ADs Text", "ADs Button"}, true);
    }
    // Hidden and shown again, so the list lays its buttons out anew.
    scrollView->set_active(false);
    scrollView->set_active(true);
}

// Walks one part's offer through three calls: the first shows "x2", the second "x1", and the third
// opens the part. Each step is saved under its own key, from which ClickOnStartButton restores it.
// The index counts from 1, so 3 acts on parts[2].
void Decor_Controller::ClickOnPartADS(int index) {
    const int p = index - 1;
    auto& parts = bridge->LEVELS->parts;
    if (p < 0 || p >= int(parts.size())) return;  // tags come from scene data and rewards
    auto& store = services().store;
    auto& label = buttonsParts[p]->find("ADs Button/Text")->label->text;
    // A reference, so the new count stays in the part's record for the next call.
    auto& counter = parts[p].ClickOnADSfromParts;
    if (counter == 0) {
        label = "x2";
        counter = 1;
        store.set(model::first_part_advert_key(p), 1);
    } else if (counter == 1) {
        label = "x1";
        counter = 2;
        store.set(model::second_part_advert_key(p), 1);
    } else {
        // Has to come before ColoringParts, which passes over locked parts and would leave this
        // button enlarged with its offer showing.
        parts[p].unlockLevel = true;
        ColoringParts();
        scrollView->set_active(false);
        scrollView->set_active(true);
        store.set(model::part_open_key(p), 1);
    }
}

// Only turns stars on: a level without a saved key keeps the value it already has.
void Decor_Controller::Load() {
    auto& store = services().store;
    const int p = bridge->GAMEPLAY->partID;
    auto& levels = bridge->LEVELS->parts[p].levels;
    for (std::size_t l = 0; l < levels.size(); ++l)
        if (store.has(model::star_key(p, l))) levels[l].starValue = true;
}

// Stops at the shorter of cards and levels. It touches nothing but the sprites, so ahead_of_click
// can run it early and ShowLevelCards can repeat it.
void Decor_Controller::CardPictures(int p) {
    const auto& levels = bridge->LEVELS->parts[p].levels;
    const auto& cards = bridge->GAMEPLAY->prewieCards;
    for (std::size_t j = 0; j < cards.size() && j < levels.size(); ++j) cards[j]->child("Prewie")->image->sprite = levels[j].picture;
}

// Reads the part from partID, which must be set beforehand. Load comes first because the stars
// shown below depend on it.
void Decor_Controller::ShowLevelCards() {
    const int p = bridge->GAMEPLAY->partID;
    const auto& levels = bridge->LEVELS->parts[p].levels;
    Load();
    levelsPanel->set_active(true);
    const auto& cards = bridge->GAMEPLAY->prewieCards;
    // The same cards serve every part, so stars left by the previous one are cleared before this
    // part's are shown.
    for (SceneObject* card : cards) card->child("Star")->set_active(false);
    CardPictures(p);
    for (std::size_t j = 0; j < cards.size(); ++j)
        if (levels[j].starValue) cards[j]->child("Star")->set_active(true);
    // A player mostly goes on where they left off: the first level not solved yet opens next.
    auto& store = services().store;
    // Counts from the front and stops at the first gap: with levels 0, 1 and 2 saved as complete
    // and 3 not, next is 3, even if 4 is complete. With all complete it runs past the end, and
    // level 0 is prepared instead.
    int next = 0;
    while (next < int(levels.size()) && store.has(model::complete_key(p, next))) ++next;
    bridge->GAMEPLAY->PrepareAhead(next < int(levels.size()) ? next : 0);
}

// Takes a number counted from 1 and does nothing if the navigation code refuses, the number is out
// of range or the part is locked. It is entered a second time, from wait_for_pictures, for a part
// that had to wait.
void Decor_Controller::ClickOnPart(int part) {
    if (!indexOfBackButton.admits(model::NavOp::ClickOnPart)) return;
    const int p = part - 1;
    auto& parts = bridge->LEVELS->parts;
    if (p < 0 || p >= int(parts.size()) || !parts[p].unlockLevel) return;
    if (!part_pictures_ready(p)) {
        // The exchange stores the new part and returns the old one, so a pulse starts only if none
        // is running. If part 3 waits and part 5 is tapped with its pictures also missing, the
        // running pulse moves to button 5 when its cycle ends.
        if (std::exchange(waitingPart, part) == 0) pulse_waiting();
        return;
    }
    // The waiting part may be another than the one now opening, so the button is found through
    // waitingPart. Its scale is put back by hand because the killed pulse may have left it
    // anywhere down to 0.92.
    if (waitingPart != 0) {
        SceneObject& b = *buttonsParts[std::size_t(waitingPart - 1)];
        services().tweens.kill(b);
        b.scale = 1;
        waitingPart = 0;
    }
    auto* gameplay = bridge->GAMEPLAY;
    indexOfBackButton.transition_started();
    // Set before ShowLevelCards, which, like Load, takes the part from here.
    gameplay->partID = p;
    ShowLevelCards();
    auto& tweens = services().tweens;
    tweens.on(*levelsPanel).move_x(0, speed).snapped();
    // The list is hidden and the levels panel reported as reached only when the slide has ended.
    // The callback runs after this method has returned, hence p is captured by value.
    tweens.on(*scrollView).move_x(-scrollView->rect_size().x, speed).snapped().call([this, p] {
        scrollView->set_active(false);
        indexOfBackButton.screen_reached(model::kLevelsPanel);
        auto* gameplay = bridge->GAMEPLAY;
        // The test on p leaves the first part out, whatever its firstExit says.
        if (services().device.internet_reachable() && bridge->LEVELS->parts[p].firstExit && p >= 1) {
            gameplay->reward = "AD";
            gameplay->ShowAD();
        }
    });
}

// Takes an index counted from 0 that the caller has already checked. One missing file in one level
// is enough for false.
bool Decor_Controller::part_pictures_ready(int p) const {
    const auto& assets = services().assets;
    for (const auto& lv : bridge->LEVELS->parts[std::size_t(p)].levels)
        if (!model::level_files_ready(assets, lv)) return false;
    return true;
}

// Each frame while a part waits: it opens the moment its pictures are in, and the wait ends
// without opening once the player has left the list (back, a popup).
void Decor_Controller::wait_for_pictures() {
    if (waitingPart == 0) return;
    if (indexOfBackButton != model::kPartsList) {
        SceneObject& b = *buttonsParts[std::size_t(waitingPart - 1)];
        services().tweens.kill(b);
        b.scale = 1;
        waitingPart = 0;
    } else if (part_pictures_ready(waitingPart - 1)) {
        // Going back through ClickOnPart repeats its checks and uses its clean-up, which ends the
        // pulse and clears waitingPart so that this does not fire again on the next frame.
        ClickOnPart(waitingPart);
    }
}

// One cycle shrinks the button to 0.92 and back in 0.7 s, then calls this again. waitingPart is
// read afresh each time, so the pulse stops once it is 0.
void Decor_Controller::pulse_waiting() {
    if (waitingPart == 0) return;
    services().tweens.on(*buttonsParts[std::size_t(waitingPart - 1)]).scale(0.92f, 0.35f).scale(1, 0.35f).call([this] {
        pulse_waiting();
    });
}

// Does part of a press's work early, under the same conditions as the press itself. Nothing
// depends on it having run: ClickOnStartButton writes the texts again and ShowLevelCards the
// pictures.
void Decor_Controller::ahead_of_click(const platform::Binding& click) {
    // Only onto what is hidden, and only for a click that would be taken now: the list is hidden
    // on the title, the levels panel on the parts list (and while either slides away it is not).
    if (click.operation == "ClickOnStartButton") {
        if (indexOfBackButton.admits(model::NavOp::StartButton) && !scrollView->active_in_hierarchy()) PartsListTexts(true);
    } else if (click.operation == "ClickOnPart" && click.arg_kind == platform::Binding::Arg::Int) {
        const int p = click.int_arg - 1;
        const auto& parts = bridge->LEVELS->parts;
        if (indexOfBackButton.admits(model::NavOp::ClickOnPart) && p >= 0 && p < int(parts.size()) && parts[p].unlockLevel &&
            !levelsPanel->active_in_hierarchy())
            CardPictures(p);
    }
}

}  // namespace menu
