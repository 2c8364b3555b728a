// Component defaults and operation dispatch.
#include "platform/engine/component.h"

#include <limits>

#include <nlohmann/json.hpp>

namespace platform {

// Calls go through two steps: bind_call finds the operation under the target's registered type
// name and stores its checked argument in a Binding, and invoke later repeats that lookup and runs
// the handler. A Binding holds names, not a pointer to the operation, so both steps need a
// registry that knows the type.
void Component::dump(nlohmann::json&) const {}

BindFault bind_call(const ComponentRegistry& registry, Component& target, std::string_view operation,
                    const CallArgument& argument, Binding& out) {
    out.target = &target;
    out.operation = std::string(operation);
    const ComponentType* type = registry.find(target.type_name());
    if (!type) return BindFault::NoOperation;
    auto op = type->operations.find(operation);
    if (op == type->operations.end()) return BindFault::NoOperation;
    out.operation = op->first;
    out.arg_kind = op->second.arg;
    switch (out.arg_kind) {
        case Binding::Arg::None:
            return argument.given ? BindFault::TakesNoArgument : BindFault::None;
        case Binding::Arg::Int:
            if (!argument.given) return BindFault::NeedsArgument;
            // Checked while still 64 bits wide, before the narrowing below: 2147483648 is refused
            // with NeedsInteger, not turned into another number.
            if (!argument.integer || *argument.integer < std::numeric_limits<int>::min() ||
                *argument.integer > std::numeric_limits<int>::max())
                return BindFault::NeedsInteger;
            out.int_arg = int(*argument.integer);
            return BindFault::None;
        case Binding::Arg::Text:
            if (!argument.given) return BindFault::NeedsArgument;
            if (!argument.text) return BindFault::NeedsText;
            out.text_arg = *argument.text;
            return BindFault::None;
    }
    return BindFault::NoOperation;
}

bool invoke(const ComponentRegistry& registry, const Binding& binding) {
    if (!binding.target) return false;
    const ComponentType* type = registry.find(binding.target->type_name());
    if (!type) return false;
    auto it = type->operations.find(binding.operation);
    // A handler reads only the argument field of its own kind, so a binding made for another kind
    // must not reach it.
    if (it == type->operations.end() || it->second.arg != binding.arg_kind) return false;
    it->second.invoke(*binding.target, binding);
    return true;
}

}  // namespace platform
