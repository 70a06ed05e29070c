/*
 * Finds and unpacks embedded files, and builds the perfect hash the lookup needs.
 * build_perfect_hash picks a seed per bucket and a slot per key; find repeats the same two hash
 * steps, so asset_path_hash, the bucket count and the slot order must stay in step with the
 * generated table.
 */
#include "shell/context/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <numeric>
#include <set>

#include "core/text.hpp"

namespace veltrane::shell {

std::uint64_t asset_path_hash(std::string_view path, std::uint32_t seed) {
    // Seed 0 leaves the starting value unchanged; other seeds give the same path a different hash.
    std::uint64_t h = 0xcbf29ce484222325ULL ^ (seed * 0x9E3779B97F4A7C15ULL);
    for (const unsigned char c : path) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

const AssetEntry* AssetTable::find(std::string_view path) const {
    // Guards the two modulo operations below against a zero divisor.
    if (entries_.empty() || seeds_.empty()) return nullptr;
    const std::uint32_t seed = seeds_[asset_path_hash(path, 0) % seeds_.size()];
    const AssetEntry& candidate = entries_[asset_path_hash(path, seed) % entries_.size()];
    // An unknown path also lands on some slot, so only this comparison tells a hit from a miss.
    return candidate.path == path ? &candidate : nullptr;
}

std::expected<std::string, std::string> AssetTable::read(const AssetEntry& entry) const {
    // The sum is widened before adding, since two 32-bit values could wrap where size_t is 64
    // bits. An entry ending exactly at the blob's end is valid.
    if (std::size_t{entry.offset} + entry.size > blob_.size()) {
        return std::unexpected(core::fill("asset {} lies outside the embedded data", {entry.path}));
    }
    std::string out(entry.raw_size, '\0');
    // Goes in as the buffer's capacity and comes back as the bytes written, which exposes a file
    // shorter than raw_size.
    std::size_t out_size = out.size();
    const auto result = BrotliDecoderDecompress(entry.size, blob_.data() + entry.offset, &out_size,
                                                reinterpret_cast<std::uint8_t*>(out.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || out_size != entry.raw_size) {
        return std::unexpected(core::fill("asset {} cannot be decompressed", {entry.path}));
    }
    return out;
}

std::expected<PerfectHash, std::string> build_perfect_hash(std::span<const std::string> keys) {
    // Equal keys hash alike under every seed, so no search could separate them.
    if (std::set<std::string_view>(keys.begin(), keys.end()).size() != keys.size()) {
        return std::unexpected(std::string("asset paths must be unique"));
    }
    const std::size_t slots = keys.size();
    const std::size_t bucket_count = asset_bucket_count(keys.size());
    std::vector<std::vector<std::size_t>> buckets(bucket_count);
    for (std::size_t k = 0; k < keys.size(); ++k) buckets[asset_path_hash(keys[k], 0) % bucket_count].push_back(k);

    std::vector<std::size_t> order(bucket_count);
    std::iota(order.begin(), order.end(), 0);
    // Large buckets go first, while many slots are free; single keys fit the gaps later. The
    // stable order keeps the output the same for the same input.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

    PerfectHash result{std::vector<std::uint32_t>(bucket_count, 0), std::vector<std::size_t>(keys.size())};
    std::vector<bool> taken(slots, false);
    for (const std::size_t b : order) {
        if (buckets[b].empty()) continue;
        bool placed = false;
        for (std::uint32_t seed = 1; seed < 10'000'000 && !placed; ++seed) {
            std::vector<std::size_t> chosen;
            for (const std::size_t k : buckets[b]) {
                const std::size_t slot = asset_path_hash(keys[k], seed) % slots;
                if (taken[slot] || std::find(chosen.begin(), chosen.end(), slot) != chosen.end()) break;
                chosen.push_back(slot);
            }
            // A collision left `chosen` short. `taken` is not yet touched, so the next seed starts
            // without anything to undo.
            if (chosen.size() != buckets[b].size()) continue;
            for (std::size_t i = 0; i < chosen.size(); ++i) {
                taken[chosen[i]] = true;
                result.slot_of_key[buckets[b][i]] = chosen[i];
            }
            result.seeds[b] = seed;
            placed = true;
        }
        if (!placed) return std::unexpected(std::string("no perfect hash found for the asset paths"));
    }
    return result;
}

}  // namespace veltrane::shell
