// Every text of every screen and popup, in every language, where the renderer sets it: inside its own
// box, and clear of every other text and control a player sees on top.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "game_fixture.h"
#include "learning_screens.h"
#include "model/preference_keys.h"
#include "platform/engine/backend.h"
#include "platform/store/preference_store.h"

namespace {

using platform::Box;
using platform::SceneObject;
using testing_game::Game;

// Boxes that share less than this (canvas units, either way) only touch.
constexpr float kTouch = 0.5f;

// Both directions must exceed the tolerance: boxes sharing a strip 40 wide and 0.3 high only
// touch, while 40 by 2 overlaps.
bool overlap(const Box& a, const Box& b) {
    Box i = a.intersect(b);
    return i.w > kTouch && i.h > kTouch;
}

// Each edge may stick out by kTouch, so ink reaching 0.4 past its box passes and 0.6 does not.
bool inside(const Box& inner, const Box& outer) {
    return inner.x >= outer.x - kTouch && inner.y >= outer.y - kTouch && inner.x + inner.w <= outer.x + outer.w + kTouch &&
           inner.y + inner.h <= outer.y + outer.h + kTouch;
}

// Starts at the parent, so an object is not its own ancestor; callers that mean the object itself
// too must compare it separately.
bool is_ancestor(const SceneObject& a, const SceneObject& of) {
    for (const SceneObject* p = of.parent(); p; p = p->parent())
        if (p == &a) return true;
    return false;
}

std::string describe(const Box& b) {
    std::ostringstream s;
    s << "[" << b.x << ", " << b.y << ", " << b.w << " x " << b.h << "]";
    return s.str();
}

// What a player sees on top: everything drawn after the last shown layer that covers the whole
// canvas (a dimming layer, an advert), or the whole scene when none does.
std::vector<const SceneObject*> on_top(const SceneObject& root) {
    std::vector<const SceneObject*> shown;
    std::size_t first = 0;
    // Visits a parent before its children and siblings in order, so the position in shown stands
    // for the drawing order.
    auto walk = [&](auto& self, const SceneObject& o) -> void {
        if (!o.active_self()) return;
        shown.push_back(&o);
        const Box& b = o.canvas_box;
        // A cover needs an image with some opacity, so a half-transparent dimming layer counts and
        // an invisible one does not. Each later cover overwrites first. The layer itself is
        // already in shown, so if it is the 8th object, first becomes 8 and the result starts with
        // what follows it, its own children included.
        if (&o != &root && o.image && o.image->color.a > 0 && o.canvas_scale > 0 && b.x <= 0 && b.y <= 0 &&
            b.x + b.w >= platform::kCanvasWidth && b.y + b.h >= platform::kCanvasHeight)
            first = shown.size();
        for (auto& c : o.children()) self(self, *c);
    };
    walk(walk, root);
    return {shown.begin() + std::ptrdiff_t(first), shown.end()};
}

// The faults of the screen as it is laid out now, one line each.
std::vector<std::string> text_faults(Game& g) {
    SceneObject& root = g.engine().root();
    // Boxes and clips are recomputed here, so a caller may move a rect or change a text and check
    // at once, without running the game.
    platform::compute_layout(root);
    std::vector<platform::TextExtent> texts;
    std::string error;
    // A failed measurement comes back as a fault of its own, so the test fails instead of passing
    // with nothing measured.
    if (!platform::measure_texts(root, g.assets(), texts, error)) return {"cannot measure: " + error};
    const auto top = on_top(root);
    auto seen = [&](const SceneObject* o) { return std::find(top.begin(), top.end(), o) != top.end(); };
    struct Seen {
        const SceneObject* o;
        Box box;  // as far as its clip shows it
    };
    std::vector<Seen> labels, controls;
    std::vector<std::string> faults;
    for (const auto& t : texts) {
        if (!seen(t.label)) continue;
        // Compares the whole ink with the whole box, before clipping, so a text half scrolled out
        // of view is still held to its own box.
        if (!inside(t.ink, t.label->canvas_box))
            faults.push_back(t.label->path() + ": its text " + describe(t.ink) + " leaves its box " + describe(t.label->canvas_box));
        // Only the part its clip lets through can collide; text scrolled out of a list is dropped
        // here, so it does not clash with what stands at that place.
        Box visible = t.ink.intersect(t.label->canvas_clip);
        if (visible.w > kTouch && visible.h > kTouch) labels.push_back({t.label, visible});
    }
    for (const SceneObject* o : top) {
        if (!o->button || !(o->canvas_scale > 0)) continue;
        Box visible = o->canvas_box.intersect(o->canvas_clip);
        if (visible.w > kTouch && visible.h > kTouch) controls.push_back({o, visible});
    }
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // Starting after i names each pair once, with the earlier label first; a test that looks
        // for a pair must accept either order.
        for (std::size_t j = i + 1; j < labels.size(); ++j)
            if (overlap(labels[i].box, labels[j].box))
                faults.push_back(labels[i].o->path() + ": its text " + describe(labels[i].box) + " runs into the text of " +
                                 labels[j].o->path() + " " + describe(labels[j].box));
        // A button's own text lies on the button by design, whether the label is on the same
        // object or below it, so both cases are exempt.
        for (const Seen& c : controls)
            if (c.o != labels[i].o && !is_ancestor(*c.o, *labels[i].o) && overlap(labels[i].box, c.box))
                faults.push_back(labels[i].o->path() + ": its text " + describe(labels[i].box) + " runs under the control " +
                                 c.o->path() + " " + describe(c.box));
    }
    return faults;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += "\n  " + l;
    return s;
}

