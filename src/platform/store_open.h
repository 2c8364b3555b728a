// Opening the preference store: the folder lock, checking and reading the database, moving an
// unreadable file aside, and bringing back what a killed game left in the journal. What it hands
// on is all the running store (sqlite_store.cpp) needs.
#pragma once

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "platform/preference_store.h"
#include "platform/store_database.h"
#include "platform/store_journal.h"

namespace platform::store {

// An exclusive lock on the data folder, held while the object lives.
class FolderLock {
public:
    FolderLock() = default;
    explicit FolderLock(int fd) : fd_(fd) {}
    FolderLock(FolderLock&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    FolderLock& operator=(FolderLock&& o) noexcept;
    ~FolderLock();

private:
    int fd_ = -1;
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
};

// Throws StoreInUse when another game holds the folder.
OpenedFiles open_files(const std::filesystem::path& data_dir, const StoreSettings& settings);

}  // namespace platform::store
