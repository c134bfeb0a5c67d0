#pragma once

#include "launcher/Base.h"

namespace launcher {

// The commands in the order the usage text lists them.
inline constexpr int commandCount = 3;
extern Base* const commandTable[commandCount];

}  // namespace launcher
