#pragma once

#include <string>

#include "data/AuthScheme.h"

namespace testsupport {

// A run's scheme pair from its two texts: the chipset half, then the device half.
data::KRVScheme schemePair(const std::string& chipset, const std::string& device);

}  // namespace testsupport
