// The browser build's preference store: the same file and format as the desktop's, written
// directly (a browser page has no background thread and no shared memory to journal into).
#pragma once

#include <filesystem>
#include <memory>

#include "platform/store/preference_store.h"

namespace platform {

// Opens the store as open_sqlite_store does on the desktop.
std::unique_ptr<PreferenceStore> open_web_store(const std::filesystem::path& data_dir);

// Called once a frame: folds the write-ahead log into the file once writes pause, and retries
// changes that could not be saved. True when the file changed since the last call that returned
// true, that is, when the page should copy its files to lasting browser storage.
bool web_store_frame(PreferenceStore& store);

}  // namespace platform
