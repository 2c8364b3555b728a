// The automation mode: scripts against the real game binary and in process, the command line,
// and the small text helpers the device services rely on.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/automation.h"
#include "app/game_app.h"
#include "app/options.h"
#include "platform/engine/engine.h"
#include "support/demo_controller.h"
#include "support/run_binary.h"
#include "test_support.h"

// Checks automation at three levels. Some tests start the real game executable in a scratch folder
// and judge it by exit code, stderr text and the files it leaves: 0 for success, 1 for a failing
// script, 2 for unusable arguments or paths, 3 for broken asset data. Others drive a script runner
// inside the test process against a small demo scene, where a callback advances the engine and
// counts frames. The last group feeds tables of inputs to the word splitter, the option parser and
// the device text helpers. Binary tests share nothing, since each takes its own scratch folder.
extern char** environ;

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Reads the whole file in one go. A file that cannot be opened gives an empty string, not an
// error, so a missing dump surfaces at the caller as a JSON parse exception.
std::string read_text(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct TempDir : test_support::ScratchDir {
    TempDir() : ScratchDir("auto") {}
};

using test_support::RunResult;

// Runs the game binary with `args`, capturing its output in files of `dir`.
RunResult run_game_binary(const TempDir& dir, std::vector<std::string> args) { return test_support::run_binary(dir.path(), std::move(args)); }

// The game itself on a fresh progress folder of `dir`.
std::vector<std::string> headless(const TempDir& dir, const fs::path& script) {
    // The language is pinned to English because the tests compare literal English texts such as
    // "Play", which would otherwise depend on the machine's locale.
    return {"--headless", "--script", script.string(), "--data-dir", (dir / "data").string(), "--seed", "7", "--offline",
            "--lang", "en"};
}

// ---- The real binary and the real game ----

TEST(AutomationBinary, ScriptPlaysTheGameDumpsAndTakesAScreenshot) {
    TempDir dir;
    fs::path dump = dir / "dump.json", shot = dir / "shot.png";
    // Object paths with blanks are quoted because the splitter cuts words at blanks; without
    // quotes "Down Panel/Start Button/Text" Play would not divide into one path and one expected
    // text. The two output paths are quoted for the same reason.
    fs::path script = dir.write("good.txt",
                                "# the title screen of a fresh install, under the privacy policy\n"
                                "\n"
                                "expect-text \"Down Panel/Start Button/Text\" Play\n"
                                "expect-visible \"Title/Logo\"\n"
                                "wait 0.5\n"
                                "expect-visible \"Popups/Policy/Panel/OK Button\"\n"
                                "call Gameplay_Controller.ClickOnLevel 3\n"
                                "dump \"" + dump.string() + "\"\n"
                                "screenshot \"" + shot.string() + "\"\n");
    RunResult r = run_game_binary(dir, headless(dir, script));
    // Fatal on failure, because the checks below read the dump and the picture, which exist only
    // if the script ran to its end.
    ASSERT_EQ(r.rc, 0) << r.err;

    auto d = nlohmann::json::parse(read_text(dump));
    // Compares the whole store, so a single key written by showing the title or by the
    // ClickOnLevel call fails the test.
    EXPECT_EQ(d["store"], nlohmann::json::object()) << "looking at the title writes nothing";
    EXPECT_EQ(d["texts"]["Down Panel/Start Button/Text"], "Play");
    EXPECT_EQ(d["texts"]["Down Panel/More Games/Text"], "More games");
    EXPECT_EQ(d["game"]["indexOfBackButton"], 22) << "the privacy policy covers the title";
    EXPECT_EQ(d["game"]["popupKind"], "Policy");
    EXPECT_EQ(d["game"]["language"], 0);
    EXPECT_EQ(d["game"]["healthPoint"], 5);
    // The script passes 3 and the dump shows 2, so the level number in the call is one higher than
    // the stored lvlID.
    EXPECT_EQ(d["game"]["lvlID"], 2) << "the call reached the game";
    // The dump lists visible objects as an array; copying it to a set allows lookup by path
    // without depending on the order.
    std::set<std::string> visible(d["visible"].begin(), d["visible"].end());
    EXPECT_TRUE(visible.count("Title/Logo"));
    EXPECT_FALSE(visible.count("Levels Panel"));
    EXPECT_FALSE(visible.count("")) << "the root is not listed";

    // IMG_Init returns a bit mask of the formats that are ready, so the PNG bit is masked out
    // before comparing; other bits may be set as well.
    ASSERT_EQ(IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG, IMG_INIT_PNG);
    SDL_Surface* loaded = IMG_Load(shot.string().c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    // Conversion fixes the layout at four bytes per pixel whatever format the PNG decoded to. The
    // loop below needs this to read each pixel as one 32-bit value.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(rgba->w, 1080);
    EXPECT_EQ(rgba->h, 1920);
    std::set<std::uint32_t> colours;
    // Every fourth row and column is enough: 270 by 480 samples on the 1080 by 1920 picture.
    for (int y = 0; y < rgba->h; y += 4) {
        // The pitch counts bytes and may include padding, so the row address is computed on a byte
        // pointer and only then cast to 32-bit pixels.
        auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch);
        for (int x = 0; x < rgba->w; x += 4) colours.insert(row[x]);
    }
    SDL_FreeSurface(rgba);
    // Background, title pictures, buttons and anti-aliased text: far more than a blank frame.
    EXPECT_GE(colours.size(), 8u);
}

TEST(AutomationBinary, FailuresNameTheScriptLine) {
    struct Case {
        const char* script;
        const char* message;
    };
    // The comment on the second line of the first script still counts as a line, so the failing
    // command is reported at 3. The second script shows that an unknown command is found when its
    // line is reached.
    const Case cases[] = {
        {"wait 0.1\n# fine so far\nexpect-text \"Down Panel/Start Button/Text\" Start\n",
         ":3: Down Panel/Start Button/Text shows \"Play\", not \"Start\""},
        {"wait 0.1\njump \"Down Panel/Start Button\"\n", ":2: unknown command jump"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TempDir dir;
        fs::path script = dir.write("script.txt", c.script);
        RunResult r = run_game_binary(dir, headless(dir, script));
        EXPECT_EQ(r.rc, 1);
        // The message must start with the script's own path, directly followed by the line number,
        // as in "script.txt:2: unknown command jump".
        EXPECT_NE(r.err.find(script.string() + c.message), std::string::npos) << r.err;
    }
}

TEST(AutomationBinary, BadCommandLinesExitWith2) {
    TempDir dir;
    fs::path script = dir.write("ok.txt", "wait 0\n");
    // Covers faults found in the arguments alone, such as an unknown option or a seed that is no
    // number, and faults that need the disk, such as a script or assets folder that does not
    // exist. Both kinds end with the same exit code.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--headless", "--seed", "twelve", "--script", script.string()},
        {"--headless", "--online", "--offline", "--script", script.string()},
        {"--headless", "--script"},
        {"--headless", "--script", (dir / "missing.txt").string()},
        {"--headless", "--assets", (dir / "no-assets").string(), "--script", script.string()},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + args.back());
        RunResult r = run_game_binary(dir, args);
        EXPECT_EQ(r.rc, 2) << r.err;
        EXPECT_FALSE(r.err.empty());
    }
}

