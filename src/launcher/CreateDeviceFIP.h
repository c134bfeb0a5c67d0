#pragma once

#include "launcher/Base.h"
#include "parser/CreateDeviceFIP.h"

namespace launcher {

// The command "create-device-fip".
class CreateDeviceFIP : public Base {
public:
    CreateDeviceFIP();

    int run() override;

    // The parsed options, as typed fields.
    const parser::CreateDeviceFIPOptions& options() const { return static_cast<const parser::CreateDeviceFIP&>(*parser).opts; }
};

}  // namespace launcher
