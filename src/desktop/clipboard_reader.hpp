// The desktop clipboard through GTK. Read on the main thread only: each
// read waits for the clipboard's owner while GTK's main loop keeps running.
#pragma once

#include "platform/clipboard.hpp"

namespace veltrane::desktop {

class ClipboardReader final : public platform::Clipboard {
public:
    std::vector<std::string> file_urls() override;
    std::optional<std::string> data(std::string_view mime_type) override;
};

}  // namespace veltrane::desktop
