#include <gtest/gtest.h>

#include <string>

#include "core/byte_buffer.hpp"

namespace veltrane::core {
namespace {

// Bytes survive every way the buffer grows: in the heap, into a mapping of
// its own and from one mapping to a larger one, and they move with it.
TEST(ByteBuffer, KeepsItsBytesWhileGrowingPastEverySize) {
    std::string expected;
    ByteBuffer buffer;
    for (std::size_t piece = 0; expected.size() < (std::size_t{20} << 20); ++piece) {
        const std::string bytes(piece % 7 == 0 ? (std::size_t{3} << 20) : 4097, static_cast<char>('a' + piece % 26));
        expected += bytes;
        buffer.append(bytes);
        ASSERT_EQ(buffer.size(), expected.size());
    }
    EXPECT_TRUE(buffer.view() == expected);
    buffer.drop_front(5);
    buffer.truncate(buffer.size() - 5);
    EXPECT_TRUE(buffer.view() == std::string_view(expected).substr(5, expected.size() - 10));

    ByteBuffer moved = std::move(buffer);
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(moved.size(), expected.size() - 10);
    buffer = std::move(moved);
    EXPECT_EQ(buffer.view().substr(0, 3), std::string_view(expected).substr(5, 3));
}

}  // namespace
}  // namespace veltrane::core
