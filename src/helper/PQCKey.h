#pragma once

#include "helper/PQCBase.h"

namespace helper {

// A post-quantum signer whose key comes from a key file.
class PQCKey : public PQCBase {};

}  // namespace helper
