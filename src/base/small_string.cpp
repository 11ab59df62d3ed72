/*
 * Implements moves and copying for SmallString: texts up to kInlineCapacity bytes sit in the
 * inline buffer, longer ones in a malloc'd NUL-terminated copy marked by mIsHeap. Moves hand the
 * heap pointer over and leave the source empty and inline, so it frees nothing. release frees and
 * resets the state, and assign copies the text aside before calling it.
 */
#include "base/small_string.h"

#include <cstdlib>
#include <cstring>

namespace brix {

SmallString::SmallString(SmallString&& o) noexcept : mIsHeap(o.mIsHeap), mSize(o.mSize)
{
    if (mIsHeap) mHeap = o.mHeap;
    else std::memcpy(mInline, o.mInline, sizeof mInline);
    o.mIsHeap = false;
    o.mSize = 0;
    o.mInline[0] = '\0';
}

SmallString& SmallString::operator=(SmallString&& o) noexcept
{
    if (this == &o) return *this;
    release();
    mIsHeap = o.mIsHeap;
    mSize = o.mSize;
    if (mIsHeap) mHeap = o.mHeap;
    else std::memcpy(mInline, o.mInline, sizeof mInline);
    o.mIsHeap = false;
    o.mSize = 0;
    o.mInline[0] = '\0';
    return *this;
}

void SmallString::release()
{
    if (mIsHeap) std::free(mHeap);
    mIsHeap = false;
    mSize = 0;
    mInline[0] = '\0';
}

void SmallString::clear() { release(); }

bool SmallString::assign(const char* text, size_t length)
{
    if (!text || length == 0) {
        release();
        return true;
    }
    // Lengths above UINT32_MAX - 1 cannot fit mSize, so the string is emptied and false returned.
    if (length > UINT32_MAX - 1) {
        release();
        return false;
    }
    // The text may be this string's own: copy it before releasing.
    if (length <= kInlineCapacity) {
        char copy[kInlineCapacity + 1];
        std::memcpy(copy, text, length);
        release();
        std::memcpy(mInline, copy, length);
        mInline[length] = '\0';
    } else {
        char* copy = static_cast<char*>(std::malloc(length + 1));
        if (!copy) {
            release();
            return false;
        }
        std::memcpy(copy, text, length);
        copy[length] = '\0';
        release();
        mHeap = copy;
        mIsHeap = true;
    }
    mSize = static_cast<uint32_t>(length);
    return true;
}

bool SmallString::assign(const char* text) { return assign(text, text ? std::strlen(text) : 0); }

bool SmallString::equals(const char* text, size_t length) const
{
    // Sizes are compared first, and two empty strings are equal without touching either text.
    if (length != mSize) return false;
    return length == 0 || std::memcmp(c_str(), text, length) == 0;
}

} // namespace brix
