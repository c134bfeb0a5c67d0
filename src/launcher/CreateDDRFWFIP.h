#pragma once

#include "launcher/Base.h"
#include "parser/CreateDDRFWFIP.h"

namespace launcher {

// The command "create-ddrfw-fip".
class CreateDDRFWFIP : public Base {
public:
    CreateDDRFWFIP();

    int run() override;

    // The parsed options, as typed fields.
    const parser::CreateDDRFWFIPOptions& options() const { return static_cast<const parser::CreateDDRFWFIP&>(*parser).opts; }
};

}  // namespace launcher
