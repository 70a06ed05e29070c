/*
 * Finds a command's options, passing a non-null value on with its type unchecked, for the record
 * reader.
 */
#include "desktop/plugins/plugin_answer.hpp"

namespace veltrane::desktop {

core::Json options_of(const core::Json& args) {
    if (args.is_object()) {
        const auto found = args.find("options");
        if (found != args.end() && !found->is_null()) return *found;
    }
    return core::Json::object();
}

}  // namespace veltrane::desktop
