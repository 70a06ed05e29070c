// A growable run of bytes for input of any size. Unlike std::string it
// never zero-fills the room a read is about to overwrite. Large buffers are
// mapped on huge-page boundaries and marked for huge pages: each page first
// touched costs a fault, and a request of tens of megabytes in 4 KiB pages
// costs more in faults than reading it (measured in bench/storage).
#pragma once

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace veltrane::core {

class ByteBuffer {
public:
    ByteBuffer() = default;
    explicit ByteBuffer(std::string_view bytes) { append(bytes); }
    ByteBuffer(ByteBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    ByteBuffer& operator=(ByteBuffer&& other) noexcept {
        if (this != &other) {
            free_block();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
        }
        return *this;
    }
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ~ByteBuffer() { free_block(); }

    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {data_, size_}; }

    // Room for `extra` more bytes past the end, left as it is; commit() the
    // part that was written.
    char* room(std::size_t extra) {
        if (extra > capacity_ - size_) grow(std::max(size_ + extra, 2 * capacity_));
        return data_ + size_;
    }
    void commit(std::size_t written) { size_ += written; }

    void append(std::string_view bytes) {
        if (bytes.empty()) return;
        std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
        commit(bytes.size());
    }
    void drop_front(std::size_t count) {
        std::memmove(data_, data_ + count, size_ - count);
        size_ -= count;
    }
    void truncate(std::size_t size) { size_ = size; }

private:
    void grow(std::size_t wanted);  // throws std::bad_alloc
    void free_block() noexcept;

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace veltrane::core
