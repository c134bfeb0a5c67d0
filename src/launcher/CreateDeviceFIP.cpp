#include "launcher/CreateDeviceFIP.h"

namespace launcher {

CreateDeviceFIP::CreateDeviceFIP()
{
    name = "create-device-fip";
    description = "Create Device FIP";
    parser = std::make_unique<parser::CreateDeviceFIP>();
}

int CreateDeviceFIP::run()
{
    notAvailable();
}

}  // namespace launcher
