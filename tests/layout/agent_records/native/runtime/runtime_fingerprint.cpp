// Two exact comparisons, one on a runtime's id, one on a tab.
bool is_pi(const RuntimeConfig& runtime) { return runtime.id == "pi"; }
bool is_trace(std::string_view tab) { return tab == "trace"; }
