#pragma once

#include <cstdint>
#include <memory>

#include "data/AuthScheme.h"
#include "data/ItemKRVRootPubKeyData.h"
#include "helper/DblkBase.h"

namespace helper {

class MLDSAKey;
class RSAKey;

// One root key slot: a plain block (no nonce, no checksum) over its own storage, laid out as the
// root public-key data of the scheme. Before a key is loaded each key block has a zero header and
// a body of 0xFF bytes; loading writes the key block, the slot index and the DUID.
class RootPubKeyData : public DblkBase {
public:
    // index: 0 to 3; any other value ends the run.
    RootPubKeyData(const data::AuthScheme& scheme, int index);
    ~RootPubKeyData() override;

    // Builds the item, gives the block zero-filled storage of the item's size and attaches the
    // item to it, then marks the key bodies erased.
    void allocate();
    // Zeroes the whole slot, then marks the key bodies erased again.
    void reset();
    // Load a public key file and write its block into the slot (an ML-DSA block only when the
    // scheme has one, likewise the RSA block). A non-zero result (a null path) changes nothing.
    int loadPubRSA(const char* path);
    int loadPubPQC(const char* path);
    // SHA-256 of every byte of the slot.
    void keyHash(unsigned char dst[32]) const;
    // The first 16 bytes of the DUID hash into "duid".
    void writeDUID() override;

    int index() const { return index_; }
    bool rsaLoaded() const { return rsaLoaded_; }
    bool pqcLoaded() const { return pqcLoaded_; }
    // The loaded keys (null: none loaded).
    const RSAKey* rsaKey() const { return rsa_.get(); }
    MLDSAKey* pqcKey() const { return pqc_.get(); }
    data::ItemKRVRootPubKeyData& item() const;

private:
    data::AuthScheme scheme_;
    int index_;
    std::unique_ptr<RSAKey> rsa_;
    std::shared_ptr<MLDSAKey> pqc_;
    bool rsaLoaded_ = false;
    bool pqcLoaded_ = false;
    std::shared_ptr<data::ItemKRVRootPubKeyData> item_;
};

}  // namespace helper
