// An owned string that keeps short texts inline.
//
// Model records carry names ("nm"), ids and references. Most are short: up to
// 13 bytes are stored inside the record, longer texts in an owned heap copy.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brix {

class SmallString {
public:
    static constexpr size_t kInlineCapacity = 13;

    SmallString() { mInline[0] = '\0'; }
    ~SmallString() { release(); }
    SmallString(const SmallString&) = delete;
    SmallString& operator=(const SmallString&) = delete;
    SmallString(SmallString&& o) noexcept;
    SmallString& operator=(SmallString&& o) noexcept;

    // Copies length bytes of text; false (and the string left empty) when a
    // heap copy cannot be allocated. Embedded NULs are kept.
    bool assign(const char* text, size_t length);
    // Copies a NUL-terminated text (nullptr gives the empty string).
    bool assign(const char* text);
    void clear();

    const char* c_str() const { return mIsHeap ? mHeap : mInline; }
    size_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    bool isInline() const { return !mIsHeap; }

    bool equals(const char* text, size_t length) const;
    bool operator==(const SmallString& o) const { return equals(o.c_str(), o.size()); }
    bool operator!=(const SmallString& o) const { return !(*this == o); }

private:
    void release();

    union {
        char mInline[kInlineCapacity + 1];
        char* mHeap;
    };
    bool mIsHeap = false;
    uint32_t mSize = 0;
};

} // namespace brix
