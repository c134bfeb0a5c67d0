#pragma once

#include "helper/LvlXCertSigned.h"

namespace helper {

// The chipset level-1 certificate: a signed level certificate whose initialisation also writes
// 0x10470 into word 6 (bytes 24-27) of its certificate data; the driver later replaces it with
// the BL2X blob size.
class Lvl1CertCs : public LvlXCertSigned {
public:
    static constexpr uint32_t kDefaultWord6 = 0x10470;

    using LvlXCertSigned::LvlXCertSigned;

    void init(const char* label, bool fresh) override;
};

}  // namespace helper