// The game at one screen or popup; every step runs the game on until it has settled.
struct Screen {
    const char* name;
    // May be empty, which starts the game on an untouched store.
    std::function<void(platform::PreferenceStore&)> prepare;  // the store before the game starts
    // Called after half a second of play and followed by one more second, so a step need only wait
    // between its own actions.
    std::function<void(Game&)> reach;
};

// A store some way into the game: keys count parts and levels from 0, so CompleteCount1 and the
// Star keys with 1 belong to the second part.
void progress(platform::PreferenceStore& s) {
    s.set("Policy", 1);
    s.set("HintClick", 1);
    s.set("Stars", 30);
    s.set("CompleteCount0", 16);
    s.set("CompleteCount1", 9);
    s.set("PartOpen1", 1);
    s.set("ClickOnADSfromParts4", 1);
    for (int l : {0, 1, 2, 4, 5}) s.set(model::level_key("Star", 1, l), 1);
}
void accepted(platform::PreferenceStore& s) {
    s.set("Policy", 1);
    s.set("HintClick", 1);
}
// Answers are numbered 1 to 4; this takes the next one round, 1 to 2 and 4 to 1, so it never
// equals the right answer.
int wrong_of(Game& g) { return g.gameplay().level().numberOfTrue % 4 + 1; }

