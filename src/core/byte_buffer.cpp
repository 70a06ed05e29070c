#include "core/byte_buffer.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace veltrane::core {
namespace {

// From this capacity on the buffer is a mapping of its own (malloc would map
// it too, but neither aligned for huge pages nor marked for them).
constexpr std::size_t kMappedFrom = std::size_t{8} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// The first mapping reserves this much address space, of which only the
// pages written are ever backed: a buffer that grows to hundreds of
// megabytes is neither moved nor copied, and no page is zeroed twice.
constexpr std::size_t kFirstMapping = std::size_t{1} << 30;

bool is_mapped(std::size_t capacity) { return capacity >= kMappedFrom; }

std::size_t round_up(std::size_t size, std::size_t unit) { return (size + unit - 1) / unit * unit; }

// `size` (a multiple of kHugePage) bytes starting on a huge-page boundary.
char* map_aligned(std::size_t size) {
    void* raw = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                       -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = round_up(start, kHugePage);
    if (aligned > start) ::munmap(raw, aligned - start);
    ::munmap(reinterpret_cast<void*>(aligned + size), start + kHugePage - aligned);
    char* block = reinterpret_cast<char*>(aligned);
    // Only advice: where huge pages are off the buffer works the same.
    (void)::madvise(block, size, MADV_HUGEPAGE);
    return block;
}

}  // namespace

void ByteBuffer::grow(std::size_t wanted) {
    if (!is_mapped(wanted)) {
        void* grown = std::realloc(data_, wanted);
        if (grown == nullptr) throw std::bad_alloc();
        data_ = static_cast<char*>(grown);
        capacity_ = wanted;
        return;
    }
    wanted = round_up(std::max(wanted, kFirstMapping), kHugePage);
    // A mapping grows where it is when the addresses after it are free.
    if (is_mapped(capacity_) && ::mremap(data_, capacity_, wanted, 0) != MAP_FAILED) {
        capacity_ = wanted;
        return;
    }
    char* block = map_aligned(wanted);
    if (size_ > 0) std::memcpy(block, data_, size_);
    free_block();
    data_ = block;
    capacity_ = wanted;
}

void ByteBuffer::free_block() noexcept {
    if (data_ == nullptr) return;
    if (is_mapped(capacity_)) {
        ::munmap(data_, capacity_);
    } else {
        std::free(data_);
    }
    data_ = nullptr;
}

}  // namespace veltrane::core
