/*
 * Guards the constant layouts of the fixed families. Each check returns when the given chipset
 * scheme, or both halves of the pair, equal a default-constructed AuthScheme ("rsa,none").
 * Otherwise it ends the run through the fatal routine, naming the family, the image and the
 * schemes it was given.
 */
#include "image/FixedLayout.h"

#include <string>

#include "helper/Failure.h"

namespace image {

namespace {

const data::AuthScheme kFixed{};  // "rsa,none"

}  // namespace

void requireFixedChipsetScheme(const char* family, const char* image, const data::AuthScheme& chipset)
{
    if (chipset == kFixed) return;
    helper::Failure::fatal("KRV family %s lays out its %s for the chipset scheme \"rsa,none\" only, not \"%s\"",
                           family, image, data::toString(chipset).c_str());
}

void requireFixedScheme(const char* family, const char* image, const data::KRVScheme& scheme)
{
    // Both halves must match: a pair whose device half alone differs still fails.
    if (scheme.chipset == kFixed && scheme.device == kFixed) return;
    helper::Failure::fatal(
        "KRV family %s lays out its %s for the schemes \"rsa,none\" (chipset) and \"rsa,none\" (device) only, "
        "not \"%s\" and \"%s\"",
        family, image, data::toString(scheme.chipset).c_str(), data::toString(scheme.device).c_str());
}

}  // namespace image
