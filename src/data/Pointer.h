#pragma once

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include "data/Invariant.h"
#include "data/ItemBase.h"

namespace data {

// Leaf item: a run of `count` elements of a plain record or byte array T.
// T must have alignment 1 (records of le32 fields and byte arrays), so ref() is valid at any address.
template <typename T>
class Pointer : public ItemBase {
    static_assert(alignof(T) == 1, "leaf records must have alignment 1");
    static_assert(std::is_trivially_copyable_v<T>, "leaf records must be plain bytes");

public:
    explicit Pointer(uint64_t count = 1) { setCount(count); }

    uint64_t size() const override { return count_ * sizeof(T); }

    bool attach(void* p, uint64_t n) override
    {
        VORN_INVARIANT(n == size());
        VORN_INVARIANT(p != nullptr || n == 0);
        data_ = static_cast<unsigned char*>(p);
        return true;
    }

    void detach() override { data_ = nullptr; }

    // The single element at the attached address.
    T& ref() const
    {
        if (data_ == nullptr) throw std::runtime_error("ERROR: nullptr");
        if (count_ != 1) throw std::runtime_error("ERROR: Pointer: cannot reference data when N != 1");
        return *reinterpret_cast<T*>(data_);
    }

    // Changes the element count; only while detached.
    void resize(uint64_t count)
    {
        if (data_ != nullptr) throw std::runtime_error("ERROR: cannot resize after attached");
        setCount(count);
    }

    uint64_t count() const { return count_; }
    // Raw attached bytes (null while detached), for hashing, signing, encryption and copies.
    unsigned char* data() const { return data_; }

private:
    void setCount(uint64_t count)
    {
        VORN_INVARIANT(count <= std::numeric_limits<uint64_t>::max() / sizeof(T));
        count_ = count;
    }

    uint64_t count_ = 1;
};

}  // namespace data
