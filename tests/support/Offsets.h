#pragma once

#include <cstdint>
#include <vector>

#include "data/ItemBase.h"

namespace testsupport {

// Where an item lies from `base`; -1 for an item that is not attached.
int64_t offsetIn(const data::ItemBase& item, const unsigned char* base);

// Where an address lies in `bytes`; -1 outside them.
int64_t offsetIn(const void* p, const std::vector<unsigned char>& bytes);

}  // namespace testsupport
