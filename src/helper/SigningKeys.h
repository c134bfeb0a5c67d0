#pragma once

#include <memory>

#include "helper/PQCBase.h"
#include "helper/RSABase.h"

namespace helper {

// The signers of one signature set; either may be empty (that area then stays zero).
struct SigningKeys {
    std::shared_ptr<RSABase> rsa;
    std::shared_ptr<PQCBase> pqc;
};

}  // namespace helper
