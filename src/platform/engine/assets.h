// The assets folder: every data path of the game resolves here, and never outside it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform {

class Assets {
public:
    // Lists the folder once: a path is found later only if it named a file inside the folder then.
    // Links are followed where they stay inside the folder; links that lead out are left out.
    explicit Assets(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }
    // A relative path without "..", ".", backslashes or a root, naming a file inside the folder.
    std::optional<std::filesystem::path> resolve(std::string_view relative) const;
    bool exists(std::string_view relative) const { return find(relative) != nullptr; }
    std::optional<std::string> read_file(std::string_view relative) const;
    // Text resources are named without extension: "Localization/EN" is Localization/EN.json.
    std::optional<std::string> read_resource(std::string_view name) const;

    // Listed and with its bytes in place. The browser build lists the levels' pictures at the
    // start and fetches their bytes behind the first screen: until one has arrived, what shows it
    // waits. On the desktop every listed file is ready.
    bool ready(std::string_view relative) const;
    // The browser's page says which files are still on their way, and when each has arrived.
    static void expect(std::string relative);
    static void arrived(std::string_view relative);

private:
    using Index = std::unordered_map<std::string, std::string>;  // relative name to the file's full path
    const std::string* find(std::string_view relative) const;

    std::filesystem::path root_;
    std::shared_ptr<const Index> files_;  // shared by copies: the listing is made once
};

}  // namespace platform
