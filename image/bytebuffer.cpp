#include "image/bytebuffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace qtesk::image {

namespace {

// Large blocks are mapped with their pages made at once: taking them one fault at a time costs
// more than reading the file into them. Huge pages were tried and lose on fragmented memory,
// where the kernel stops to compact.
constexpr std::size_t MAP_FROM_BYTES = std::size_t{1} << 20;

}  // namespace

ByteBuffer::ByteBuffer(std::size_t size, Pages pages) : length(size) {
    if (size == 0) {
        return;
    }
    if (size >= MAP_FROM_BYTES) {
        const int populate = pages == Pages::AtOnce ? MAP_POPULATE : 0;
        void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | populate, -1, 0);
        if (block == MAP_FAILED) {
            throw std::bad_alloc();
        }
        bytes = static_cast<std::uint8_t*>(block);
        mapped = true;
        return;
    }
    bytes = static_cast<std::uint8_t*>(std::malloc(size));
    if (bytes == nullptr) {
        throw std::bad_alloc();
    }
}

ByteBuffer::ByteBuffer(const ByteBuffer& other) : ByteBuffer(other.length) {
    if (length != 0) {
        std::memcpy(bytes, other.bytes, length);
    }
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : bytes(std::exchange(other.bytes, nullptr)),
      length(std::exchange(other.length, 0)),
      mapped(std::exchange(other.mapped, false)) {}

ByteBuffer& ByteBuffer::operator=(const ByteBuffer& other) {
    if (this != &other) {
        *this = ByteBuffer(other);
    }
    return *this;
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    std::swap(bytes, other.bytes);
    std::swap(length, other.length);
    std::swap(mapped, other.mapped);
    return *this;
}

ByteBuffer& ByteBuffer::operator=(std::span<const std::uint8_t> from) {
    ByteBuffer copy(from.size());
    if (!from.empty()) {
        std::memcpy(copy.bytes, from.data(), from.size());
    }
    return *this = std::move(copy);
}

ByteBuffer::~ByteBuffer() {
    Release();
}

void ByteBuffer::Release() {
    if (mapped) {
        ::munmap(bytes, length);
    } else {
        std::free(bytes);
    }
}

bool operator==(const ByteBuffer& a, std::span<const std::uint8_t> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace qtesk::image
