#include "runtime/kimi/kimi_config_options.hpp"

namespace veltrane::runtime::kimi {
namespace {

bool text_member_is(const core::Json& object, std::string_view key, std::string_view value) {
    if (!object.is_object()) return false;
    const auto found = object.find(key);
    return found != object.end() && found->is_string() && found->get_ref<const std::string&>() == value;
}

}  // namespace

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

bool kimi_value_offered(const core::Json& option, std::string_view value) {
    const auto choices = option.find("options");
    if (choices == option.end() || !choices->is_array() || choices->empty()) return false;
    for (const auto& choice : *choices) {
        if (text_member_is(choice, "value", value)) return true;
        if (!choice.is_object()) continue;
        const auto group = choice.find("options");
        if (group == choice.end() || !group->is_array()) continue;
        for (const auto& member : *group) {
            if (text_member_is(member, "value", value)) return true;
        }
    }
    return false;
}

std::optional<std::string> kimi_requested_effort(const StartRequest& turn) {
    if (!turn.reasoning_effort || *turn.reasoning_effort == "inherit") return std::nullopt;
    return turn.reasoning_effort;
}

std::optional<std::string> kimi_current_value(const core::Json& option) {
    const auto found = option.find("currentValue");
    if (found == option.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

}  // namespace veltrane::runtime::kimi
