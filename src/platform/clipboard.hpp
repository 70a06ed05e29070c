// What the shell reads of the system clipboard. The desktop supplies the
// real one (read on its main thread); the headless runner has none.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::platform {

inline constexpr std::string_view kPngType = "image/png";
inline constexpr std::string_view kTiffType = "image/tiff";

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // The file links of the copied items, in their order (text/uri-list).
    virtual std::vector<std::string> file_urls() = 0;
    // The clipboard's data of that MIME type, when it offers it.
    virtual std::optional<std::string> data(std::string_view mime_type) = 0;
};

}  // namespace veltrane::platform
