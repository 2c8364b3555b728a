// The learning screens driven through the game binary by a program that speaks the automation
// language line by line (`--script -`) and reads the dumps: it has to, as a round shuffles the
// answers and only the dump says where the right one is.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/run_binary.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The game binary fed one command at a time; each reply is read before the next is sent.
class Driver {
public:
    Driver(const fs::path& dir, std::vector<std::string> args) : err_((dir / "stderr.txt").string()) {
        int to_game[2], from_game[2];
        if (pipe(to_game) != 0 || pipe(from_game) != 0) return;
        args.insert(args.begin(), GEOQUIZ_BINARY);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_game[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from_game[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (int fd : {to_game[0], to_game[1], from_game[0], from_game[1]}) posix_spawn_file_actions_addclose(&actions, fd);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(to_game[0]);
        close(from_game[1]);
        to_ = to_game[1];
        from_ = fdopen(from_game[0], "r");
    }
    ~Driver() { finish(); }

    // Runs one command; a failure is reported with the game's message and the test goes on.
    void run(const std::string& command) {
        const std::string reply = say(command);
        EXPECT_EQ(reply, "ok") << command;
    }
    json dump() {
        const std::string line = say("dump -");
        EXPECT_EQ(line_(), "ok");
        return json::parse(line, nullptr, false);
    }
    int finish() {
        if (pid_ <= 0) return rc_;
        close(to_);  // the end of input ends the run like quit
        fclose(from_);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
        rc_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return rc_;
    }
    std::string errors() const { return test_support::read_text(err_); }

private:
    std::string say(const std::string& command) {
        const std::string line = command + "\n";
        if (write(to_, line.data(), line.size()) != ssize_t(line.size())) return "(not sent)";
        return line_();
    }
    std::string line_() {
        std::string reply;
        char buf[1 << 16];
        while (fgets(buf, sizeof buf, from_)) {
            reply += buf;
            if (reply.back() == '\n') {
                reply.pop_back();
                return reply;
            }
        }
        return reply.empty() ? "(closed)" : reply;
    }

    std::string err_;
    pid_t pid_ = -1;
    int to_ = -1;
    FILE* from_ = nullptr;
    int rc_ = -1;
};

// The store less the learning layer's own families: what the designed game keeps.
json designed_keys(const json& store) {
    static const std::vector<std::string> learning = {"LearnFormat", "PlayedDay", "PlayedStreak", "RoundAsked",
                                                      "RoundRight", "ReviewBox", "ReviewDue"};
    json kept = json::object();
    for (const auto& [key, value] : store.items()) {
        bool ours = false;
        for (const auto& family : learning) ours |= key.rfind(family, 0) == 0;
        if (!ours) kept[key] = value;
    }
    return kept;
}

std::string answer(int position) { return "tap \"Learning/Round/Answers/Answer " + std::to_string(position) + "\""; }

// A miss in level play makes a card; a practice round answered right leaves it in the first box and
// every designed key as it was; reviews on the days they fall due walk it up to the longest interval,
// and a miss there sends it back to the first. The Review entry says what is due, or when.
TEST(LearningScript, AMissThroughPracticeAndReviewsAcrossDaysToTheLongestBoxAndBack) {
    test_support::ScratchDir dir("learning-script");
    auto catalogue = json::parse(test_support::read_text(fs::path(GEOQUIZ_SOURCE_ASSETS) / "content/catalogue.json"));
    const int right = catalogue["parts"][0]["levels"][0]["numberOfTrue"];
    Driver game(dir.path(), {"--headless", "--script", "-", "--data-dir", (dir / "data").string(), "--seed", "3",
                             "--offline", "--lang", "en"});
    auto code = [&] { return game.dump()["game"]["indexOfBackButton"]; };
    for (const char* line : {"wait 0.5", "tap \"Popups/Policy/Panel/OK Button\"", "wait 0.5", "tap \"Down Panel/Start Button\"",
                             "wait 0.6", "tap \"Parts List/Content/Part 1\"", "wait 0.6", "tap \"Levels Panel/Level 1\"",
                             "wait 0.6"})
        game.run(line);
    game.run("tap \"Gameplay/Answers/Answer " + std::to_string(right % 4 + 1) + "\"");
    game.run("wait 1");
    game.run("tap \"Gameplay/Answers/Answer " + std::to_string(right) + "\"");
    game.run("wait 1.5");

    json d = game.dump();
    const int today = d["review"]["today"];
    ASSERT_EQ(d["review"]["cards"].size(), 1u) << d["review"];
    auto expect_card = [&](const json& review, int box, int interval, int due, const char* when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(review["cards"].size(), 1u);
        const json& card = review["cards"][0];
        EXPECT_EQ(card["part"], 0);
        EXPECT_EQ(card["level"], 0);
        EXPECT_EQ(card["box"], box);
        EXPECT_EQ(card["interval"], interval);
        EXPECT_EQ(card["due"], due);
        EXPECT_EQ(card["waiting"], false);
        EXPECT_EQ(review["due"], review["today"] >= due ? 1 : 0);
        if (review["today"] < due) {
            EXPECT_EQ(review["nextDue"], due);
        }
    };
    expect_card(d["review"], 0, 1, today + 1, "after the miss in level play");

    // Practice from the levels panel, answered right: a round of the one solved level.
    game.run("back");
    game.run("wait 0.6");
    game.run("expect-visible Bottom Bar/Practice");
    const json before = game.dump();
    game.run("tap Bottom Bar/Practice");
    game.run("wait 0.2");
    d = game.dump();
    EXPECT_EQ(d["game"]["indexOfBackButton"], 4);
    EXPECT_EQ(d["game"]["round"]["kind"], "practice");
    EXPECT_EQ(d["game"]["round"]["size"], 1);
    game.run(answer(d["game"]["round"]["rightPosition"]));
    game.run("expect-text \"Learning/Round/Answer Card/Panel/Verdict\" Right!");
    game.run("tap Learning/Round/Answer Card/Next");
    d = game.dump();
    EXPECT_EQ(d["game"]["indexOfBackButton"], 5);
    EXPECT_EQ(d["game"]["round"]["right"], 1);
    game.run("tap Learning/Round/Summary/Done");
    d = game.dump();
    EXPECT_EQ(d["game"]["indexOfBackButton"], 2) << "back on the levels panel";
    EXPECT_EQ(designed_keys(d["store"]), designed_keys(before["store"])) << "practice changes no key of the game";
    EXPECT_EQ(d["game"]["healthPoint"], before["game"]["healthPoint"]);
    EXPECT_EQ(d["game"]["starPoint"], before["game"]["starPoint"]);
    expect_card(d["review"], 0, 1, today + 1, "practice moves no card up");

    // Reviews from the parts list, each on the day it falls due, the day before showing when.
    game.run("back");
    game.run("wait 0.6");
    EXPECT_EQ(code(), 1);
    struct Review {
        int wait;  // days from the last answer to the card's due day
        bool right;
        int box, interval;
    } reviews[] = {{1, true, 1, 3}, {3, true, 2, 7}, {7, true, 3, 16}, {16, true, 4, 35}, {35, true, 4, 35}, {35, false, 0, 1}};
    int day = today;
    for (const Review& r : reviews) {
        SCOPED_TRACE("a review after " + std::to_string(r.wait) + " days");
        if (r.wait > 1) {
            game.run("advance-days " + std::to_string(r.wait - 1));
            game.run("wait 0.1");
            game.run("expect-hidden Bottom Bar/Review");
            game.run("expect-text \"Bottom Bar/Review Later\" Next review tomorrow");
        }
        game.run("advance-days 1");
        game.run("wait 0.1");
        day += r.wait;
        game.run("expect-text \"Bottom Bar/Review/Text\" Review: 1 due");
        game.run("tap Bottom Bar/Review");
        d = game.dump();
        EXPECT_EQ(d["review"]["today"], day);
        EXPECT_EQ(d["game"]["round"]["kind"], "review");
        EXPECT_EQ(d["game"]["round"]["size"], 1);
        const int at = d["game"]["round"]["rightPosition"];
        game.run(answer(r.right ? at : at % 4 + 1));
        if (!r.right) game.run("expect-visible Learning/Round/Answer Card/Panel/Compare");
        game.run("tap Learning/Round/Answer Card/Next");
        if (!r.right) game.run("expect-visible Learning/Round/Summary/Row 1");
        game.run("tap Learning/Round/Summary/Done");
        d = game.dump();
        EXPECT_EQ(d["game"]["indexOfBackButton"], 1) << "back on the parts list";
        expect_card(d["review"], r.box, r.interval, day + r.interval, "after the review");
        game.run("expect-hidden Bottom Bar/Review");
        game.run("expect-visible Bottom Bar/Review Later");
    }
    EXPECT_EQ(game.finish(), 0) << game.errors();
}

}  // namespace
