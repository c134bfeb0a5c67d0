#include "image/Base.h"

#include "data/Invariant.h"
#include "helper/Failure.h"

namespace image {

void Base::setDataBuffer(unsigned char* p, uint64_t n)
{
    // The whole count is compared: a count that only matches in its low 32 bits is refused too.
    if (n != size()) {
        helper::Failure::fatal("incorrect size of Data Buffer - %llu\n", static_cast<unsigned long long>(n));
    }
    VORN_INVARIANT(n <= 0xFFFFFFFFu);
    VORN_INVARIANT(p != nullptr || n == 0);
    data_ = p;
    size_ = static_cast<uint32_t>(n);
}

}  // namespace image
