// Answers true for the id "kimi" and nothing else.
constexpr bool known(std::string_view id) { return id == "kimi"; }