TEST(AutomationBinary, AssetsFoldersThatCannotBeReadExitWith2) {
    TempDir dir;
    fs::path script = dir.write("ok.txt", "wait 0\n");
    // The link's target is its own name, so resolving it never reaches a folder and the system
    // reports an error rather than "not found".
    fs::create_directory_symlink("loop", dir / "loop");
    struct Case {
        fs::path assets;
        std::string message;
    };
    // The long path is the scratch folder's path plus a separator and 5000 letters, so its exact
    // length varies with the machine. Only the leading "(5" of the reported length is matched. The
    // last case hands over an existing plain file, which needs a message of its own.
    const Case cases[] = {
        {dir / "loop", "cannot use the assets folder"},
        {dir / std::string(5000, 'a'), "(5"},  // cut in the message, with the full length
        {script, "is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        RunResult r = run_game_binary(dir, {"--headless", "--script", script.string(), "--data-dir",
                                            (dir / "data").string(), "--assets", c.assets.string()});
        EXPECT_EQ(r.rc, 2) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The path in the second case alone exceeds 5000 characters, so staying below 600 proves
        // that the message shortens it.
        EXPECT_LT(r.err.size(), 600u);
    }
}

TEST(AutomationBinary, HeadlessWithNothingToDoSaysWhatItNeeds) {
    TempDir dir;
    RunResult r = run_game_binary(dir, {"--headless", "--data-dir", (dir / "data").string()});
    EXPECT_EQ(r.rc, 2);
    EXPECT_NE(r.err.find("--headless needs --script or --screenshot"), std::string::npos) << r.err;
}

