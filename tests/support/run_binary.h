// Runs the game binary as a player's shell would, capturing what it prints.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace test_support {

struct RunResult {
    // Stays -1 when the program could not be started, a value neither an exit code nor a signal
    // gives.
    int rc = -1;
    std::string out, err;
};

inline std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// `args` without the program; output goes through files in `dir`.
inline RunResult run_program(const std::filesystem::path& dir, const std::string& program, std::vector<std::string> args) {
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not change from here until the
    // spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string out = (dir / "stdout.txt").string(), err = (dir / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Files rather than pipes let the child print any amount without waiting for a reader; O_TRUNC
    // drops an earlier run's text in the same folder.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    RunResult r;
    pid_t pid;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return r;
    int status = 0;
    waitpid(pid, &status, 0);
    // Follows the shell's convention for a program killed by a signal: SIGKILL, 9, gives 137.
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Read only after waitpid, when the child has finished writing.
    r.out = read_text(out);
    r.err = read_text(err);
    return r;
}

// The game binary.
inline RunResult run_binary(const std::filesystem::path& dir, std::vector<std::string> args) {
    return run_program(dir, GEOQUIZ_BINARY, std::move(args));
}

}  // namespace test_support
