#pragma once

#include <cstdint>
#include <memory>

#include "data/AuthScheme.h"
#include "data/ItemChipsetInitParams.h"
#include "image/PayloadBlock.h"
#include "image/profile/KRVFamily.h"

namespace image {

// Chipset initialisation parameters: a data block of nonce, payload ("payload.d") and a singly signed
// trailer.
// Item-backed families lay it out with data::ItemChipsetInitParams under the chipset half of the run's scheme;
// ardo, corv and dask with constants made for "rsa,none" (ChipsetInitParamsFixed).
class ChipsetInitParamsBase : public PayloadBlock<data::ItemChipsetInitParams, &data::ChipsetInitParamsFields::payload_d> {
protected:
    ChipsetInitParamsBase() = default;
    using PayloadBlock::PayloadBlock;
};

// Item layer over a profile family: the item takes the profile's payload size.
template <typename P>
class ChipsetInitParams : public ChipsetInitParamsBase {
public:
    explicit ChipsetInitParams(const data::AuthScheme& chipset)
        : ChipsetInitParamsBase(std::make_shared<data::ItemChipsetInitParams>(chipset, P::profile.chipsetInitPayloadSize))
    {
    }
};

// Fixed layout: nonce, the family's payload bytes and the "rsa,none" trailer; sizes from the family table.
class ChipsetInitParamsFixed : public PayloadBlockFixed<ChipsetInitParamsBase> {
protected:
    // Ends the run through the fatal routine when the chipset scheme is not "rsa,none".
    ChipsetInitParamsFixed(int32_t family, const data::AuthScheme& chipset);
};

class ChipsetInitParamsFamilyArdo : public ChipsetInitParamsFixed {
public:
    explicit ChipsetInitParamsFamilyArdo(const data::AuthScheme& chipset) : ChipsetInitParamsFixed(profile::KRV_FAMILY_ARDO, chipset) {}
};

class ChipsetInitParamsFamilyBelm : public ChipsetInitParams<profile::KRVFamilyBelm> {
public:
    using ChipsetInitParams::ChipsetInitParams;
};

class ChipsetInitParamsFamilyCorv : public ChipsetInitParamsFixed {
public:
    explicit ChipsetInitParamsFamilyCorv(const data::AuthScheme& chipset) : ChipsetInitParamsFixed(profile::KRV_FAMILY_CORV, chipset) {}
};

class ChipsetInitParamsFamilyDask : public ChipsetInitParamsFixed {
public:
    explicit ChipsetInitParamsFamilyDask(const data::AuthScheme& chipset) : ChipsetInitParamsFixed(profile::KRV_FAMILY_DASK, chipset) {}
};

class ChipsetInitParamsFamilyFenn : public ChipsetInitParams<profile::KRVFamilyFenn> {
public:
    using ChipsetInitParams::ChipsetInitParams;
};

class ChipsetInitParamsFamilyElvo : public ChipsetInitParams<profile::KRVFamilyElvo> {
public:
    using ChipsetInitParams::ChipsetInitParams;
};

class ChipsetInitParamsFamilyGral : public ChipsetInitParams<profile::KRVFamilyGral> {
public:
    using ChipsetInitParams::ChipsetInitParams;
};

}  // namespace image
