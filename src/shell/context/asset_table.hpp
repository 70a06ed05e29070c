// The embedded front-end assets: one blob of brotli-compressed files and a
// table of entries keyed by absolute path ("/index.html"), found through a
// perfect hash built at build time. The build-time tool and the shell share
// the hash here, so a table is always looked up the way it was built.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::shell {

struct AssetEntry {
    std::string_view path;
    std::uint32_t offset;    // into the blob
    std::uint32_t size;      // compressed
    std::uint32_t raw_size;  // decompressed
    std::string_view content_type;
};

class AssetTable {
public:
    AssetTable() = default;
    // `entries` are in slot order; `seeds` holds one displacement per bucket.
    AssetTable(std::span<const AssetEntry> entries, std::span<const std::uint32_t> seeds,
               std::span<const unsigned char> blob)
        : entries_(entries), seeds_(seeds), blob_(blob) {}

    const AssetEntry* find(std::string_view path) const;
    // The entry's file, decompressed.
    [[nodiscard]] std::expected<std::string, std::string> read(const AssetEntry& entry) const;
    std::span<const AssetEntry> entries() const { return entries_; }

private:
    std::span<const AssetEntry> entries_;
    std::span<const std::uint32_t> seeds_;
    std::span<const unsigned char> blob_;
};

std::uint64_t asset_path_hash(std::string_view path, std::uint32_t seed);

// Hash-and-displace: keys fall into buckets by their seed-0 hash; each bucket
// gets the first seed that sends all its keys to free slots.
struct PerfectHash {
    std::vector<std::uint32_t> seeds;       // per bucket
    std::vector<std::size_t> slot_of_key;   // per key, in the order given
};
[[nodiscard]] std::expected<PerfectHash, std::string> build_perfect_hash(std::span<const std::string> keys);

inline std::size_t asset_bucket_count(std::size_t key_count) { return key_count / 2 + 1; }

}  // namespace veltrane::shell
