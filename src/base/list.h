// A growable array whose growth can fail.
//
// Model lists (keyframes, path points, gradient floats, child pointers) grow
// while a document is read. Their sizes come from the document, so growth
// uses malloc/realloc and reports failure instead of aborting; the caller
// takes its empty result.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace brix {

template <class T>
class List {
public:
    List() = default;
    ~List()
    {
        clear();
        std::free(mData);
    }
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    List(List&& o) noexcept : mData(o.mData), mSize(o.mSize), mCapacity(o.mCapacity)
    {
        o.mData = nullptr;
        o.mSize = o.mCapacity = 0;
    }
    List& operator=(List&& o) noexcept
    {
        if (this != &o) {
            clear();
            std::free(mData);
            mData = o.mData;
            mSize = o.mSize;
            mCapacity = o.mCapacity;
            o.mData = nullptr;
            o.mSize = o.mCapacity = 0;
        }
        return *this;
    }

    uint32_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    T* data() { return mData; }
    const T* data() const { return mData; }
    T& operator[](uint32_t i) { return mData[i]; }
    const T& operator[](uint32_t i) const { return mData[i]; }
    T* begin() { return mData; }
    T* end() { return mData + mSize; }
    const T* begin() const { return mData; }
    const T* end() const { return mData + mSize; }
    T& front() { return mData[0]; }
    const T& front() const { return mData[0]; }
    T& back() { return mData[mSize - 1]; }
    const T& back() const { return mData[mSize - 1]; }

    // Makes room for at least n elements; false when memory is short.
    bool reserve(uint32_t n)
    {
        if (n <= mCapacity) return true;
        if (n > kMaxElements) return false;
        return relocate(n);
    }

    // False (and nothing appended) when memory is short.
    bool push(const T& v)
    {
        if (mSize == mCapacity && !grow()) return false;
        new (mData + mSize) T(v);
        ++mSize;
        return true;
    }
    bool push(T&& v)
    {
        if (mSize == mCapacity && !grow()) return false;
        new (mData + mSize) T(std::move(v));
        ++mSize;
        return true;
    }
    // Appends a value-initialised element; nullptr when memory is short.
    T* pushDefault()
    {
        if (mSize == mCapacity && !grow()) return nullptr;
        T* slot = new (mData + mSize) T();
        ++mSize;
        return slot;
    }

    void popBack()
    {
        if (mSize == 0) return;
        --mSize;
        mData[mSize].~T();
    }

    // Removes the first n elements, keeping the order of the rest.
    void eraseFront(uint32_t n)
    {
        if (n > mSize) n = mSize;
        for (uint32_t i = 0; i < n; ++i) mData[i].~T();
        if constexpr (std::is_trivially_copyable_v<T>) {
            std::memmove(static_cast<void*>(mData), mData + n, (mSize - n) * sizeof(T));
        } else {
            for (uint32_t i = n; i < mSize; ++i) {
                new (mData + i - n) T(std::move(mData[i]));
                mData[i].~T();
            }
        }
        mSize -= n;
    }

    // Destroys the elements; the capacity is kept.
    void clear()
    {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (uint32_t i = 0; i < mSize; ++i) mData[i].~T();
        }
        mSize = 0;
    }

    // Replaces the content by a copy of other's; false (and this emptied) when
    // memory is short.
    bool assign(const List& other)
    {
        if (this == &other) return true;
        clear();
        if (!reserve(other.mSize)) return false;
        for (uint32_t i = 0; i < other.mSize; ++i) new (mData + i) T(other.mData[i]);
        mSize = other.mSize;
        return true;
    }

private:
    static constexpr uint32_t kMaxElements = 0x7fffffffu / (sizeof(T) < 8 ? 8 : sizeof(T));

    bool grow()
    {
        if (mCapacity >= kMaxElements) return false;
        uint32_t next = mCapacity < 4 ? 4 : mCapacity + mCapacity / 2;
        if (next > kMaxElements) next = kMaxElements;
        return relocate(next);
    }

    bool relocate(uint32_t capacity)
    {
        if constexpr (std::is_trivially_copyable_v<T>) {
            void* p = std::realloc(static_cast<void*>(mData), size_t(capacity) * sizeof(T));
            if (!p) return false;
            mData = static_cast<T*>(p);
        } else {
            T* p = static_cast<T*>(std::malloc(size_t(capacity) * sizeof(T)));
            if (!p) return false;
            for (uint32_t i = 0; i < mSize; ++i) {
                new (p + i) T(std::move(mData[i]));
                mData[i].~T();
            }
            std::free(mData);
            mData = p;
        }
        mCapacity = capacity;
        return true;
    }

    T* mData = nullptr;
    uint32_t mSize = 0;
    uint32_t mCapacity = 0;
};

} // namespace brix
