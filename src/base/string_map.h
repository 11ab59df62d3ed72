// A hash map from text keys to plain values (pointers and small records).
//
// Used for the assets of a composition (keyed by asset id) and for the easing
// curves shared while one document is read. The map owns copies of its keys;
// growth uses malloc and reports failure instead of aborting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace brix {

template <class V>
class StringMap {
    static_assert(std::is_trivially_copyable_v<V>, "values are moved with memcpy");

public:
    StringMap() = default;
    ~StringMap()
    {
        clear();
        std::free(mSlots);
    }
    StringMap(const StringMap&) = delete;
    StringMap& operator=(const StringMap&) = delete;

    uint32_t size() const { return mCount; }
    bool empty() const { return mCount == 0; }

    // The value stored under the key, or nullptr.
    V* find(const char* key, size_t length)
    {
        Slot* s = lookup(key, length, hashOf(key, length));
        return s && s->key ? &s->value : nullptr;
    }
    const V* find(const char* key, size_t length) const { return const_cast<StringMap*>(this)->find(key, length); }
    V* find(const char* key) { return find(key, std::strlen(key)); }
    const V* find(const char* key) const { return find(key, std::strlen(key)); }

    // Stores the value under the key, replacing an earlier value. False when
    // memory is short (the map is then unchanged).
    bool set(const char* key, size_t length, const V& value)
    {
        if (!reserveOneMore()) return false;
        const uint32_t h = hashOf(key, length);
        Slot* s = lookup(key, length, h);
        if (!s->key) {
            char* copy = static_cast<char*>(std::malloc(length + 1));
            if (!copy) return false;
            if (length) std::memcpy(copy, key, length);
            copy[length] = '\0';
            s->key = copy;
            s->length = length;
            s->hash = h;
            ++mCount;
        }
        s->value = value;
        return true;
    }
    bool set(const char* key, const V& value) { return set(key, std::strlen(key), value); }

    // Calls fn(key, length, value) for every entry, in no particular order.
    template <class Fn>
    void forEach(Fn&& fn) const
    {
        for (uint32_t i = 0; i < mCapacity; ++i) {
            const Slot& s = mSlots[i];
            if (s.key) fn(static_cast<const char*>(s.key), s.length, s.value);
        }
    }

    void clear()
    {
        for (uint32_t i = 0; i < mCapacity; ++i) {
            std::free(mSlots[i].key);
            mSlots[i].key = nullptr;
        }
        mCount = 0;
    }

private:
    struct Slot {
        char* key;
        size_t length;
        uint32_t hash;
        V value;
    };

    static uint32_t hashOf(const char* key, size_t length)
    {
        // FNV-1a: short keys, no need for more.
        uint32_t h = 2166136261u;
        for (size_t i = 0; i < length; ++i) {
            h ^= static_cast<unsigned char>(key[i]);
            h *= 16777619u;
        }
        return h;
    }

    // The slot holding the key, or the empty slot where it would go; nullptr
    // only when the table has no slots.
    Slot* lookup(const char* key, size_t length, uint32_t h) const
    {
        if (mCapacity == 0) return nullptr;
        const uint32_t mask = mCapacity - 1;
        for (uint32_t i = h & mask;; i = (i + 1) & mask) {
            Slot* s = &mSlots[i];
            if (!s->key) return s;
            if (s->hash == h && s->length == length && std::memcmp(s->key, key, length) == 0) return s;
        }
    }

    // Keeps the table at most half full.
    bool reserveOneMore()
    {
        if (mCapacity != 0 && (uint64_t(mCount) + 1) * 2 <= mCapacity) return true;
        if (mCapacity >= (1u << 30)) return false;
        const uint32_t capacity = mCapacity ? mCapacity * 2 : 16;
        Slot* slots = static_cast<Slot*>(std::calloc(capacity, sizeof(Slot)));
        if (!slots) return false;
        Slot* old = mSlots;
        const uint32_t oldCapacity = mCapacity;
        mSlots = slots;
        mCapacity = capacity;
        for (uint32_t i = 0; i < oldCapacity; ++i) {
            if (!old[i].key) continue;
            Slot* s = lookup(old[i].key, old[i].length, old[i].hash);
            *s = old[i];
        }
        std::free(old);
        return true;
    }

    Slot* mSlots = nullptr;
    uint32_t mCapacity = 0;
    uint32_t mCount = 0;
};

} // namespace brix
