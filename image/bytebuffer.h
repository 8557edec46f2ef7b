#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qtesk::image {

// An owned block of bytes whose fresh contents are not zeroed first: a file is read straight
// into it, so filling it twice would only cost time. Copies are deep.
class ByteBuffer {
public:
    using value_type = std::uint8_t;
    using iterator = std::uint8_t*;
    using const_iterator = const std::uint8_t*;

    // When a large block's pages are made: all at once by the kernel, or each where it is first
    // written, which is faster when several threads fill their own parts side by side.
    enum class Pages { AtOnce, OnFirstTouch };

    ByteBuffer() = default;
    // size bytes of unspecified value; throws std::bad_alloc.
    explicit ByteBuffer(std::size_t size, Pages pages = Pages::AtOnce);
    ByteBuffer(const ByteBuffer& other);
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(const ByteBuffer& other);
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(std::span<const std::uint8_t> bytes);
    ~ByteBuffer();

    std::uint8_t* data() { return bytes; }
    const std::uint8_t* data() const { return bytes; }
    std::size_t size() const { return length; }
    bool empty() const { return length == 0; }
    iterator begin() { return bytes; }
    iterator end() { return bytes + length; }
    const_iterator begin() const { return bytes; }
    const_iterator end() const { return bytes + length; }
    const std::uint8_t& back() const { return bytes[length - 1]; }
    std::uint8_t& operator[](std::size_t at) { return bytes[at]; }
    const std::uint8_t& operator[](std::size_t at) const { return bytes[at]; }
    operator std::span<const std::uint8_t>() const { return {bytes, length}; }

    friend bool operator==(const ByteBuffer& a, std::span<const std::uint8_t> b);
    // Spelled out, or comparing two buffers would find the one above both ways round.
    friend bool operator==(const ByteBuffer& a, const ByteBuffer& b) {
        return a == std::span<const std::uint8_t>(b);
    }

private:
    void Release();

    std::uint8_t* bytes = nullptr;
    std::size_t length = 0;
    bool mapped = false;
};

}  // namespace qtesk::image
