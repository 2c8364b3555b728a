// The assets folder: every data path of the game resolves here, and never outside it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Assets {
public:
    explicit Assets(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }
    // A relative path without "..", backslashes or a root, naming a file inside the folder.
    std::optional<std::filesystem::path> resolve(std::string_view relative) const;
    bool exists(std::string_view relative) const { return resolve(relative).has_value(); }
    std::optional<std::string> read_file(std::string_view relative) const;
    // Text resources are named without extension: "Localization/EN" is Localization/EN.json.
    std::optional<std::string> read_resource(std::string_view name) const;

private:
    std::filesystem::path root_;
};

}  // namespace platform
