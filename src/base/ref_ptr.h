// A pointer holding one reference to an object with an intrusive count
// (ref/unref). Intrusive, so sharing needs no control-block allocation.
#pragma once

#include <utility>

namespace brix {

template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    // Takes over a reference the caller already holds.
    static RefPtr adopt(T* p)
    {
        RefPtr r;
        r.mPtr = p;
        return r;
    }
    // Adds a reference of its own.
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
    RefPtr& operator=(const RefPtr& o)
    {
        if (o.mPtr) o.mPtr->ref();
        reset();
        mPtr = o.mPtr;
        return *this;
    }
    RefPtr& operator=(RefPtr&& o) noexcept
    {
        if (this != &o) {
            reset();
            mPtr = o.mPtr;
            o.mPtr = nullptr;
        }
        return *this;
    }

    void reset()
    {
        T* p = mPtr;
        mPtr = nullptr;
        if (p) p->unref();
    }
    T* get() const { return mPtr; }
    T* operator->() const { return mPtr; }
    T& operator*() const { return *mPtr; }
    explicit operator bool() const { return mPtr != nullptr; }

private:
    T* mPtr = nullptr;
};

} // namespace brix
