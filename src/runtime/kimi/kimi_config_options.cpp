/*
 * Looks up options in the configuration list that the agent sends with its session and
 * configuration answers, and reads the effort that the turn asks for. The setup steps first find
 * an option, then read its current value or test whether a choice is offered. Found options are
 * pointers into the caller's JSON, so they hold only until that list is replaced.
 */
#include "runtime/kimi/kimi_config_options.hpp"

#include "core/json_members.hpp"

namespace veltrane::runtime::kimi {

using core::text_member_is;

std::expected<const core::Json*, std::string> kimi_find_config_option(const core::Json& config_options,
                                                                      std::string_view category, std::string_view id) {
    if (!config_options.is_array()) {
        return std::unexpected(
            "Kimi did not return model configuration capabilities. Reasoning effort could not be confirmed, and the run "
            "was stopped.");
    }
    const core::Json* match = nullptr;
    for (const auto& option : config_options) {
        if (!text_member_is(option, "category", category) && !text_member_is(option, "id", id)) continue;
        // The scan goes on after a match so that a second one is noticed. A matching option of
        // another type is an error too, not skipped.
        if (match != nullptr || !text_member_is(option, "type", "select")) {
            return std::unexpected("Kimi returned invalid or duplicate model configuration options. The run was stopped.");
        }
        match = &option;
    }
    if (match == nullptr) {
        return std::unexpected("The current Kimi model does not provide reasoning effort options. The run was stopped.");
    }
    return match;
}

// Choices may be flat, as in [{value: "low"}], or grouped, as in [{options: [{value: "low"}]}];
// "low" is found in both. Groups are searched one level deep.
bool kimi_value_offered(const core::Json& option, std::string_view value) {
    const core::Json* choices = core::find_member(option, "options");
    if (choices == nullptr || !choices->is_array() || choices->empty()) return false;
    for (const auto& choice : *choices) {
        if (text_member_is(choice, "value", value)) return true;
        const core::Json* group = core::find_member(choice, "options");
        if (group == nullptr || !group->is_array()) continue;
        for (const auto& member : *group) {
            if (text_member_is(member, "value", value)) return true;
        }
    }
    return false;
}

std::optional<std::string> kimi_requested_effort(const StartRequest& turn) {
    // "inherit" leaves the agent's own setting alone, so no effort request is sent for it.
    if (!turn.reasoning_effort || *turn.reasoning_effort == "inherit") return std::nullopt;
    return turn.reasoning_effort;
}

// A missing or non-text value gives none, which compares unequal to any text, so callers'
// confirmation checks fail on it.
std::optional<std::string> kimi_current_value(const core::Json& option) {
    const std::string* text = core::text_member(option, "currentValue");
    return text != nullptr ? std::optional<std::string>(*text) : std::nullopt;
}

}  // namespace veltrane::runtime::kimi
