// Component defaults and operation dispatch.
#include "platform/engine/component.h"

#include <nlohmann/json.hpp>

namespace platform {

void Component::dump(nlohmann::json&) const {}

bool invoke(const ComponentRegistry& registry, const Binding& binding) {
    if (!binding.target) return false;
    const ComponentType* type = registry.find(binding.target->type_name());
    if (!type) return false;
    auto it = type->operations.find(binding.operation);
    if (it == type->operations.end() || it->second.arg != binding.arg_kind) return false;
    it->second.invoke(*binding.target, binding);
    return true;
}

}  // namespace platform
