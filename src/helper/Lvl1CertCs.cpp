/*
 * Sets up a chipset level-1 certificate, then its default word 6.
 */
#include "helper/Lvl1CertCs.h"

namespace helper {

void Lvl1CertCs::init(const char* label, bool fresh)
{
    LvlXCertSigned::init(label, fresh);
    items().fields().data->ref().word[6].set(kDefaultWord6);
}

}  // namespace helper
