// Builds the scene tree and its components from JSON scene data under the assets folder,
// checking every path, operation, argument and asset on the way.
#pragma once

#include <memory>
#include <optional>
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
// A form provided (below) for this scene file is used while it fits; else the JSON is read.
std::vector<std::unique_ptr<Component>> load_scene(std::string_view scene_file, const ComponentRegistry& registry,
                                                   SceneObject& root, Services& services);

// The scene made at build time, so that a start neither parses JSON nor expands prefabs: the
// JSON is loaded with every check, and what the loader built (the objects, each component's
// fields, the bindings) is written out with the scene's own files and the assets it names.
// Throws SceneDataError as load_scene does.
std::string make_scene_form(std::string_view scene_file, const ComponentRegistry& registry, SceneObject& root,
                            Services& services);

// The scene built from a form make_scene_form made with the same component types. Nullopt, with
// `root` untouched, when the form is of another scene file, one of the files it was made from
// now reads otherwise, or an asset it names has gone: the JSON then says what is wrong. The
// documents its fields name are read as load_scene reads them. Throws SceneDataError.
std::optional<std::vector<std::unique_ptr<Component>>> load_scene_form(std::string_view form, std::string_view scene_file,
                                                                       const ComponentRegistry& registry, SceneObject& root,
                                                                       Services& services);

// The form load_scene tries first from now on; `form` outlives every load.
void provide_scene_form(std::string_view form);

}  // namespace platform
