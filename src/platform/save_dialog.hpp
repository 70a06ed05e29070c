// The native save dialog: asked for a destination on the main thread, it
// answers once, through a callback, when the person has chosen.
#pragma once

#include <functional>
#include <string>

namespace veltrane::platform {

struct SaveRequest {
    std::string title;
    std::string suggested_name;
};

struct SaveChoice {
    enum class Kind {
        cancelled,
        local_path,  // `path` is the chosen file
        not_local,   // chosen, but the system has no local path for it
    };
    Kind kind = Kind::cancelled;
    std::string path;
};

class SaveDialog {
public:
    virtual ~SaveDialog() = default;
    // Shows the dialog; call on the main thread only. `answer` runs once on
    // the main thread, or is dropped unrun when the dialog goes away without
    // an answer (the application quitting).
    virtual void ask(const SaveRequest& request, std::function<void(SaveChoice)> answer) = 0;
};

// Where no dialog can be shown (the headless runner): every request is cancelled.
class CancellingSaveDialog final : public SaveDialog {
public:
    void ask(const SaveRequest&, std::function<void(SaveChoice)> answer) override { answer(SaveChoice{}); }
};

}  // namespace veltrane::platform
