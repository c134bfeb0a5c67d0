#pragma once

#include <cstdint>
#include <cstring>

namespace data {

// Little-endian unsigned numbers stored as bytes. Records built from these (and from byte arrays)
// have alignment 1 and no padding, so they can be laid over any byte address; values are moved
// in and out with memcpy-style accessors.
template <typename T>
struct LittleEndian {
    unsigned char bytes[sizeof(T)];

    T get() const
    {
        T v = 0;
        for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(bytes[i]) << (8 * i);
        return v;
    }
    void set(T v)
    {
        for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<unsigned char>(v >> (8 * i));
    }
};

using le16 = LittleEndian<uint16_t>;
using le32 = LittleEndian<uint32_t>;
using le64 = LittleEndian<uint64_t>;

static_assert(sizeof(le16) == 2 && alignof(le16) == 1);
static_assert(sizeof(le32) == 4 && alignof(le32) == 1);
static_assert(sizeof(le64) == 8 && alignof(le64) == 1);

inline uint32_t loadLE32(const void* p)
{
    le32 v;
    std::memcpy(&v, p, sizeof v);
    return v.get();
}

inline void storeLE32(void* p, uint32_t value)
{
    le32 v;
    v.set(value);
    std::memcpy(p, &v, sizeof v);
}

inline uint64_t loadLE64(const void* p)
{
    le64 v;
    std::memcpy(&v, p, sizeof v);
    return v.get();
}

inline void storeLE64(void* p, uint64_t value)
{
    le64 v;
    v.set(value);
    std::memcpy(p, &v, sizeof v);
}

}  // namespace data
