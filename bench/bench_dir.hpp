// Where a benchmark writes its files: $VELTRANE_BENCH_DIR, else a directory
// of the given name under the current one. Run it from a disk-backed
// directory to measure real writes (fsync on tmpfs costs nothing).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string_view>

namespace veltrane::bench {

// The directory, created, with the named subdirectories of earlier runs removed.
inline std::filesystem::path prepare_bench_dir(std::string_view default_name,
                                               std::initializer_list<std::string_view> stale) {
    const char* configured = std::getenv("VELTRANE_BENCH_DIR");
    auto dir = configured != nullptr ? std::filesystem::path(configured) : std::filesystem::current_path() / default_name;
    for (std::string_view name : stale) std::filesystem::remove_all(dir / name);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace veltrane::bench
