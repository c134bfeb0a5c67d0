#pragma once

#include <string>

#include "data/AuthScheme.h"

namespace testsupport {

// The three scheme texts: classic only, classic with PQC, PQC only.
inline constexpr const char* kSchemes[] = {"rsa,none", "rsa,mldsa-draft1", "none,mldsa-draft1"};

// A run's scheme pair from its two texts: the chipset half, then the device half.
data::KRVScheme schemePair(const std::string& chipset, const std::string& device);

}  // namespace testsupport
