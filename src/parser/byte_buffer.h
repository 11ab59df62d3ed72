// An owned block of bytes whose allocation can fail.
//
// Sizes of decoded images and unpacked archives come from documents; the
// buffers are malloc'd so that a failed allocation is an empty result instead
// of an abort.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace brix {

class ByteBuffer {
public:
    ByteBuffer() = default;
    ~ByteBuffer() { std::free(mData); }
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ByteBuffer(ByteBuffer&& o) noexcept : mData(o.mData), mSize(o.mSize)
    {
        o.mData = nullptr;
        o.mSize = 0;
    }
    ByteBuffer& operator=(ByteBuffer&& o) noexcept
    {
        if (this != &o) {
            std::free(mData);
            mData = o.mData;
            mSize = o.mSize;
            o.mData = nullptr;
            o.mSize = 0;
        }
        return *this;
    }

    // Replaces the content by size uninitialised bytes; false (and empty)
    // when memory is short.
    bool allocate(size_t size)
    {
        std::free(mData);
        mData = size ? static_cast<uint8_t*>(std::malloc(size)) : nullptr;
        mSize = mData ? size : 0;
        return mData || size == 0;
    }
    // Changes the size keeping the first bytes; false (content unchanged)
    // when memory is short.
    bool resize(size_t size)
    {
        if (size == 0) {
            std::free(mData);
            mData = nullptr;
            mSize = 0;
            return true;
        }
        void* p = std::realloc(mData, size);
        if (!p) return false;
        mData = static_cast<uint8_t*>(p);
        mSize = size;
        return true;
    }

    uint8_t* data() { return mData; }
    const uint8_t* data() const { return mData; }
    char* chars() { return reinterpret_cast<char*>(mData); }
    size_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }

private:
    uint8_t* mData = nullptr;
    size_t mSize = 0;
};

} // namespace brix
