#pragma once

#include <cstdint>
#include <memory>

#include "data/AuthScheme.h"
#include "data/krvblob/ItemKRVBlobBL2Core.h"
#include "image/PayloadBlock.h"
#include "image/profile/KRVFamily.h"

namespace image {

// The BL2 core blob, last image of the first boot blob: nonce, BL2 payload and the doubly signed
// trailer. Item-backed families lay it out with data::ItemKRVBlobBL2Core under the run's scheme;
// ardo, corv and dask with constants made for "rsa,none" on both chains (BlobBL2CoreFixed).
class BlobBL2CoreBase : public PayloadBlock<data::ItemKRVBlobBL2CoreBase, &data::KRVBlobBL2CoreFields::payload> {
protected:
    BlobBL2CoreBase() = default;
    using PayloadBlock::PayloadBlock;
};

// Item layer over a profile family: the family's BL2 core item under the run's scheme.
template <typename P>
class BlobBL2Core : public BlobBL2CoreBase {
public:
    explicit BlobBL2Core(const data::KRVScheme& scheme) : BlobBL2CoreBase(data::ItemKRVBlobBL2Core<P>::make(scheme)) {}
};

// Fixed layout: nonce, the family's payload bytes and the "rsa,none" double trailer; sizes from the
// family table.
class BlobBL2CoreFixed : public PayloadBlockFixed<BlobBL2CoreBase> {
protected:
    // Ends the run through the fatal routine when either half of the scheme is not "rsa,none".
    BlobBL2CoreFixed(int32_t family, const data::KRVScheme& scheme);
};

class BlobBL2CoreFamilyArdo : public BlobBL2CoreFixed {
public:
    explicit BlobBL2CoreFamilyArdo(const data::KRVScheme& scheme) : BlobBL2CoreFixed(profile::KRV_FAMILY_ARDO, scheme) {}
};

class BlobBL2CoreFamilyBelm : public BlobBL2Core<profile::KRVFamilyBelm> {
public:
    using BlobBL2Core::BlobBL2Core;
};

class BlobBL2CoreFamilyCorv : public BlobBL2CoreFixed {
public:
    explicit BlobBL2CoreFamilyCorv(const data::KRVScheme& scheme) : BlobBL2CoreFixed(profile::KRV_FAMILY_CORV, scheme) {}
};

class BlobBL2CoreFamilyDask : public BlobBL2CoreFixed {
public:
    explicit BlobBL2CoreFamilyDask(const data::KRVScheme& scheme) : BlobBL2CoreFixed(profile::KRV_FAMILY_DASK, scheme) {}
};

class BlobBL2CoreFamilyFenn : public BlobBL2Core<profile::KRVFamilyFenn> {
public:
    using BlobBL2Core::BlobBL2Core;
};

class BlobBL2CoreFamilyElvo : public BlobBL2Core<profile::KRVFamilyElvo> {
public:
    using BlobBL2Core::BlobBL2Core;
};

class BlobBL2CoreFamilyGral : public BlobBL2Core<profile::KRVFamilyGral> {
public:
    using BlobBL2Core::BlobBL2Core;
};

}  // namespace image
