// Codex configuration overrides ("-c key=value") found among user arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/launch_arguments.hpp"

namespace veltrane::runtime {

struct ConfigOverride {
    std::string_view flag;   // the flag named in a refusal: "-c", "--config", or the flag name of "-ckey=v"
    std::string_view value;  // "key=value" as written
};

// The override that `arguments[index]` carries: "-c"/"--config" take the next
// argument (none when last), "--config=" and "-c..." carry it inline (one
// leading "=" dropped after "-c").
std::optional<ConfigOverride> config_override_at(const ArgumentList& arguments, std::size_t index);

enum class KeyTrim {
    outer,      // trim, cut at the first ".", strip quotes at both ends
    each_part,  // the same with a trim after the cut and after the quotes
};

// The top-level key of "key.sub=value".
std::string config_override_key(std::string_view value, KeyTrim trim);

}  // namespace veltrane::runtime
