/*
 * Maps the text after a path's last dot to a content type through a fixed table, with one fallback
 * for the rest.
 */
#include "shell/context/content_types.hpp"

#include <array>
#include <string>
#include <utility>

namespace veltrane::shell {

std::string_view content_type_for_path(std::string_view path) {
    // The array size must match the rows: spare slots would hold empty pairs, and a path ending in
    // a dot would match one.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 23> kTypes{{
        {"html", "text/html"},
        {"htm", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"json", "application/json"},
        {"map", "application/json"},
        {"wasm", "application/wasm"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"avif", "image/avif"},
        {"ico", "image/x-icon"},
        {"ttf", "font/ttf"},
        {"otf", "font/otf"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"pfb", "application/x-font-type1"},
        {"bcmap", "application/octet-stream"},
        {"txt", "text/plain"},
    }};
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot before the last slash belongs to a directory: "/v1.2/readme" has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return "application/octet-stream";
    }
    std::string extension(path.substr(dot + 1));
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // Whole extensions are compared, so "woff2" does not stop at "woff", and "app.js.map" is
    // looked up as "map".
    for (const auto& [ext, type] : kTypes) {
        if (ext == extension) return type;
    }
    return "application/octet-stream";
}

}  // namespace veltrane::shell