TEST(AutomationBinary, ScreenshotPathIsTakenAsItIs) {
    TempDir dir;
    // Had the path been pasted into a script line, the splitter would have removed its quotes and
    // cut it at its blanks. The file must therefore appear under exactly the name given on the
    // command line.
    for (std::string name : {"a\"b.png", "with space \\ and \"quotes\".png"}) {
        SCOPED_TRACE(name);
        fs::path shot = dir / name;
        RunResult r = run_game_binary(dir, {"--headless", "--screenshot", shot.string(), "--data-dir",
                                            (dir / "data").string()});
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_TRUE(fs::is_regular_file(shot));
    }
}

TEST(AutomationBinary, BrokenSceneDataExitsWith3) {
    TempDir dir;
    // The test damages a copy, leaving the source assets untouched for the other tests.
    fs::copy(GEOQUIZ_SOURCE_ASSETS, dir / "assets", fs::copy_options::recursive);
    fs::path scene = dir / "assets/scene/main.json";
    auto data = nlohmann::json::parse(read_text(scene));
    // A reference into the parsed document, so adding the key below changes the data that is
    // written back.
    nlohmann::json& first = data["root"]["children"][0];
    // The expected message quotes this object's name, so the test is meaningless without one.
    ASSERT_TRUE(first.contains("name"));
    first["colour"] = "red";
    // The temporary stream is closed at the end of the statement, which flushes the file before
    // the game is started on it.
    std::ofstream(scene) << data.dump(1);

    fs::path script = dir.write("ok.txt", "wait 0.1\n");
    RunResult r = run_game_binary(dir, {"--headless", "--script", script.string(), "--data-dir", (dir / "data").string(),
                                  "--assets", (dir / "assets").string()});
    EXPECT_EQ(r.rc, 3);
    std::string name = first["name"];
    EXPECT_NE(r.err.find("scene/main.json: " + name + ": unknown object key \"colour\""), std::string::npos) << r.err;
}

