// The menu component: the screen flow between title, parts list, levels panel and level play,
// and the navigation code that every press handler consults. Its operations are split over
// source files by concern: fields and registration here, the title and the start button in
// title_screen.cpp, the parts list in parts_list.cpp, the back button and key in
// back_navigation.cpp, the slides other screens call in screen_transitions.cpp, the easter egg and
// the developers' panel in cheats.cpp.
#pragma once

#include <vector>

#include "model/navigation.h"
#include "platform/engine/component.h"

namespace model {
class Bridge_Configuration;
}

namespace menu {

using platform::SceneObject;

class Decor_Controller final : public platform::Component {
public:
    static void operations(platform::OperationTable<Decor_Controller>& t);
    void describe(platform::FieldBinder& b) override;
    void on_start() override;
    void on_update() override;
    // On the press of the start button, the parts list's texts; on a part's, its cards' pictures.
    void ahead_of_click(const platform::Binding& click) override;
    void dump(nlohmann::json& game) const override;

    // Title screen and start.
    void TitleUP1();
    void TitleUP2();
    void TitleUP3();
    void MoreGames();
    void Download();
    void ClickOnStartButton();
    // Moves background, bottom panel and answer area for the parts list (1), title (2) or level play (3).
    void BackgroundTransform(int index);
    void Motion();
    // Parts list.
    void ProgressBar();
    void ColoringParts();
    void UnlockParts(int index, float R, float G, float B);
    void Bar(int index, float R, float G, float B);
    void Delimiter(int index, float R, float G, float B);
    void FatPartButtons();
    void Load();
    void ClickOnPart(int part);
    // The part (1..9) whose button waits for its levels' pictures to arrive, or 0.
    int waiting_part() const { return waitingPart; }
    // Fills the level cards with the current part's pictures and stars, as entering the part does.
    void ShowLevelCards();
    // The texts of the parts list's buttons and cards, in the current language; `ahead`: made
    // while the list is still hidden.
    void PartsListTexts(bool ahead);
    // The pictures of part `p`'s levels on the levels panel's cards.
    void CardPictures(int p);
    void ClickOnPartADS(int index);
    // Back navigation.
    void ClickOnBackButton();
    void BackAction();
    // The easter egg and the developers' panel.
    void Egg();
    void Cheat();
    void CheatSecurity();
    void PlusHearts();
    void ResetHearts();
    void PlusStars();
    void ADcontrolButton();
    std::vector<SceneObject*> ad_test_buttons() const;
    int egg_taps() const { return eggPoint; }
    // The two stage tap counts, build settings.
    static constexpr int kFirstStageTaps = GEOQUIZ_CHEAT_FIRST_TAPS;
    static constexpr int kSecondStageTaps = GEOQUIZ_CHEAT_SECOND_TAPS;
    static constexpr bool kCheatsBuilt = GEOQUIZ_CHEATS;

    // Which screen the code stands for: "title", "parts", "levels", "level" or "transition".
    const char* screen_name() const;

    model::Bridge_Configuration* bridge = nullptr;
    SceneObject* title = nullptr;
    SceneObject* downPanel = nullptr;
    SceneObject* background = nullptr;
    std::vector<SceneObject*> buttonsParts;
    SceneObject* soon1 = nullptr;
    SceneObject* soon2 = nullptr;
    SceneObject* countryButton = nullptr;
    SceneObject* lumbrook = nullptr;
    SceneObject* buttonPanelofBack = nullptr;
    SceneObject* startButton = nullptr;
    SceneObject* buttonPanel = nullptr;
    SceneObject* scrollView = nullptr;
    float speed = 0;
    SceneObject* header = nullptr;
    SceneObject* levelsPanel = nullptr;
    SceneObject* gameplayPanel = nullptr;
    // The navigation code; changed only through its named steps.
    model::NavigationCode indexOfBackButton;
    SceneObject* hints = nullptr;
    bool backgroundUP = true;
    SceneObject* maskUP = nullptr;
    SceneObject* white = nullptr;
    SceneObject* egg = nullptr;
    SceneObject* GEO1 = nullptr;
    SceneObject* GEO2 = nullptr;
    SceneObject* GEO3 = nullptr;
    SceneObject* moreGames = nullptr;
    std::vector<SceneObject*> StarsOFLevel;
    bool MyADinGameplay = false;
    SceneObject* cheats = nullptr;
    bool cheatsactive = false;
    bool cheatone = false;
    bool ADcontrol = false;
    SceneObject* cheatsecurity = nullptr;
    SceneObject* ADcontrolButtonObject = nullptr;
    SceneObject* PrimaryInterstitialButton = nullptr;
    SceneObject* PrimaryRewardButton = nullptr;
    SceneObject* PrimaryBannerButton = nullptr;
    SceneObject* SecondaryInterstitialButton = nullptr;
    SceneObject* SecondaryRewardButton = nullptr;
    SceneObject* SecondaryBannerButton = nullptr;

private:
    // One pulse cycle of a title picture: `first` then `second` over 0.9 s each, then again.
    void pulse_cycle(SceneObject& picture, float first, float second, void (Decor_Controller::*again)());
    // Whether every picture and flag of the part's levels is here (the browser fetches them
    // behind the first screen); a tapped part waits on its pulsing button until they are.
    bool part_pictures_ready(int p) const;
    void wait_for_pictures();
    void pulse_waiting();

    int waitingPart = 0;

    int eggPoint = 0;
    int cheatPoint = 0;
    int cheatOnePoint = 0;
};

}  // namespace menu
