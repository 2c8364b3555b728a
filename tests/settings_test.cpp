// Settings, sound and language; the cross-promotion, rating and exit popups; the developers'
// panel and the easter egg.
#include <gtest/gtest.h>

#include "game_fixture.h"
#include "model/preference_keys.h"
#include "platform/store/preference_store.h"

namespace {

using popups::PopupType;
using testing_game::Game;

// The policy key is put in before the game is made, so no test here meets the first-session policy
// popup. A second call on the same store stands for a restart. In "g = started(store)" the new
// game is built before the old one is destroyed, so both hold the store for a moment; the store
// must outlive them both.
std::unique_ptr<Game> started(platform::MemoryStore& store, std::optional<std::string> lang = "en") {
    store.set("Policy", 1);
    auto g = std::make_unique<Game>(store, lang);
    g->run(0.5);
    return g;
}

// The reference belongs to the game passed in and dangles once that game is replaced, so the tests
// ask for it again after each restart. It dereferences the audio without a test, so the object
// must carry one.
platform::AudioSource& music(Game& g) { return *g.find("Music").audio; }

// The choice is stored by its negative: the key is there with 1 while the music is off and absent
// while it is on. A store with nothing in it therefore means music on, and Music() flips between
// the two states.
TEST(Settings, MusicOffSurvivesARestartAndOnDeletesTheKey) {
    platform::MemoryStore store;
    auto g = started(store);
    EXPECT_TRUE(music(*g).playing) << "the music plays from the start";
    g->popups().Music();
    EXPECT_FALSE(music(*g).playing);
    EXPECT_EQ(store.get("NoMusic"), 1);
    EXPECT_FALSE(g->find("Popups/Settings/Music On").active_self());
    EXPECT_TRUE(g->find("Popups/Settings/Music Off").active_self());

    // The half second run in started() would let a game that ignored the key begin its music, so a
    // silent source here shows that the key was read while loading.
    g = started(store);
    EXPECT_FALSE(g->popups().music);
    EXPECT_FALSE(music(*g).playing) << "stopped at load, before anything starts it";
    EXPECT_TRUE(g->find("Popups/Settings/Music Off").active_self());
    g->popups().Music();
    EXPECT_TRUE(music(*g).playing);
    EXPECT_FALSE(store.has("NoMusic"));
}

// Sound is switched off through the popup in the running game, not through the store, so this
// covers the effect of the switch without a restart. The right answer is the one clicked, taken
// from the level itself because its position is not known beforehand.
TEST(Settings, SoundOffSilencesTheEffects) {
    platform::MemoryStore store;
    store.set("HintClick", 1);
    auto g = started(store);
    g->popups().Sound();
    EXPECT_EQ(store.get("NoSound"), 1);
    g->play_to_level(1, 1);
    g->gameplay().ClickOnAnswer(g->gameplay().level().numberOfTrue);
    // No frame runs between the click and this look at the queue, so a sound queued by the answer
    // would still be waiting there.
    EXPECT_TRUE(g->find("Gameplay/Sounds/Answers").audio->pending_one_shots.empty());
}

// Begins from a stored "off", so it covers reading the key as well as removing it. Were the key
// set to 0 instead of deleted, the has() expectation would fail even if the value read back as
// "on".
TEST(Settings, SoundOnAgainDeletesTheKeySoARestartKeepsTheEffects) {
    platform::MemoryStore store;
    store.set("NoSound", 1);
    auto g = started(store);
    EXPECT_FALSE(g->popups().sound);
    g->popups().Sound();
    EXPECT_TRUE(g->popups().sound);
    EXPECT_FALSE(store.has("NoSound"));
    EXPECT_TRUE(g->find("Popups/Settings/Sound On").active_self());
    EXPECT_FALSE(g->find("Popups/Settings/Sound Off").active_self());
    g = started(store);
    EXPECT_TRUE(g->popups().sound) << "still on after a restart";
}

// The start button is pressed while the game is in English, which fills the parts list with
// English titles. The language then changes behind it: the settings and the title follow at once,
// the parts list does not.
TEST(Settings, ChoosingALanguageRefillsTheSettingsAndTheTitleButLeavesTheRestUntilRefilled) {
    platform::MemoryStore store;
    auto g = started(store);
    g->decor().ClickOnStartButton();
    g->run(1);
    g->popups().ShowSettings();
    g->run(0.5);
    g->popups().PortugeseLanguageChose();
    EXPECT_EQ(store.get("Language"), 3);
    EXPECT_EQ(g->find("Popups/Settings/Title Text").label->text, "Configurações");
    EXPECT_EQ(g->find("Down Panel/Start Button/Text").label->text, "Jogar");
    EXPECT_EQ(g->find("Parts List/Content/Part 1/Title Text").label->text, "Around the World")
        << "the parts list keeps its texts until the start button fills it again";
    // The stroke marks the chosen language by taking over the local position of its entry, so both
    // must keep the same parent for the two positions to mean the same place.
    EXPECT_EQ(g->find("Popups/Settings/Languages/Stroke").local_position(), g->find("Popups/Settings/Languages/Portuguese").local_position());
}

// Each row gives the choices made beforehand and the whole store expected afterwards. In the first
// row the store holds Policy, Stars, PartOpen3, a Complete key, NoMusic and Language before the
// game is made, and just Language 3 and NoMusic 1 may remain.
TEST(Settings, TheResetKeepsOnlyTheSoundChoicesAndTheLanguage) {
    struct Case {
        bool music_off, sound_off;
        std::optional<int> language;
        std::map<std::string, std::int32_t> after;
    } cases[] = {
        {true, false, 3, {{"Language", 3}, {"NoMusic", 1}}},
        {false, true, std::nullopt, {{"NoSound", 1}}},
        {false, false, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        platform::MemoryStore store;
        store.set("Stars", 40);
        store.set("PartOpen3", 1);
        // Part and level are passed as 0 and 4; model::level_key builds the stored name, so the
        // test does not depend on how it is spelled.
        store.set(model::level_key("Complete", 0, 4), 1);
        if (c.music_off) store.set("NoMusic", 1);
        if (c.sound_off) store.set("NoSound", 1);
        if (c.language) store.set("Language", *c.language);
        auto g = started(store);
        g->popups().ShowSettings();
        g->run(0.5);
        g->popups().Progress();
        g->run(0.5);
        // An empty optional compares unequal to 3, so the rows without a language expect the
        // English title, which is what started() asks for by default.
        EXPECT_EQ(g->find("Popups/Progress/Text Title").label->text, c.language == 3 ? "Apagar o progresso?" : "Reset progress?");
        g->popups().OkProgress();
        // Comparing the complete map also catches a key that the reset itself would leave behind,
        // the accepted policy included. After the reset the game asks to quit, so no later play in
        // this session is looked at.
        EXPECT_EQ(store.all(), c.after);
        EXPECT_TRUE(g->device().quit_requested());
    }
}

// The version is joined to the text at compile time, which works just as long as GEOQUIZ_VERSION
// is defined as a string literal.
TEST(Settings, InformationShowsTheVersionAndThePolicyButtonTheLink) {
    platform::MemoryStore store;
    auto g = started(store);
    g->popups().ShowSettings();
    g->run(0.5);
    g->popups().Info();
    g->run(0.5);
    const std::string& text = g->find("Popups/Info/Scroll View/Viewport/Content/Text").label->text;
    EXPECT_NE(text.find("Version " GEOQUIZ_VERSION), std::string::npos) << text;
    EXPECT_NE(text.find("Natural Earth"), std::string::npos);
    // The information lies over the settings as a nested popup. Closing it leaves the settings
    // open, and the policy button tapped below is in their panel.
    g->popups().ClosePopupinPopup();
    g->run(0.5);
    // The fixture's device starts offline, so the connection is turned on before a link is
    // expected to open.
    g->device().set_online(true);
    g->tap("Popups/Settings/Panel/Button Policy");
    EXPECT_EQ(g->device().opened_urls(), (std::vector<std::string>{"https://geoquiz.test/privacy"}));
}

// Opening adds 22 to the back button's index and closing takes it off again: screen 2 becomes 24
// and returns to 2. The index thus says both that the popup is open and which screen lies under
// it.
TEST(Promotion, ClosingTheCrossPromotionMapsTheCode) {
    struct Case {
        int screen, after;
    } cases[] = {{0, 0}, {2, 2}, {3, 3}};
    for (const Case& c : cases) {
        platform::MemoryStore store;
        auto g = started(store);
        g->decor().indexOfBackButton.reset(c.screen);
        g->popups().AD_Emblemry();
        EXPECT_EQ(int(g->decor().indexOfBackButton), c.screen + 22);
        EXPECT_EQ(g->find("Popups/AD/Panel/Download/Text").label->text, "Download");
        g->run(0.5);
        g->popups().Close_AD();
        g->run(0.5);
        EXPECT_EQ(int(g->decor().indexOfBackButton), c.after);
    }
    platform::MemoryStore store;
    auto g = started(store);
    // 1002 stands for a transition in progress. The opening has to be refused before the offset is
    // added; otherwise the index would read 1024 and no longer name that transition.
    g->decor().indexOfBackButton.reset(1002);
    g->popups().AD_Emblemry();
    EXPECT_EQ(int(g->decor().indexOfBackButton), 1002) << "refused during a transition, so the offset always pairs";
}

// One promotion popup serves both halves. The offline attempt puts a notice over it and records
// nothing, so after the notice is closed the same button can be used again with a connection.
TEST(Promotion, DownloadOpensTheSiblingStoreOnlineAndIsRemembered) {
    platform::MemoryStore store;
    auto g = started(store);
    g->popups().AD_Emblemry();
    g->run(0.5);
    g->decor().Download();
    g->run(0.5);
    EXPECT_TRUE(g->device().opened_urls().empty());
    ASSERT_NE(g->popups().activePopupinPopup, nullptr);
    EXPECT_EQ(g->popups().activePopupinPopup->name(), "Internet Nested");
    EXPECT_FALSE(store.has("clickDownload")) << "offline: only the nested notice";
    g->popups().ClosePopupinPopup();
    g->run(0.5);
    g->device().set_online(true);
    g->decor().Download();
    g->run(0.5);
    EXPECT_EQ(g->device().opened_urls(), (std::vector<std::string>{"https://sibling.test/store"}));
    EXPECT_EQ(g->popups().activePopup, nullptr) << "the promotion closes";
    EXPECT_TRUE(g->gameplay().clickDownload);
    EXPECT_EQ(store.get("clickDownload"), 1);
    g = started(store);
    EXPECT_TRUE(g->gameplay().clickDownload) << "remembered after a restart";
}

// The first half calls the method directly with the flag down and the popup stays. The second goes
// through a tap on the dimmed area with the flag up, which closes the popup and also lowers the
// flag.
TEST(Promotion, CloseMyADActsOnlyWhileItsFlagIsSet) {
    platform::MemoryStore store;
    auto g = started(store);
    g->popups().AD_Emblemry();
    g->run(0.5);
    g->decor().MyADinGameplay = false;
    g->popups().CloseMyAD();
    g->run(0.5);
    EXPECT_EQ(g->popups().active_kind(), int(PopupType::AD));
    g->decor().MyADinGameplay = true;
    g->tap_at({60, 1860});  // the dimmed screen beside the popup
    g->run(0.5);
    EXPECT_EQ(g->popups().activePopup, nullptr);
    EXPECT_FALSE(g->decor().MyADinGameplay);
}

// The key is removed between the two openings, so its return proves that the second opening writes
// it too. The link opens although the device is offline, unlike the promotion's download.
TEST(Promotion, RatingIsWrittenAtEveryOpeningAndRateClosesAtOnce) {
    platform::MemoryStore store;
    auto g = started(store);
    g->decor().indexOfBackButton.reset(3);
    g->popups().RateUS();
    EXPECT_EQ(store.get("Rate"), 1);
    g->run(0.5);
    store.remove("Rate");
    // No frame is run before the expectations that follow, so the popup, its dimming and the index
    // must be settled inside the call. With the index at 3, the opening's offset has to be gone
    // again by then.
    g->popups().Rate();
    EXPECT_EQ(g->popups().activePopup, nullptr) << "closed in the same frame";
    EXPECT_FALSE(g->find("Popups/Black Out 3").active_self());
    EXPECT_EQ(int(g->decor().indexOfBackButton), 3);
    EXPECT_EQ(g->device().opened_urls(), (std::vector<std::string>{"https://geoquiz.test/rate"}));
    g->popups().RateUS();
    EXPECT_EQ(store.get("Rate"), 1) << "written again";
}

// With 15 levels counted, the right answer at level 16 finishes the part. Both runs play the same
// way and differ in whether the policy was accepted before or during this session. The game is
// made directly because started() would store the policy key in both.
TEST(Promotion, TheRatingIsOfferedOnceAfterAPartOutsideTheFirstSession) {
    for (bool first_session : {true, false}) {
        platform::MemoryStore store;
        if (!first_session) store.set("Policy", 1);
        store.set("HintClick", 1);
        store.set("CompleteCount0", 15);
        Game g(store);
        if (first_session) g.accept_policy();
        g.play_to_level(1, 16);
        g.gameplay().ClickOnAnswer(g.gameplay().level().numberOfTrue);
        g.run(1.5);
        EXPECT_EQ(g.popups().active_kind() == int(PopupType::RateUS), !first_session) << first_session;
        EXPECT_EQ(store.has("Rate"), !first_session);
    }
}

// The index alone decides the refusal: 22 is what the promotion gives over screen 0, and 1002 is a
// transition. The labels are filled before the refusal, so a filled label does not mean that the
// popup opened.
TEST(ExitConfirmation, RefusedOverAPopupOrATransition) {
    for (int code : {22, 1002}) {
        platform::MemoryStore store;
        auto g = started(store);
        g->decor().indexOfBackButton.reset(code);
        g->popups().ExitPopup();
        EXPECT_EQ(g->popups().activePopup, nullptr) << code;
        EXPECT_EQ(g->find("Popups/Exit/Text").label->text, "Do you really want to quit the game?") << "the labels are filled all the same";
    }
}

// The loop goes past ten to show that later taps neither hide the egg nor stop the count: hidden
// at tap 9, shown at 10, still shown at 12.
TEST(Cheats, TheEggShowsOnExactlyTheTenthTap) {
    platform::MemoryStore store;
    auto g = started(store);
    for (int i = 1; i <= 12; ++i) {
        g->tap("Title/GEO1");
        EXPECT_EQ(g->find("Title/Egg").active_self(), i >= 10) << i;
    }
    EXPECT_EQ(g->decor().egg_taps(), 12);
}

TEST(Cheats, TwoStagesOpenThePanelAndItsButtonsWork) {
    platform::MemoryStore store;
    auto g = started(store);
    auto& decor = g->decor();
    // Called directly because the tap target is brought up by the first stage. If these calls were
    // counted, the second stage would open the panel early.
    for (int i = 0; i < 30; ++i) decor.CheatSecurity();
    EXPECT_FALSE(decor.cheatsactive) << "second-stage taps before the first stage are not counted";
    for (int i = 0; i < menu::Decor_Controller::kFirstStageTaps; ++i) g->tap("Title/Name");
    EXPECT_TRUE(decor.cheatone);
    g->run(1);
    EXPECT_TRUE(g->find("Title/Cheat Target").active_self());
    for (int i = 0; i < menu::Decor_Controller::kSecondStageTaps; ++i) g->tap("Title/Cheat Target");
    EXPECT_TRUE(decor.cheatsactive);
    g->run(1);
    EXPECT_FLOAT_EQ(g->find("Cheats").rect.anchored_position.y, -81.2f);
    g->tap("Cheats/Plus Hearts");
    // A new game has five hearts, so the button adds 200.
    EXPECT_EQ(g->gameplay().healthPoint, 205);
    g->tap("Cheats/Reset Hearts");
    EXPECT_EQ(store.get("Health"), 0);
    EXPECT_EQ(g->find("Header/Health/Count").label->text, "0");
    g->tap("Cheats/All Levels");
    EXPECT_EQ(g->gameplay().starPoint, 999);
    for (int p = 1; p < 9; ++p) EXPECT_TRUE(g->parts()[p].unlockLevel) << p;
    g->tap("Cheats/Ads");
    EXPECT_TRUE(decor.ADcontrol);
    EXPECT_TRUE(g->find("Cheats/Primary Reward").active_self());
    g->run(0.1);
    EXPECT_EQ(g->find("Cheats/Primary Reward/Text").label->color, gameplay::kNotReadyColour) << "nothing loads on the null services";
    g->tap("Cheats/Close");
    EXPECT_FALSE(decor.cheatsactive);
    EXPECT_FALSE(g->find("Cheats/Primary Reward").active_self());
    // Closing the panel does not undo the first stage, so a second round of second-stage taps is
    // enough.
    for (int i = 0; i < menu::Decor_Controller::kSecondStageTaps; ++i) decor.CheatSecurity();
    EXPECT_TRUE(decor.cheatsactive) << "reopens without the first stage";
}

TEST(Dump, ShowsSoundsAndCheats) {
    platform::MemoryStore store;
    auto g = started(store);
    nlohmann::json game;
    // The components write into one shared object, so the expectations name keys without knowing
    // which component owns them.
    for (auto& c : g->engine().components()) c->dump(game);
    for (const char* key : {"music", "sound", "vibration"}) EXPECT_EQ(game[key], true) << key;
    for (const char* key : {"cheatsactive", "cheatone", "ADcontrol"}) EXPECT_EQ(game[key], false) << key;
    EXPECT_EQ(game["eggPoint"], 0);
    EXPECT_EQ(game["readiness"]["rewardk"], "unset");
}

}  // namespace
