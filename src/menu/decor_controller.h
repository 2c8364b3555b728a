// The menu component: the screen flow between title, parts list, levels panel and level play,
// and the navigation code that every press handler consults. Its operations are split over
// source files by concern: fields and registration here, screen transitions in
// screen_transitions.cpp.
#pragma once

#include <vector>

#include "model/navigation.h"
#include "platform/component.h"

namespace model {
class Bridge_Configuration;
}

namespace menu {

using platform::SceneObject;

class Decor_Controller final : public platform::Component {
public:
    static void operations(platform::OperationTable<Decor_Controller>& t);
    void describe(platform::FieldBinder& b) override;
    void dump(nlohmann::json& game) const override;

    // Moves background, bottom panel and answer area for the parts list (1), title (2) or level play (3).
    void BackgroundTransform(int index);
    void Motion();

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
    int eggPoint = 0;
    int cheatPoint = 0;
    int cheatOnePoint = 0;
};

}  // namespace menu
