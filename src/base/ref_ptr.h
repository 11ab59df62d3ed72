// Shared ownership: one counted base and one smart reference.
//
// Storage that several holders share (paths, spans, bitmaps, gradient tables,
// compositions) derives from RefCounted<T> and is held through RefPtr<T>. The
// count lives in the object, so sharing needs no control block, and the last
// reference to let go deletes the object. A new object starts with no
// reference; the first RefPtr takes one. Copy-on-write holders ask
// isExclusive() before they write in place.
//
// Counts are atomic by default, so holders on different threads may copy and
// drop references at the same time. A type whose holders never leave one
// thread passes LocalCount and keeps plain increments.
//
// A static instance that every empty holder shares (empty paths, empty spans)
// is built with kStaticInstance: it is never counted, so the many holders
// that come and go each frame, on any thread, never write to it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace brix {

// A count with the operations of std::atomic<int32_t> that RefCounted uses,
// for objects that stay on one thread.
class LocalCount {
public:
    constexpr explicit LocalCount(int32_t value) : mValue(value) {}
    int32_t fetch_add(int32_t n, std::memory_order)
    {
        const int32_t old = mValue;
        mValue += n;
        return old;
    }
    int32_t fetch_sub(int32_t n, std::memory_order)
    {
        const int32_t old = mValue;
        mValue -= n;
        return old;
    }
    int32_t load(std::memory_order) const { return mValue; }

private:
    int32_t mValue;
};

// Tag of the constructor for static instances (above).
struct StaticInstance {};
inline constexpr StaticInstance kStaticInstance{};

template <class T, class Count = std::atomic<int32_t>>
class RefCounted {
public:
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    void ref() const
    {
        if (!isStaticInstance()) mRefs.fetch_add(1, std::memory_order_relaxed);
    }
    void unref() const
    {
        if (!isStaticInstance() && mRefs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete static_cast<const T*>(this);
    }
    // True when the caller's reference is the only one: nobody else can see a
    // write in place.
    bool isExclusive() const { return mRefs.load(std::memory_order_acquire) == 1; }
    // The number of references at this moment.
    int32_t refCount() const { return mRefs.load(std::memory_order_relaxed); }

protected:
    constexpr RefCounted() = default;
    // A static instance: its count stays at a value no counted object
    // reaches, so it is never deleted, and holders never see it exclusive, so
    // they copy before they write.
    constexpr explicit RefCounted(StaticInstance) : mRefs(kStaticCount) {}
    ~RefCounted() = default;

private:
    static constexpr int32_t kStaticCount = int32_t(1) << 30;
    bool isStaticInstance() const { return mRefs.load(std::memory_order_relaxed) == kStaticCount; }

    mutable Count mRefs{0};
};

// Holds one reference to a RefCounted object (or nothing).
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    // Takes a reference of its own.
    explicit RefPtr(T* p) : mPtr(p)
    {
        if (mPtr) mPtr->ref();
    }
    RefPtr(const RefPtr& o) : mPtr(o.mPtr)
    {
        if (mPtr) mPtr->ref();
    }
    RefPtr(RefPtr&& o) noexcept : mPtr(o.mPtr) { o.mPtr = nullptr; }
    ~RefPtr() { reset(); }
    // Copy, then swap: safe when o is this holder itself or holds the last
    // other reference.
    RefPtr& operator=(const RefPtr& o)
    {
        RefPtr(o).swap(*this);
        return *this;
    }
    RefPtr& operator=(RefPtr&& o) noexcept
    {
        RefPtr(std::move(o)).swap(*this);
        return *this;
    }

    void reset()
    {
        T* p = mPtr;
        mPtr = nullptr;
        if (p) p->unref();
    }
    void swap(RefPtr& o) noexcept { std::swap(mPtr, o.mPtr); }
    T* get() const { return mPtr; }
    T* operator->() const { return mPtr; }
    T& operator*() const { return *mPtr; }
    explicit operator bool() const { return mPtr != nullptr; }
    bool operator==(const RefPtr& o) const { return mPtr == o.mPtr; }
    bool operator!=(const RefPtr& o) const { return mPtr != o.mPtr; }

private:
    T* mPtr = nullptr;
};

// A new object held by its first reference; null when memory is short.
template <class T, class... Args>
RefPtr<T> makeRef(Args&&... args)
{
    return RefPtr<T>(new (std::nothrow) T(std::forward<Args>(args)...));
}

} // namespace brix
