// Opening the preference store: the folder lock, checking and reading the database, moving an
// unreadable file aside, and bringing back what a killed game left in the journal. What it hands
// on is all the running store (sqlite_store.cpp) needs.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/store/preference_store.h"
#include "platform/store/store_database.h"
#include "platform/store/store_journal.h"

namespace platform::store {

// An exclusive hold on the data folder while the object lives: a lock on the lock file, or where
// the file system refuses locks, an owner file made only if none exists (removed again here).
class FolderLock {
public:
    FolderLock() = default;
    explicit FolderLock(int fd, std::filesystem::path owner_file = {}) : fd_(fd), owner_file_(std::move(owner_file)) {}
    FolderLock(FolderLock&& o) noexcept : fd_(std::exchange(o.fd_, -1)), owner_file_(std::exchange(o.owner_file_, {})) {}
    FolderLock& operator=(FolderLock&& o) noexcept;
    ~FolderLock();
    bool held() const { return fd_ >= 0 || !owner_file_.empty(); }

private:
    void release();
    int fd_ = -1;
    std::filesystem::path owner_file_;
};

// How far a database could be made ready for writes while opening.
struct Setup {
    // The write-ahead log and the table could not be made yet (another program holds the file,
    // or the disk is full): the background thread does it, then makes the writer. Until then
    // changes wait in the journal or in memory.
    Db db;
    bool new_file = false;    // set the page size first
    bool make_table = false;  // the file has no preferences table yet
};

struct OpenedFiles {
    std::filesystem::path file;         // the database
    FolderLock lock;
    Values values;                      // what the game reads, earlier runs' journal included
    std::unique_ptr<Writer> writer;     // null: nothing can be saved this run
    // synchronous=FULL: a commit is on the disk when it returns. Set when there is a journal.
    bool durable_commits = false;
    std::unique_ptr<journal::Journal> journal;  // null: changes commit directly
    // Acknowledged changes of an earlier run not yet in the database (it had no room); saving them
    // is retried. Once they are saved, `stale_journal` (if set) no longer holds anything and goes.
    std::vector<Change> backlog;
    std::filesystem::path stale_journal;
    // Set (with `writer` null) when the database still needs its setup; see Setup.
    std::unique_ptr<Setup> setup;
    // What the player is told on screen when nothing can be saved this run; empty otherwise.
    std::string notice;
};

// Does what `setup` still needs; true once the database is ready for the Writer. `error` says why not.
bool finish_setup(Setup& setup, std::string& error, int& rc);

// Throws StoreInUse when another game holds the folder.
OpenedFiles open_files(const std::filesystem::path& data_dir, const StoreSettings& settings);

}  // namespace platform::store
