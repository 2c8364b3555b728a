// Builds the scene tree and its components from JSON scene data under the assets folder,
// checking every path, operation, argument and asset on the way.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"

namespace platform {

// A fault in scene data: which file, which object (or component field), and what is wrong.
class SceneDataError : public std::runtime_error {
public:
    SceneDataError(std::string file, std::string where, std::string fault);
    const std::string& file() const { return file_; }
    const std::string& where() const { return where_; }
    const std::string& fault() const { return fault_; }

private:
    std::string file_, where_, fault_;
};

// Fills `root` from the scene file (a path inside the assets folder) and returns the components,
// in the order the data lists them, with their fields set and services attached.
std::vector<std::unique_ptr<Component>> load_scene(std::string_view scene_file, const ComponentRegistry& registry,
                                                   SceneObject& root, Services& services);

}  // namespace platform
