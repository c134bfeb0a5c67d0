/*
 * Builds a KRVScheme pair by parsing each half's text with parseAuthScheme.
 */
#include "support/Schemes.h"

namespace testsupport {

data::KRVScheme schemePair(const std::string& chipset, const std::string& device)
{
    data::KRVScheme s;
    s.chipset = data::parseAuthScheme(chipset);
    s.device = data::parseAuthScheme(device);
    return s;
}

}  // namespace testsupport