// Parts in play_to_level count from 1 while the preference keys count from 0: play_to_level(9, 9)
// goes with PartOpen8. A key that a step relies on must be set in prepare, before the game is
// built.
const Screen kScreens[] = {
    {"title with the privacy policy", {}, [](Game& g) { g.run(1); }},
    {"title", accepted, [](Game& g) { g.run(1); }},
    {"title, settings", accepted, [](Game& g) { g.popups().ShowSettings(); }},
    {"title, settings, about", accepted, [](Game& g) { g.popups().ShowSettings(); g.run(0.5); g.popups().Info(); }},
    {"title, settings, reset", accepted, [](Game& g) { g.popups().ShowSettings(); g.run(0.5); g.popups().Progress(); }},
    {"title, settings, no connection", accepted,
     [](Game& g) { g.popups().ShowSettings(); g.run(0.5); g.popups().InternetPopupInPopup(); }},
    {"title, exit", accepted, [](Game& g) { g.run(0.5); g.back(); }},
    {"title, no connection", accepted, [](Game& g) { g.popups().Internet(); }},
    {"title, promotion", accepted, [](Game& g) { g.popups().AD_Emblemry(); }},
    {"parts list, first start", accepted, [](Game& g) { g.decor().ClickOnStartButton(); }},
    {"parts list with progress", progress, [](Game& g) { g.decor().ClickOnStartButton(); }},
    {"parts list scrolled to the end", progress,
     [](Game& g) {
         g.decor().ClickOnStartButton();
         g.run(1);
         g.drag({540, 1500}, {540, 200}, 6);
         g.run(1);
         g.drag({540, 1500}, {540, 200}, 6);
     }},
    {"levels panel", progress, [](Game& g) { g.decor().ClickOnStartButton(); g.run(1); g.decor().ClickOnPart(2); }},
    {"level, first time", [](platform::PreferenceStore& s) { s.set("Policy", 1); }, [](Game& g) { g.play_to_level(1, 1); }},
    {"level, hints explained", [](platform::PreferenceStore& s) { s.set("Policy", 1); },
     [](Game& g) { g.play_to_level(1, 1); g.gameplay().HintClick(); }},
    {"level, delete-two hint explained", accepted, [](Game& g) { g.play_to_level(1, 2); g.gameplay().Hint1(); }},
    {"level, show-answer hint explained", accepted, [](Game& g) { g.play_to_level(1, 2); g.gameplay().Hint2(); }},
    {"level, a wrong answer", accepted, [](Game& g) { g.play_to_level(1, 3); g.gameplay().ClickOnAnswer(wrong_of(g)); }},
    {"level, solved", accepted,
     [](Game& g) { g.play_to_level(1, 3); g.gameplay().ClickOnAnswer(g.gameplay().level().numberOfTrue); g.run(0.5); }},
    {"level, a part opens", [](platform::PreferenceStore& s) { accepted(s); s.set("Stars", 11); },
     [](Game& g) { g.play_to_level(1, 4); g.gameplay().ClickOnAnswer(g.gameplay().level().numberOfTrue); g.run(0.4); }},
    {"level, the longest names", [](platform::PreferenceStore& s) { accepted(s); s.set("PartOpen8", 1); },
     [](Game& g) { g.play_to_level(9, 9); }},
    {"level, out of hints", [](platform::PreferenceStore& s) { accepted(s); s.set("hintDelete2AnswerCount", 0); },
     [](Game& g) { g.play_to_level(1, 5); g.gameplay().Hint1(); }},
    {"level, out of hints again", [](platform::PreferenceStore& s) {
         accepted(s);
         s.set("showAnswerCount", 0);
         s.set("clickNoHintCount", 2);
     },
     [](Game& g) { g.play_to_level(1, 5); g.gameplay().Hint2(); }},
    {"level, out of hearts", [](platform::PreferenceStore& s) { accepted(s); s.set("Health", 1); },
     [](Game& g) { g.play_to_level(1, 6); g.gameplay().ClickOnAnswer(wrong_of(g)); }},
    {"level, out of hearts again", [](platform::PreferenceStore& s) {
         accepted(s);
         s.set("Health", 1);
         s.set("NoHealthPopupCount", 1);
     },
     [](Game& g) { g.play_to_level(1, 6); g.gameplay().ClickOnAnswer(wrong_of(g)); }},
    {"level, rating", accepted, [](Game& g) { g.play_to_level(1, 7); g.popups().RateUS(); }},
    {"level, promotion", accepted, [](Game& g) { g.play_to_level(1, 7); g.popups().AD_Emblemry(); }},
    {"level, four-digit counts", [](platform::PreferenceStore& s) {
         accepted(s);
         s.set("Health", 1205);
         s.set("Stars", 1144);
     },
     [](Game& g) { g.play_to_level(1, 8); }},
};

TEST(TextFit, EveryTextOfEveryScreenAndPopupInEveryLanguage) {
    for (const char* lang : {"en", "ru", "pt"}) {
        for (const Screen& s : kScreens) {
            SCOPED_TRACE(std::string(lang) + ": " + s.name);
            // A new store and game for each screen and language, so no stars, hints or open popups
            // carry over. The store is declared first, so it outlives the game built on it.
            platform::MemoryStore store;
            if (s.prepare) s.prepare(store);
            Game g(store, lang);
            g.run(0.5);
            s.reach(g);
            g.run(1);
            auto faults = text_faults(g);
            EXPECT_TRUE(faults.empty()) << joined(faults);
        }
    }
}

TEST(TextFit, TheSimulatedAdvertInEveryLanguage) {
    for (const char* lang : {"en", "ru", "pt"}) {
        for (const char* kind : {"video", "interstitial"}) {
            SCOPED_TRACE(std::string(lang) + ": " + kind);
            platform::MemoryStore store;
            accepted(store);
            platform::ads::SimSettings quick;
            // Loading ends within the one-second run below, so the advert is ready when asked for.
            // Its 3 seconds leave room to check it at 0.5 seconds and, after 3 more, at its end.
            quick.load_seconds = 0.2;
            quick.advert_seconds = 3;
            Game g(store, quick, lang);
            g.device().set_online(true);
            g.run(1);
            if (std::string(kind) == "video") g.gameplay().PrimaryReward();
            else g.gameplay().PrimaryInterstitial();
            g.run(0.5);
            // Without this a missing advert would leave the screen beneath to be checked, and the
            // test could pass for the wrong reason.
            ASSERT_TRUE(g.sim_ads().showing());
            auto faults = text_faults(g);
            EXPECT_TRUE(faults.empty()) << joined(faults);
            g.run(3);
            faults = text_faults(g);
            EXPECT_TRUE(faults.empty()) << "at its end" << joined(faults);
        }
    }
}

