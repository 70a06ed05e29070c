// Holds only when the runtime's id is exactly "pi".
bool own(const RuntimeConfig& runtime) { return runtime.id == "pi"; }
