// The scene hub: the one place through which the controllers reach each other.
#pragma once

#include "platform/engine/component.h"

namespace model {
class Level_Configuration;
}
namespace gameplay {
class Gameplay_Controller;
}
namespace menu {
class Decor_Controller;
}
namespace popups {
class Popups_Controller;
}
namespace learning {
class Learning_Controller;
}

namespace model {

class Bridge_Configuration final : public platform::Component {
public:
    static void operations(platform::OperationTable<Bridge_Configuration>&) {}
    void describe(platform::FieldBinder& b) override;

    Level_Configuration* LEVELS = nullptr;
    popups::Popups_Controller* POPUP = nullptr;
    menu::Decor_Controller* DECOR = nullptr;
    gameplay::Gameplay_Controller* GAMEPLAY = nullptr;
    // The learning screens beside the designed game.
    learning::Learning_Controller* LEARNING = nullptr;
};

}  // namespace model
