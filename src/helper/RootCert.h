#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "data/AuthScheme.h"
#include "data/ItemKRVRootCert.h"
#include "helper/DblkBase.h"
#include "helper/RootPubKeyData.h"

namespace helper {

class ProtKey;

// A root key slot lacks a key that the scheme needs ("ROOT public key N is missing").
class ErrorRootCert : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A root certificate over the image's bytes: the 272-byte metadata, which commits to the four
// root key slots by their SHA-256, followed by the root public-key data of the selected key. It
// is not signed; the device trusts it through the SHA-256 of its metadata (metaHash).
//
// Driver order: construct, setItem, load the four slots, build (fresh when a root key index was
// given); with an index: setEPK, setRandomNonce, finalize, selectRootKey, protectPubKeys when the
// run protects this certificate, metaHash.
class RootCert : public DblkBase {
public:
    static constexpr size_t kHashSize = data::kHashSize;
    static constexpr int kRootKeys = 4;

    // who: the owner word, "CHIPSET" or "DEVICE".
    RootCert(const data::AuthScheme& scheme, const std::string& who);
    ~RootCert() override;

    // Installs the certificate item (already attached to the image bytes) and attaches the block
    // over the same bytes.
    void setItem(const std::shared_ptr<data::ItemKRVRootCert>& item);
    const std::shared_ptr<data::ItemKRVRootCert>& item() const { return item_; }

    // Writes the metadata header, the metadata DUID and the DUID of the root public-key data, and
    // zeroes the reserved metadata bytes; with fresh also a random EPK pair and erased key blocks.
    void build(bool fresh);
    // 64 bytes into metadata bytes 144-207; null leaves them.
    void setEPK(const unsigned char* epk);
    unsigned char* epk() const;
    // 16 bytes into the nonce of the root public-key data; null leaves it.
    void setRandomNonce(const unsigned char* nonce);
    // Load a public key file into slot index (0 to 3).
    int loadRootPubRSA(int index, const char* path);
    int loadRootPubPQC(int index, const char* path);
    // Checks that every slot holds the keys of the scheme (ErrorRootCert otherwise) and records
    // the slot hashes in the metadata.
    void finalize();
    // Copies slot index's key index and key blocks into the certificate.
    void selectRootKey(int index);
    // Encrypts the nonce and key blocks of the root public-key data under a key derived from root
    // (256 bits), the slots' DUID hash and the two halves of the EPK pair.
    void protectPubKeys(const ProtKey& root);
    // Finalized: the SHA-256 of the metadata into out (allocated when empty; size must be 32).
    // Otherwise out is released: there is no hash yet.
    void metaHash(std::unique_ptr<unsigned char[]>& out, size_t size) const;

    bool finalized() const { return finalized_; }
    const RootPubKeyData& slot(int index) const;

private:
    static constexpr int kTemplateSlot = kRootKeys;

    __krv_rootcert_meta& meta() const;
    data::ItemKRVRootPubKeyData& pubKeyData() const;
    RootPubKeyData& checkedSlot(int index) const;

    data::AuthScheme scheme_;
    std::shared_ptr<data::ItemKRVRootCert> item_;
    bool finalized_ = false;
    std::array<std::unique_ptr<RootPubKeyData>, kRootKeys + 1> slots_;
    std::unique_ptr<ProtKey> protKey_;
};

}  // namespace helper
