#pragma once

#include <cstdint>
#include <memory>

#include "data/AuthScheme.h"
#include "data/krvblob/ItemKRVBlobBL2Core.h"
#include "image/Base.h"
#include "image/profile/KRVFamily.h"

namespace image {

// The BL2 core blob, last image of the first boot blob: nonce, BL2 payload and the doubly signed
// trailer. Item-backed families lay it out with data::ItemKRVBlobBL2Core under the run's scheme;
// ardo, corv and dask with constants made for "rsa,none" on both chains (BlobBL2CoreFixed).
class BlobBL2CoreBase : public Base {
public:
    void setDataBuffer(unsigned char* p, uint64_t n) override;
    uint64_t size() const override;
    // Where the 16-byte block nonce goes (offset 0).
    virtual unsigned char* randomNonce() const;
    // The exact size of the BL2 payload file.
    virtual uint64_t payloadSize() const;
    // Where the BL2 payload goes (offset 16).
    virtual unsigned char* payload() const;

    // The layout item; null for the fixed families.
    std::shared_ptr<data::ItemKRVBlobBL2CoreBase> item;

protected:
    BlobBL2CoreBase() = default;
    explicit BlobBL2CoreBase(std::shared_ptr<data::ItemKRVBlobBL2CoreBase> it) : item(std::move(it)) {}
};

// Item layer over a profile family: the family's BL2 core item under the run's scheme.
template <typename P>
class BlobBL2Core : public BlobBL2CoreBase {
public:
    explicit BlobBL2Core(const data::KRVScheme& scheme) : BlobBL2CoreBase(data::ItemKRVBlobBL2Core<P>::make(scheme)) {}
};

// Fixed layout: nonce, `payload` bytes and the "rsa,none" double trailer; `total` bytes in all.
class BlobBL2CoreFixed : public BlobBL2CoreBase {
public:
    // Records the bytes only: no item exists.
    void setDataBuffer(unsigned char* p, uint64_t n) override { Base::setDataBuffer(p, n); }
    uint64_t size() const override { return total_; }
    unsigned char* randomNonce() const override { return data(); }
    uint64_t payloadSize() const override { return payload_; }
    unsigned char* payload() const override { return data() == nullptr ? nullptr : data() + 16; }

protected:
    // Ends the run through the fatal routine when either half of the scheme is not "rsa,none".
    BlobBL2CoreFixed(const char* family, uint64_t total, uint64_t payload, const data::KRVScheme& scheme);

private:
    uint64_t total_;
    uint64_t payload_;
};

class BlobBL2CoreFamilyArdo : public BlobBL2CoreFixed {
public:
    explicit BlobBL2CoreFamilyArdo(const data::KRVScheme& scheme) : BlobBL2CoreFixed("ardo", 0x1F7F0, 0x1F3A0, scheme) {}
};

class BlobBL2CoreFamilyBelm : public BlobBL2CoreBase {
public:
    explicit BlobBL2CoreFamilyBelm(const data::KRVScheme& scheme)
        : BlobBL2CoreBase(data::ItemKRVBlobBL2Core<profile::KRVFamilyBelm>::make(scheme))
    {
    }
};

class BlobBL2CoreFamilyCorv : public BlobBL2CoreFixed {
public:
    explicit BlobBL2CoreFamilyCorv(const data::KRVScheme& scheme) : BlobBL2CoreFixed("corv", 0x237F0, 0x233A0, scheme) {}
};

class BlobBL2CoreFamilyDask : public BlobBL2CoreFixed {
public:
    explicit BlobBL2CoreFamilyDask(const data::KRVScheme& scheme) : BlobBL2CoreFixed("dask", 0x2CFF0, 0x2CBA0, scheme) {}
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
