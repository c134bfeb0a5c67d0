#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "data/Buffer.h"
#include "helper/SigningKeys.h"
#include "image/InputIntegrity.h"
#include "launcher/Base.h"
#include "parser/CreateDeviceFIP.h"

namespace data {
class ItemKRVLvlXCert;
}

namespace helper {
class LvlXCertSigned;
class ProtKey;
}  // namespace helper

namespace image {
class DeviceFIP;
class DeviceFIPHeaderBase;
}  // namespace image

namespace launcher {

// The command "create-device-fip": the level-3 certificates of both chains, the device FIP header
// (mini layout) and the BL30, BL40, BL31, BL32 and BL33 blobs of the device FIP, each signed,
// encrypted and checksummed, plus the ProtKeys that the key ladder derived.
class CreateDeviceFIP : public Command<parser::CreateDeviceFIP> {
public:
    // Header layouts as "header-layout" selects them.
    enum Layout : int { LayoutNone = 0, LayoutFull = 1, LayoutCompact = 2, LayoutMini = 3 };
    // Blobs in the order of the device FIP (KRNL is built but never written).
    enum Blob : size_t { BL30 = 0, BL40, BL31, BL32, BL33, KRNL, kBlobs };
    // Level-3 certificates: the chipset ones of BL40, BL31 and BL32, then the device ones.
    enum Cert : size_t {
        CsBL40 = 0, CsBL31, CsBL32,
        DvBL30, DvBL40, DvBL31, DvBL32, DvBL33, DvKRNL,
        kCerts
    };

    static constexpr uint64_t kKRNLBlockSize = 8192;

    CreateDeviceFIP();
    ~CreateDeviceFIP() override;

    int run() override;


    // A new level certificate item for one authentication scheme (detached).
    static std::shared_ptr<data::ItemKRVLvlXCert> makeLvlXCertItem(const data::AuthScheme& scheme);

private:
    // ---- state of the run; a slot whose option is absent stays empty ------------------------
    // Payload lengths in blob order BL30, BL40, BL31, BL32, BL33; the device FIP reads the first.
    std::array<uint64_t, 5> payloadLengths = {0x10000, 0x18000, 0x40000, 0x80000, 0x180000};
    std::array<std::unique_ptr<data::Buffer>, kBlobs> payloads;  // no option fills KRNL's
    data::Buffer krnlBlock;

    int layout = LayoutNone;
    std::shared_ptr<image::DeviceFIPHeaderBase> header;
    std::shared_ptr<image::DeviceFIP> fip;

    helper::SigningKeys chipsetLvl2Signers;
    helper::SigningKeys deviceLvl2Signers;
    std::unique_ptr<data::Buffer> chipsetLvl2EPK;
    std::unique_ptr<data::Buffer> deviceLvl2EPK;
    // Level-3 signers by blob: chipset ones for BL40, BL31, BL32; device ones for every blob
    // (no option fills KRNL's).
    std::array<helper::SigningKeys, kBlobs> chipsetLvl3Signers;
    std::array<helper::SigningKeys, kBlobs> deviceLvl3Signers;

    std::array<std::shared_ptr<helper::LvlXCertSigned>, kCerts> certs;
    std::array<std::unique_ptr<data::Buffer>, kCerts> certEPKs;

    std::unique_ptr<helper::ProtKey> chipsetRootKey1;
    std::unique_ptr<helper::ProtKey> deviceRootKey1;
    std::array<std::unique_ptr<helper::ProtKey>, kBlobs> derivedProtKeys;
    std::array<std::unique_ptr<helper::ProtKey>, kBlobs> payloadProtKeys;  // no option fills KRNL's

    std::unique_ptr<data::Buffer> headerNonce;
    std::array<std::unique_ptr<data::Buffer>, kCerts> certNonces;
    std::array<std::unique_ptr<data::Buffer>, kBlobs> blobNonces;  // no option fills KRNL's

    void checkOptions();
    void selectLayout();
    void loadPayloads();
    void loadSigningKeys();
    void loadLevel3CertInputs();
    void loadProtKeysAndNonces();
    void buildHeaderAndFIP();

    void fillHeaderCertTemplates();
    // Where each blob (BL30, BL40, BL31, BL32, BL33) lies in this run's device FIP, as its
    // table-of-contents entry records it.
    std::array<image::TocPlace, 5> tocLayout() const;
    void writeTocEntries();
    void buildChipsetLevel3Certs();
    void signChipsetLevel3Cert(size_t cert);
    void applyChipsetHeaderTemplate();
    void buildDeviceLevel3Certs();
    void signDeviceLevel3Cert(size_t cert);
    void buildHeaderBlock();
    void applyDeviceHeaderTemplate();
    // Steps 1 to 6 of a level-3 certificate over the chosen member of its header slot.
    void setUpLevel3Cert(size_t cert);
    // The certificate's row: labels, signers, control, nonce, EPK pair and key protection.
    LevelCertRow level3CertRow(size_t cert) const;

    void createTemplateBL30();
    void createTemplateBL40();
    void createTemplateBL31();
    void createTemplateBL32();
    void createTemplateBL33();
    void createSingleTemplate(size_t blob);
    void createDoubleTemplate(size_t blob);
    void loadInputBlobs();
    void buildBL30Blob();
    void buildBL40Blob();
    void buildBL31Blob();
    void buildBL32Blob();
    void buildBL33Blob();
    void buildSingleBlob(size_t blob);
    void buildDoubleBlob(size_t blob);
    void buildKRNLBlob();
    void storeProtKeys();
    void writeOutputs();

    // The blob's ProtKey rule: derived from the root key with its certificate's EPK pair, else its payload key.
    ProtKeyRule protKeyRule(size_t blob, const std::unique_ptr<helper::ProtKey>& root);
    bool readyMade(size_t blob) const;
};

}  // namespace launcher
