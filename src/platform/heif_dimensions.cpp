#include "platform/heif_dimensions.hpp"

#include <algorithm>
#include <string>

namespace veltrane::platform {

namespace {

std::uint64_t big_endian(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Walks the boxes laid end to end in `bytes`; `visit(type, body)` returns
// false to stop. False when a box runs past the end.
template <class Visit>
bool for_each_box(std::string_view bytes, Visit visit) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 8) return false;
        std::uint64_t size = big_endian(bytes, at, 4);
        const std::string_view type = bytes.substr(at + 4, 4);
        std::size_t header = 8;
        if (size == 1) {
            if (bytes.size() - at < 16) return false;
            size = big_endian(bytes, at + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = bytes.size() - at;  // to the end of the enclosing range
        }
        if (size < header || size > bytes.size() - at) return false;
        if (!visit(type, bytes.substr(at + header, static_cast<std::size_t>(size) - header))) return true;
        at += static_cast<std::size_t>(size);
    }
    return true;
}

// The body of the first child box of `type`, or nothing.
std::optional<std::string_view> child(std::string_view bytes, std::string_view type) {
    std::optional<std::string_view> found;
    for_each_box(bytes, [&](std::string_view box_type, std::string_view body) {
        if (box_type == type) found = body;
        return !found;
    });
    return found;
}

// Reads bits from the front of an HEVC parameter set, emulation prevention
// bytes (00 00 03) already removed.
class BitReader {
public:
    explicit BitReader(std::string rbsp) : bytes_(std::move(rbsp)) {}

    std::optional<std::uint64_t> bits(int count) {
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i) {
            if (position_ >= bytes_.size() * 8) return std::nullopt;
            const auto byte = static_cast<unsigned char>(bytes_[position_ / 8]);
            value = value << 1 | ((byte >> (7 - position_ % 8)) & 1u);
            ++position_;
        }
        return value;
    }
    bool skip(int count) { return bits(count).has_value(); }

    // An unsigned Exp-Golomb number (ue(v)), at most 32 leading zeros.
    std::optional<std::uint64_t> exp_golomb() {
        int zeros = 0;
        for (;;) {
            const auto bit = bits(1);
            if (!bit) return std::nullopt;
            if (*bit == 1) break;
            if (++zeros > 32) return std::nullopt;
        }
        const auto rest = bits(zeros);
        if (!rest) return std::nullopt;
        return (std::uint64_t{1} << zeros) - 1 + *rest;
    }

private:
    std::string bytes_;
    std::size_t position_ = 0;
};

std::string without_emulation_prevention(std::string_view nal) {
    std::string rbsp;
    int zeros = 0;
    for (const char c : nal) {
        if (zeros >= 2 && c == 3) {
            zeros = 0;
            continue;
        }
        zeros = c == 0 ? zeros + 1 : 0;
        rbsp.push_back(c);
    }
    return rbsp;
}

// The picture size a sequence parameter set codes, in luma samples.
std::optional<std::uint64_t> sps_pixels(std::string_view nal) {
    if (nal.size() < 2) return std::nullopt;
    BitReader reader(without_emulation_prevention(nal.substr(2)));  // after the NAL unit header
    if (!reader.skip(4)) return std::nullopt;                         // video parameter set id
    const auto sub_layers = reader.bits(3);                           // max sub-layers minus one
    if (!sub_layers || !reader.skip(1) || !reader.skip(96)) return std::nullopt;  // nesting flag, general profile and level
    bool profile_present[8] = {}, level_present[8] = {};
    for (std::uint64_t i = 0; i < *sub_layers; ++i) {
        const auto profile = reader.bits(1), level = reader.bits(1);
        if (!profile || !level) return std::nullopt;
        profile_present[i] = *profile == 1;
        level_present[i] = *level == 1;
    }
    if (*sub_layers > 0 && !reader.skip(2 * static_cast<int>(8 - *sub_layers))) return std::nullopt;
    for (std::uint64_t i = 0; i < *sub_layers; ++i) {
        if ((profile_present[i] && !reader.skip(88)) || (level_present[i] && !reader.skip(8))) return std::nullopt;
    }
    if (!reader.exp_golomb()) return std::nullopt;  // sequence parameter set id
    const auto chroma_format = reader.exp_golomb();
    if (!chroma_format || (*chroma_format == 3 && !reader.skip(1))) return std::nullopt;
    const auto width = reader.exp_golomb(), height = reader.exp_golomb();
    if (!width || !height) return std::nullopt;
    return *width * *height;
}

// The largest picture among the sequence parameter sets of an HEVC
// configuration box: what the decoder allocates, whatever `ispe` says.
std::optional<std::uint64_t> hvcc_pixels(std::string_view body) {
    if (body.size() < 23) return std::nullopt;
    const unsigned arrays = static_cast<unsigned char>(body[22]);
    std::size_t at = 23;
    std::uint64_t largest = 0;
    for (unsigned array = 0; array < arrays; ++array) {
        if (body.size() - at < 3) return std::nullopt;
        const unsigned type = static_cast<unsigned char>(body[at]) & 0x3Fu;
        const auto units = big_endian(body, at + 1, 2);
        at += 3;
        for (std::uint64_t unit = 0; unit < units; ++unit) {
            if (body.size() - at < 2) return std::nullopt;
            const auto length = static_cast<std::size_t>(big_endian(body, at, 2));
            if (body.size() - at - 2 < length) return std::nullopt;
            if (type == 33) {  // a sequence parameter set
                const auto pixels = sps_pixels(body.substr(at + 2, length));
                if (!pixels) return std::nullopt;
                largest = std::max(largest, *pixels);
            }
            at += 2 + length;
        }
    }
    return largest;
}

}  // namespace

bool looks_like_iso_media(std::string_view bytes) { return bytes.size() >= 12 && bytes.substr(4, 4) == "ftyp"; }

std::optional<std::uint64_t> largest_declared_heif_pixels(std::string_view bytes) {
    const auto meta = child(bytes, "meta");
    if (!meta || meta->size() < 4) return std::nullopt;
    const auto iprp = child(meta->substr(4), "iprp");  // meta is a full box: version and flags first
    const auto ipco = iprp ? child(*iprp, "ipco") : std::nullopt;
    if (!ipco) return std::nullopt;
    std::optional<std::uint64_t> largest;
    bool malformed = false;
    const bool complete = for_each_box(*ipco, [&](std::string_view type, std::string_view body) {
        std::optional<std::uint64_t> pixels;
        if (type == "ispe" && body.size() >= 12) {
            pixels = big_endian(body, 4, 4) * big_endian(body, 8, 4);
        } else if (type == "hvcC") {
            pixels = hvcc_pixels(body);
        } else if (type != "ispe") {
            return true;
        }
        if (!pixels) {
            malformed = true;
            return false;
        }
        largest = std::max(largest.value_or(0), *pixels);
        return true;
    });
    if (!complete || malformed) return std::nullopt;
    return largest;
}

}  // namespace veltrane::platform
