#pragma once

#include <cstdint>
#include <memory>

#include "data/AuthScheme.h"
#include "data/ItemDDRFwData.h"
#include "image/PayloadBlock.h"
#include "image/profile/KRVFamily.h"

namespace image {

// DDR firmware and data: a data block of nonce, payload ("payload") and a singly signed trailer.
// Item-backed families lay it out with data::ItemDDRFwData under the chipset half of the run's scheme;
// ardo, corv and dask with constants made for "rsa,none" (DDRFwDataFixed).
class DDRFwDataBase : public PayloadBlock<data::ItemDDRFwData, &data::DDRFwDataFields::payload> {
protected:
    DDRFwDataBase() = default;
    using PayloadBlock::PayloadBlock;
};

// Item layer over a profile family: the item takes the profile's payload size.
template <typename P>
class DDRFwData : public DDRFwDataBase {
public:
    explicit DDRFwData(const data::AuthScheme& chipset)
        : DDRFwDataBase(std::make_shared<data::ItemDDRFwData>(chipset, P::profile.ddrFwPayloadSize))
    {
    }
};

// Fixed layout: nonce, the family's payload bytes and the "rsa,none" trailer; sizes from the family table.
class DDRFwDataFixed : public PayloadBlockFixed<DDRFwDataBase> {
protected:
    // Ends the run through the fatal routine when the chipset scheme is not "rsa,none".
    DDRFwDataFixed(int32_t family, const data::AuthScheme& chipset);
};

class DDRFwDataFamilyArdo : public DDRFwDataFixed {
public:
    explicit DDRFwDataFamilyArdo(const data::AuthScheme& chipset) : DDRFwDataFixed(profile::KRV_FAMILY_ARDO, chipset) {}
};

class DDRFwDataFamilyBelm : public DDRFwData<profile::KRVFamilyBelm> {
public:
    using DDRFwData::DDRFwData;
};

class DDRFwDataFamilyCorv : public DDRFwDataFixed {
public:
    explicit DDRFwDataFamilyCorv(const data::AuthScheme& chipset) : DDRFwDataFixed(profile::KRV_FAMILY_CORV, chipset) {}
};

class DDRFwDataFamilyDask : public DDRFwDataFixed {
public:
    explicit DDRFwDataFamilyDask(const data::AuthScheme& chipset) : DDRFwDataFixed(profile::KRV_FAMILY_DASK, chipset) {}
};

class DDRFwDataFamilyFenn : public DDRFwData<profile::KRVFamilyFenn> {
public:
    using DDRFwData::DDRFwData;
};

class DDRFwDataFamilyElvo : public DDRFwData<profile::KRVFamilyElvo> {
public:
    using DDRFwData::DDRFwData;
};

class DDRFwDataFamilyGral : public DDRFwData<profile::KRVFamilyGral> {
public:
    using DDRFwData::DDRFwData;
};

}  // namespace image
