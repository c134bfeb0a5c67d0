#include "launcher/CreateDDRFWFIP.h"

namespace launcher {

CreateDDRFWFIP::CreateDDRFWFIP()
{
    name = "create-ddrfw-fip";
    description = "Create DDR Firmware FIP";
    parser = std::make_unique<parser::CreateDDRFWFIP>();
}

int CreateDDRFWFIP::run()
{
    notAvailable();
}

}  // namespace launcher