TEST(TextFit, TheLearningScreensInEveryLanguage) {
    for (const char* lang : {"en", "ru", "pt"}) {
        for (const auto& step : learning_screens::steps()) {
            SCOPED_TRACE(std::string(lang) + ": " + step.name);
            platform::MemoryStore store;
            learning_screens::progress(store);
            auto g = learning_screens::game_on(store, lang);
            step.reach(*g);
            g->run(0.5);
            auto faults = text_faults(*g);
            EXPECT_TRUE(faults.empty()) << joined(faults);
        }
        // The last part, whose names are the longest, practised all wrong: every answer card and
        // a summary with more misses than rows.
        SCOPED_TRACE(std::string(lang) + ": the last part, every card wrong");
        platform::MemoryStore store;
        learning_screens::progress(store);
        for (int l = 0; l < model::kLevelCount; ++l) store.set(model::complete_key(8, l), 1);
        store.set(model::complete_count_key(8), 16);
        store.set(model::part_open_key(8), 1);
        auto g = learning_screens::game_on(store, lang, learning_screens::kDay + 2);
        learning_screens::levels_panel(*g);
        g->decor().indexOfBackButton.reset(model::kLevelsPanel);
        g->gameplay().partID = 8;
        g->learning().Practice();
        // The loop below dereferences the round, so a practice that did not start must stop the
        // test here.
        ASSERT_TRUE(g->learning().round());
        while (!g->learning().round()->finished()) {
            // The answer card is checked between Answer and Next, because Next leaves it; the
            // level in the message is read before Next too, and shown counting from 1.
            g->learning().Answer(learning_screens::wrong_position(*g));
            g->run(0.1);
            auto faults = text_faults(*g);
            EXPECT_TRUE(faults.empty()) << "level " << g->learning().round()->question().level + 1 << joined(faults);
            g->learning().Next();
        }
        g->run(0.2);
        // Shows that there are more misses than rows; otherwise the fullest summary would go
        // unchecked.
        ASSERT_TRUE(g->find("Learning/Round/Summary/More").active_self());
        auto faults = text_faults(*g);
        EXPECT_TRUE(faults.empty()) << "the summary" << joined(faults);
    }
}

// The check itself: a text moved under a control, onto another text, or too long for its box.
TEST(TextFit, FindsAPlantedOverlap) {
    platform::MemoryStore store;
    accepted(store);
    Game g(store, "en");
    g.run(0.5);
    g.popups().ShowSettings();
    g.run(1);
    // A clean start is needed: a fault already on this screen could be taken for a planted one.
    ASSERT_TRUE(text_faults(g).empty()) << joined(text_faults(g));
    // Using rfind at position 0 matches only a fault that begins with the path and its colon, so a
    // path mentioned second does not count. An empty b is found in each string, which leaves the
    // second name open.
    auto has = [](const std::vector<std::string>& faults, const std::string& a, const std::string& what, const std::string& b) {
        for (const auto& f : faults)
            if (f.rfind(a + ":", 0) == 0 && f.find(what) != std::string::npos && f.find(b) != std::string::npos) return true;
        return false;
    };
    SceneObject& title = g.find("Popups/Settings/Title Text");
    title.rect.anchored_position.x += 260;
    auto faults = text_faults(g);
    EXPECT_TRUE(has(faults, "Popups/Settings/Title Text", "runs under the control", "Popups/Settings/Close")) << joined(faults);
    // Undone before the next planting, so that each check has a single cause.
    title.rect.anchored_position.x -= 260;

    title.label->text = "A settings title long enough to need three lines in its box of one";
    title.label->wrap = true;
    faults = text_faults(g);
    EXPECT_TRUE(has(faults, "Popups/Settings/Title Text", "leaves its box", "")) << joined(faults);
    title.label->text = "Settings";
    title.label->wrap = false;
    SceneObject& music = g.find("Popups/Settings/Music Text");
    // Sets the music row 10 units from the sound row, close enough for their texts to cross.
    music.rect.anchored_position.y = g.find("Popups/Settings/Sound Text").rect.anchored_position.y + 10;
    faults = text_faults(g);
    EXPECT_TRUE(has(faults, "Popups/Settings/Music Text", "runs into the text of", "Popups/Settings/Sound Text") ||
                has(faults, "Popups/Settings/Sound Text", "runs into the text of", "Popups/Settings/Music Text"))
        << joined(faults);
}

}  // namespace
