#include "launcher/CreateBootBlobs.h"

namespace launcher {

CreateBootBlobs::CreateBootBlobs()
{
    name = "create-boot-blobs";
    description = "Create 1st Boot Blob, BL2E and BL2X";
    parser = std::make_unique<parser::CreateBootBlobs>();
}

int CreateBootBlobs::run()
{
    notAvailable();
}

}  // namespace launcher