TEST(AutomationBinary, MissingOrBrokenStringTableExitsWith3NamingIt) {
    struct Case {
        const char* name;
        const char* text;  // null: the file is removed
        const char* fault;
    } cases[] = {
        {"missing", nullptr, "Localization/EN.json: the string table cannot be read"},
        {"cut short", "{\"popups\": {\"start\": \"Pl", "Localization/EN.json: the string table is not valid JSON"},
        {"not an object", "[1, 2]", "Localization/EN.json: the string table is not a JSON object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::copy(GEOQUIZ_SOURCE_ASSETS, dir / "assets", fs::copy_options::recursive);
        fs::path table = dir / "assets/Localization/EN.json";
        // Truncation replaces the copied table completely; leftovers of the old text after the
        // short one would change which fault is seen.
        if (c.text) std::ofstream(table, std::ios::trunc) << c.text;
        else fs::remove(table);
        fs::path script = dir.write("ok.txt", "wait 0.1\n");
        RunResult r = run_game_binary(dir, {"--headless", "--script", script.string(), "--data-dir", (dir / "data").string(),
                                            "--assets", (dir / "assets").string(), "--lang", "en"});
        EXPECT_EQ(r.rc, 3);
        EXPECT_NE(r.err.find(c.fault), std::string::npos) << r.err;
    }
}

TEST(AutomationBinary, InteractiveModeAnswersEachCommandBeforeReadingTheNext) {
    TempDir dir;
    // Index 0 of each pair is the reading end and index 1 the writing end. The game reads commands
    // from to_game and writes its answers to from_game.
    int to_game[2], from_game[2];
    ASSERT_EQ(pipe(to_game), 0);
    ASSERT_EQ(pipe(from_game), 0);
    std::vector<std::string> args = {GEOQUIZ_BINARY, "--headless", "--script", "-", "--data-dir", (dir / "data").string(),
                                     "--seed", "7", "--offline", "--lang", "en"};
    // The pointers refer to the strings in args, so args must stay alive and unchanged until the
    // process has been spawned. The closing null marks the end of the list.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string err = (dir / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_game[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_game[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added, so the originals are closed only after being
    // duplicated onto 0 and 1. If the game kept its copy of to_game[1], it would hold its own
    // input open and never see the end of it.
    for (int fd : {to_game[0], to_game[1], from_game[0], from_game[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up the ends that belong to the game. With from_game[1] still open here, the
    // last read would block forever instead of reporting the end of output.
    close(to_game[0]);
    close(from_game[1]);
    // The stream takes over the descriptor, so fclose(replies) closes it and a separate close must
    // not follow.
    FILE* replies = fdopen(from_game[0], "r");
    // One command at a time, as a driver that reacts to each answer sends them: the pipe stays open,
    // so a reply can only come from a runner that does not wait for the whole input.
    auto next_line = [&] {
        // One reply may hold up to 65535 characters including its newline. A longer dump would
        // come back in pieces and put the following answers out of step.
        static char buf[1 << 16];
        // If the game has ended, the caller gets a marker text that matches no expected answer, so
        // the comparison fails readably.
        if (!fgets(buf, sizeof buf, replies)) return std::string("(closed)");
        std::string reply(buf);
        if (!reply.empty() && reply.back() == '\n') reply.pop_back();
        return reply;
    };
    // Sends one command and returns only the first line of the answer. A command that prints more
    // leaves the rest in the pipe for next_line.
    auto say = [&](const std::string& command) {
        std::string line = command + "\n";
        EXPECT_EQ(write(to_game[1], line.data(), line.size()), ssize_t(line.size()));
        return next_line();
    };
    EXPECT_EQ(say("wait 0.5"), "ok");
    EXPECT_EQ(say("tap Nowhere"), "error: no object Nowhere") << "a failure is reported and the run goes on";
    EXPECT_EQ(say("jump"), "error: unknown command jump");
    EXPECT_EQ(say("tap \"Popups/Policy/Panel/OK Button\""), "ok");
    EXPECT_EQ(say("# a comment is answered too"), "ok");
    EXPECT_EQ(say("tap \"unclosed"), "error: unclosed quote");
    // This command answers with two lines. The JSON is returned here and the "ok" must be fetched
    // by next_line below, or every later reply would be compared with the wrong command.
    std::string dump = say("dump -");
    auto d = nlohmann::json::parse(dump);  // one line of JSON, then the command's own answer
    // The earlier tap on the policy's OK button is what put this key in the store, so the taps
    // really reached the game.
    EXPECT_EQ(d["store"]["Policy"], 1);
    EXPECT_EQ(next_line(), "ok") << "after the dump's line";
    EXPECT_EQ(say("wait 0.1"), "ok");
    close(to_game[1]);  // the end of input ends the run like quit
    char rest[256];
    // Must come after the input was closed: before that the game would still be waiting for a
    // command and this read would block.
    EXPECT_EQ(fgets(rest, sizeof rest, replies), nullptr) << "nothing else on standard output";
    fclose(replies);
    int status = 0;
    // Reaps the child and collects its status, after its output has been read to the end so that
    // it cannot be stuck on a full pipe.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    // The exit code is 0 although three commands failed above. Failures in this mode are only
    // reported, while a script file ends with code 1 at its first one.
    EXPECT_EQ(WEXITSTATUS(status), 0) << read_text(err);
}

// ---- Scripts in process, against the demo scene ----

class ScriptTest : public ::testing::Test {
protected:
    // The members below are complete before this body runs. Starting the engine directly bypasses
    // the runner's callback, so steps is still 0 and held still empty when a test begins.
    ScriptTest() {
        registry.add<testing_demo::Demo_Controller>("Demo_Controller");
        engine.load("scene/main.json");
        engine.start();
    }
    // Runs the text as a script named "t", the prefix seen in messages such as "t:2: no object
    // Nowhere". Line numbers begin again at 1 with each call, while the engine and its scene carry
    // over from one call to the next.
    int run(const std::string& text) {
        std::istringstream in(text);
        return runner.run(in, "t");
    }

    // Declaration order matters here. The engine is built from the four objects above it, and the
    // runner from the engine, the device and a callback that uses steps and held. Members are
    // constructed top down and destroyed bottom up, so moving one can leave a reference to
    // something not yet built.
    MemoryStore store;
    Assets assets{fs::path(GEOQUIZ_TEST_FIXTURES) / "demo"};
    DesktopDevice device{DeviceOptions{false, "en", 1, false}};
    ComponentRegistry registry;
    Engine engine{store, assets, device, registry};
    // Frames run through the runner's callback since the last reset; frames a test runs by calling
    // the engine directly are not counted.
    int steps = 0;
    std::vector<bool> held;  // the pointer state seen by each frame
    // The pointer state is recorded after the frame has run, so entry n of held tells what frame n
    // itself saw.
    app::ScriptRunner runner{engine, device, [this] {
                                 engine.frame();
                                 held.push_back(engine.input().pointer_held());
                                 ++steps;
                                 return true;
                             }};
};

TEST_F(ScriptTest, TapIsOneFrameDownThenOneFrameUp) {
    // The unquoted path has a blank, so it reaches the command as two words; tap joins them again.
    // The quoted form is used where more arguments follow.
    ASSERT_EQ(run("tap Pulse Button"), app::kExitOk) << runner.message();
    EXPECT_EQ(held, (std::vector<bool>{true, false}));
    EXPECT_EQ(engine.root().find("Counter")->label->text, "Pulses: 1");
    // Without this the second check would also see the two frames of the first tap.
    held.clear();
    ASSERT_EQ(run("tap-at 540 1440"), app::kExitOk) << runner.message();
    EXPECT_EQ(held, (std::vector<bool>{true, false}));
    EXPECT_EQ(engine.root().find("Counter")->label->text, "Pulses: 2");
}

TEST_F(ScriptTest, CommandsTakeTheFramesTheySay) {
    struct Case {
        const char* line;
        int frames;
    };
    // The frame count is the time multiplied by 60 and rounded to the nearest: 0.005 s is 0.3
    // frames and gives 0, 0.01 s is 0.6 and gives 1. A drag adds two frames to its duration, 30 +
    // 2 for half a second, and a duration of zero still counts as one frame, giving 3.
    const Case cases[] = {
        {"wait 1", 60}, {"wait 0.25", 15}, {"wait 0", 0}, {"wait 0.005", 0}, {"wait 0.01", 1},
        {"drag 540 1200 540 900 0.5", 32}, {"drag 540 1200 540 900 0", 3}, {"back", 1},
        {"fingers 2", 0}, {"online on", 0}, {"call Demo_Controller.Pulse", 0}, {"expect-visible Logo", 0},
        {"# wait 5", 0}, {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The fixture keeps counting over all runs, so each case starts from zero.
        steps = 0;
        ASSERT_EQ(run(c.line), app::kExitOk) << runner.message();
        EXPECT_EQ(steps, c.frames);
    }
}

TEST_F(ScriptTest, InputCommandsReachTheGame) {
    bool back_seen = false;
    // A second runner on the same engine and device, with its own callback, because the back press
    // has to be observed while the frames run.
    app::ScriptRunner watching(engine, device, [&] {
        engine.frame();
        // Keeps the result once it was true, so the press is not lost if a later frame no longer
        // reports it.
        back_seen = back_seen || engine.input().back_pressed();
        return true;
    });
    std::istringstream script("fingers 3\nback\n");
    ASSERT_EQ(watching.run(script, "t"), app::kExitOk) << watching.message();
    // The count set by the first command still holds after the frame of the second one.
    EXPECT_EQ(engine.input().touch_count(), 3);
    EXPECT_TRUE(back_seen);
    ASSERT_EQ(run("online on"), app::kExitOk);
    EXPECT_TRUE(device.internet_reachable());
    ASSERT_EQ(run("online off"), app::kExitOk);
    EXPECT_FALSE(device.internet_reachable());
    ASSERT_EQ(run("call Demo_Controller.Pulse\nexpect-text Counter \"Pulses: 1\""), app::kExitOk) << runner.message();
    // The smallest 32-bit integer must pass unchanged; one step beyond the other end, 2147483648,
    // is refused in the test of bad lines.
    ASSERT_EQ(run("call Demo_Controller.SetCount -2147483648\nexpect-text Counter \"Pulses: -2147483648\""), app::kExitOk)
        << runner.message();
}

TEST_F(ScriptTest, ScreenshotAfterAWaitTakesAnyFileName) {
    TempDir dir;
    fs::path shot = dir / "a\"b.png";
    // The path goes straight to the runner without being split into words, so the quote in it
    // needs no escaping. One second of waiting is the 60 steps checked next.
    ASSERT_EQ(runner.wait_then_screenshot(1, shot.string()), app::kExitOk) << runner.message();
    EXPECT_EQ(steps, 60);
    EXPECT_TRUE(fs::is_regular_file(shot));
    EXPECT_EQ(runner.wait_then_screenshot(0, (dir / "no-such-folder/s.png").string()), app::kExitScript);
    EXPECT_NE(runner.message().find("no-such-folder/s.png"), std::string::npos) << runner.message();
}

TEST_F(ScriptTest, BadLinesFailWithTheirLineNumber) {
    // The sheet spans the full width and half the height of the root, because a zero size_delta
    // adds nothing to the anchored area. It lies over the Pulse Button and stays inactive except
    // in the "covered" case.
    SceneObject& sheet = engine.root().add_child("Sheet");
    sheet.set_anchors({0, 0}, {1, 0.5f});
    sheet.rect.size_delta = {0, 0};
    sheet.image = Image{};
    sheet.set_active(false);
    engine.frame();
    struct Case {
        const char* name;
        // Optional change to the scene before the script runs. An empty function means none, and
        // it has to be tested before the call, since calling an empty std::function throws.
        std::function<void()> prepare;
        std::string script;
        std::string message;
    };
    // Number cases probe both form and range. 1e300 parses as a double but fits no int, -1e39 lies
    // beyond the range of a float, and 2147483648 is one more than the largest int. Unknown
    // objects and hidden ones get different messages, and an object counts as hidden when it is
    // inactive, scaled to zero or below a hidden parent.
    std::vector<Case> cases = {
        {"missing object", {}, "wait 0\ntap Nowhere", "t:2: no object Nowhere"},
        {"hidden object", [&] { engine.root().find("Pulse Button")->set_active(false); }, "tap Pulse Button",
         "t:1: Pulse Button is hidden"},
        {"child of a hidden object", [&] { engine.root().find("Pulse Button")->set_active(false); },
         "tap Pulse Button/Text", "t:1: Pulse Button/Text is hidden"},
        {"scaled to nothing", [&] { engine.root().find("Pulse Button")->scale = 0; }, "tap Pulse Button",
         "t:1: Pulse Button is hidden"},
        {"covered", [&] { sheet.set_active(true); }, "tap Pulse Button", "t:1: Pulse Button is covered by Sheet"},
        {"takes no taps", {}, "tap Title", "t:1: Title is covered by nothing that takes taps"},
        {"unknown command", {}, "\n\n  jump  ", "t:3: unknown command jump"},
        {"unclosed quote", {}, "tap \"Pulse Button", "t:1: unclosed quote"},
        {"tap without path", {}, "tap", "t:1: tap needs an object path"},
        {"tap-at one number", {}, "tap-at 10", "t:1: tap-at needs X Y"},
        {"tap-at words", {}, "tap-at x y", "t:1: tap-at needs X Y"},
        {"drag too short", {}, "drag 1 2 3 4", "t:1: drag needs X1 Y1 X2 Y2 SECONDS"},
        {"negative wait", {}, "wait -1", "t:1: wait needs SECONDS"},
        {"wait with unit", {}, "wait 1s", "t:1: wait needs SECONDS"},
        {"back with argument", {}, "back now", "t:1: back takes nothing"},
        {"fingers negative", {}, "fingers -1", "t:1: fingers needs a count from 0 to 100"},
        {"fingers beyond int", {}, "fingers 1e300", "t:1: fingers needs a count from 0 to 100"},
        {"fingers fraction", {}, "fingers 1.5", "t:1: fingers needs a count from 0 to 100"},
        {"wait beyond an hour", {}, "wait 1e300", "t:1: wait: at most 3600 SECONDS"},
        {"tap-at far away", {}, "tap-at 1e300 5", "t:1: tap-at: X Y out of range"},
        {"drag far away", {}, "drag 0 0 -1e39 0 1", "t:1: drag: X1 Y1 X2 Y2 out of range"},
        {"drag forever", {}, "drag 0 0 1 1 1e300", "t:1: drag: SECONDS out of range"},
        {"call beyond int", {}, "call Demo_Controller.SetCount 1e300", "t:1: Demo_Controller.SetCount takes an integer"},
        {"call just beyond int", {}, "call Demo_Controller.SetCount 2147483648",
         "t:1: Demo_Controller.SetCount takes an integer"},
        {"call fraction", {}, "call Demo_Controller.SetCount 2.5", "t:1: Demo_Controller.SetCount takes an integer"},
        {"call without dot", {}, "call Pulse", "t:1: call needs COMPONENT.OPERATION"},
        {"call unknown component", {}, "call Nobody.Pulse", "t:1: no component Nobody"},
        {"call unknown operation", {}, "call Demo_Controller.Explode", "t:1: no operation Demo_Controller.Explode"},
        {"call extra argument", {}, "call Demo_Controller.Pulse 3", "t:1: Demo_Controller.Pulse takes no argument"},
        {"expect-visible hidden", [&] { engine.root().find("Logo")->set_active(false); }, "expect-visible Logo/Inner",
         "t:1: Logo/Inner is hidden"},
        {"expect-hidden visible", {}, "expect-hidden Logo", "t:1: Logo is visible"},
        {"expect-hidden missing", {}, "expect-hidden Nowhere", "t:1: no object Nowhere"},
        {"expect-text on no label", {}, "expect-text Logo x", "t:1: no label Logo"},
        {"expect-text wrong", {}, "expect-text Counter \"Pulses: 9\"", "t:1: Counter shows \"Pulses: 0\", not \"Pulses: 9\""},
        {"online maybe", {}, "online maybe", "t:1: online needs on or off"},
        {"dump without file", {}, "dump", "t:1: dump needs FILE"},
    };
    TempDir dir;
    // Depends on the scratch folder, so this case is appended once the folder exists. The message
    // must repeat the full path.
    const std::string unwritable = (dir / "no-such-folder/d.json").string();
    cases.push_back({"dump to no folder", {}, "dump " + unwritable, "t:1: cannot write " + unwritable});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one scene, so whatever an earlier one hid or scaled is restored first.
        // The order is restore, prepare, run one frame with the new state, then the script.
        engine.root().find("Pulse Button")->set_active(true);
        engine.root().find("Pulse Button")->scale = 1;
        engine.root().find("Logo")->set_active(true);
        sheet.set_active(false);
        if (c.prepare) c.prepare();
        engine.frame();
        EXPECT_EQ(run(c.script), app::kExitScript);
        EXPECT_EQ(runner.message(), c.message);
    }
}

TEST_F(ScriptTest, QuitOrTheGameEndingStopsTheScriptWithSuccess) {
    // The second line would fail as an unknown command, so success shows that nothing after quit
    // is run.
    EXPECT_EQ(run("quit\njump"), app::kExitOk);
    EXPECT_EQ(steps, 0);

    int frames = 0;
    app::ScriptRunner quitting(engine, device, [&] {
        engine.frame();
        // The callback still returns true here, so it is the device's quit state that ends the
        // run. It stops after frame 5 of the 60 that "wait 1" asks for and never reaches the bad
        // command.
        if (++frames == 5) device.quit();  // the game ends the application
        return true;
    });
    std::istringstream in("wait 1\njump\n");
    EXPECT_EQ(quitting.run(in, "t"), app::kExitOk);
    EXPECT_EQ(frames, 5);
}

TEST_F(ScriptTest, DumpShowsStoreVisibleTextsAndGame) {
    store.set("Level", 3);
    // Hidden before the tap, so the dump must leave out Logo together with everything below it, in
    // both the texts and the visible list.
    engine.root().find("Logo")->set_active(false);
    ASSERT_EQ(run("tap Pulse Button"), app::kExitOk);
    nlohmann::json d = runner.dump();
    EXPECT_EQ(d["store"], (nlohmann::json{{"Level", 3}}));
    EXPECT_EQ(d["game"]["pulses"], 1);
    EXPECT_EQ(d["texts"]["Counter"], "Pulses: 1");
    EXPECT_FALSE(d["texts"].contains("Logo/Mark")) << "hidden labels are left out";
    std::vector<std::string> visible(d["visible"].begin(), d["visible"].end());
    // Compares the complete list including its order, so an extra, missing or moved entry fails. A
    // child is listed after its parent, under its full path.
    EXPECT_EQ(visible, (std::vector<std::string>{"Title", "Counter", "Pulse Button", "Pulse Button/Text"}));
}

// ---- Text helpers ----

TEST(SplitWords, BlanksSplitAndQuotesGroup) {
    struct Case {
        std::string line;
        std::vector<std::string> words;
    };
    // Backslash is an escape only inside quotes: "a\\b" becomes a\b, while the unquoted back\slash
    // keeps it. Quotes may open in the middle of a word, so a"b c"d is the one word ab cd, and an
    // empty pair yields an empty word. A trailing carriage return is treated as a blank, which
    // lets scripts have Windows line ends.
    const std::vector<Case> cases = {
        {"tap Pulse Button", {"tap", "Pulse", "Button"}},
        {"tap \"Pulse Button\"", {"tap", "Pulse Button"}},
        {" \t lead and  trail \r", {"lead", "and", "trail"}},
        {"expect-text Counter \"\"", {"expect-text", "Counter", ""}},
        {R"(say "a \"b\" c")", {"say", R"(a "b" c)"}},
        {R"("a\\b")", {R"(a\b)"}},
        {R"(back\slash)", {R"(back\slash)"}},
        {"a\"b c\"d", {"ab cd"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string error;
        EXPECT_EQ(app::split_words(c.line, error), c.words);
        EXPECT_EQ(error, "");
    }
    std::string error;
    // The returned words are ignored, since with an open quote only the error text matters.
    app::split_words("tap \"Pulse Button", error);
    EXPECT_EQ(error, "unclosed quote");
}

TEST(ParseOptions, ReadsEveryOption) {
    auto r = app::parse_options({"--headless", "--script", "s.txt", "--data-dir", "d", "--assets", "a", "--seed", "42",
                                 "--online", "--lang", "ru", "--screenshot", "shot.png"});
    ASSERT_EQ(r.error, "");
    const app::Options& o = r.options;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.script, "s.txt");
    EXPECT_EQ(o.data_dir, "d");
    EXPECT_EQ(o.assets, "a");
    EXPECT_EQ(o.seed, 42u);
    EXPECT_EQ(o.online, true);
    EXPECT_EQ(o.lang, "ru");
    EXPECT_EQ(o.screenshot, "shot.png");

    auto plain = app::parse_options({});
    EXPECT_EQ(plain.error, "");
    EXPECT_FALSE(plain.options.headless);
    // The script is tested for presence, not for an empty text: without the option it must be
    // unset.
    EXPECT_FALSE(plain.options.script || plain.options.online || plain.options.seed);
    EXPECT_EQ(app::parse_options({"--offline"}).options.online, false);
    EXPECT_TRUE(app::parse_options({"--help"}).options.help);
    // The largest unsigned 32-bit value is accepted; the next one, 4294967296, is in the list of
    // rejected seeds.
    EXPECT_EQ(app::parse_options({"--seed", "4294967295"}).options.seed, 4294967295u);
}

TEST(ParseOptions, RejectsBadCommandLines) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    // An empty value counts as a missing one. The conflict message names the two options in a
    // fixed order, whichever came first. The last case shows that other valid options do not make
    // up for the missing script or screenshot.
    const std::vector<Case> cases = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"headless"}, "unknown option headless"},
        {{"--script"}, "--script needs a value"},
        {{"--script", ""}, "--script needs a value"},
        {{"--headless", "--lang"}, "--lang needs a value"},
        {{"--seed"}, "--seed needs a value"},
        {{"--seed", "-1"}, "--seed needs a whole number"},
        {{"--seed", "12x"}, "--seed needs a whole number"},
        {{"--seed", "4294967296"}, "--seed needs a whole number"},
        {{"--offline", "--online"}, "--online and --offline exclude each other"},
        {{"--headless"}, "--headless needs --script or --screenshot"},
        {{"--headless", "--seed", "3", "--offline"}, "--headless needs --script or --screenshot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(app::parse_options(c.args).error, c.error);
    }
}

TEST(DeviceHelpers, OnlyWebAddressesWithAHostOpen) {
    struct Case {
        const char* url;
        bool ok;
    };
    // The scheme may be in any case, but the host must not be empty: a port, user name, path,
    // query or fragment alone does not count as one. Blanks, line breaks and quotes are refused
    // wherever they stand, including before the scheme.
    const Case cases[] = {
        {"https://example.com", true},
        {"http://example.com/path?q=1#top", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"https://user@example.com:8443/", true},
        {"http://[::1]:8080/", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"ftp://example.com", false},
        {"mailto:someone@example.com", false},
        {"http:/example.com", false},
        {" https://example.com", false},
        {"http://x y", false},
        {"http://example.com\n", false},
        {"http://example.com/\"quoted\"", false},
        {"http://", false},
        {"https://", false},
        {"http:///etc/passwd", false},
        {"https://?q=1", false},
        {"https://#top", false},
        {"http://:80/", false},
        {"http://user@/", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_web_address(c.url), c.ok) << c.url;
}

TEST(DeviceHelpers, LanguageFromLocale) {
    struct Case {
        const char* locale;
        const char* lang;
    };
    // The language is the part before the first separator, be it an underscore, hyphen, dot or at
    // sign, in lower case: "EN_us" gives "en". C and POSIX name no language and give an empty
    // string, also with an encoding attached.
    const Case cases[] = {
        {"ru_RU.UTF-8", "ru"}, {"pt_BR", "pt"}, {"EN_us", "en"}, {"en", "en"},   {"de_DE@euro", "de"},
        {"pt-BR", "pt"},       {"C", ""},       {"POSIX", ""},   {"C.UTF-8", ""}, {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(language_from_locale(c.locale), c.lang) << c.locale;
}

TEST(DeviceHelpers, DefaultRouteFromTheRouteTable) {
    const std::string header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    const std::string local = "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n";
    // This row and the next differ only in the flags column, 0003 against 0002, so the lowest bit
    // decides whether the default route counts as up.
    const std::string default_up = "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
    const std::string default_down = "eth0\t00000000\t0102A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n";
    EXPECT_TRUE(has_default_route(header + local + default_up));
    // The default route may stand at any place in the table, not just in the last row.
    EXPECT_TRUE(has_default_route(header + default_up + local));
    EXPECT_FALSE(has_default_route(header + local));
    EXPECT_FALSE(has_default_route(header + default_down + local));
    EXPECT_FALSE(has_default_route(header));
    EXPECT_FALSE(has_default_route(""));
    // A row that breaks off after its zero destination has no flags to examine, so it must not
    // count as a route.
    EXPECT_FALSE(has_default_route(header + "eth0\t00000000\n"));
}

}  // namespace
