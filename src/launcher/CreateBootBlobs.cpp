#include "launcher/CreateBootBlobs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "data/Invariant.h"
#include "data/ItemKRVLvlXCert.h"
#include "data/ItemKRVLvlXCertNoSig.h"
#include "data/ItemKRVRootCert.h"
#include "data/Texts.h"
#include "helper/CmnHdr.h"
#include "helper/DblkBase.h"
#include "helper/DblkSignDouble.h"
#include "helper/DblkSignSingle.h"
#include "helper/Failure.h"
#include "helper/Lvl1CertCs.h"
#include "helper/LvlXCertNoSig.h"
#include "helper/LvlXCertSigned.h"
#include "helper/ProtKey.h"
#include "helper/RNG.h"
#include "helper/RootCert.h"
#include "image/BB1st.h"
#include "image/Families.h"

namespace launcher {

namespace {

const unsigned char* dataOf(const std::unique_ptr<data::Buffer>& b) { return b ? b->data() : nullptr; }

// Copies one part of the reference first boot blob over the same part of this run's blob. A
// reference part laid out under the blob-input scheme may be longer than this run's part (its
// leading bytes are taken, as the block layout puts the device set's RSA area first) but never
// shorter: that copy would read past the part.
void copyPart(unsigned char* to, uint64_t toSize, const unsigned char* from, uint64_t fromSize, const char* what)
{
    if (fromSize < toSize) {
        helper::Failure::fatal(
            "%s of REFERENCE: 1ST BOOT BLOB (%llu bytes under blobin-device-authen-algorithm) is smaller than the one of "
            "this run (%llu bytes)",
            what, static_cast<unsigned long long>(fromSize), static_cast<unsigned long long>(toSize));
    }
    std::memcpy(to, from, toSize);
}

}  // namespace

CreateBootBlobs::CreateBootBlobs()
{
    name = "create-boot-blobs";
    description = "Create 1st Boot Blob, BL2E and BL2X";
}

CreateBootBlobs::~CreateBootBlobs() = default;

SetControl CreateBootBlobs::deviceKrvControl(int submask) const
{
    const auto& o = options();
    return {o.valDeviceKrvSegid, o.valDeviceKrvVers, o.switchDeviceLvl1certVersSubmask != 0 ? submask : kNoSubmask};
}

int CreateBootBlobs::run()
{
    const auto& o = options();
    requireSelected(o.krvFamily, "krv-family");
    std::printf("krv_family: %s\n", o.krvFamily);

    setupAuthSchemes();
    selectFamily();
    loadPayloads();
    loadSigningKeys();
    loadProtKeysAndNonces();
    loadCertificateInputs();

    createTemplateBB1st();
    createTemplateBL2E();
    createTemplateBL2X();
    applyTemplate();
    loadInputBlobs();

    buildRootCertificates();
    buildLevelCertificates();

    copyDeviceInitParams();
    buildCsInitParamsBlob();
    buildDDRFwDataBlob();
    buildBL2Area();

    buildBL2EBlob();
    buildBL2XBlob();
    deriveDDRFWProtKeys();
    storeProtKeys();
    writeOutputs();
    return 0;
}

// ---- family and inputs ----------------------------------------------------------------------

void CreateBootBlobs::selectFamily()
{
    const auto& o = options();
    const char* word = o.krvFamily;
    family = image::krvFamilyIndex(word);
    if (family < 0) {
        helper::Failure::fatal("unsupported KRV family: %s\n", word);
    }

    // Every layout refusal of the images (scheme pairs a family cannot lay out) happens here,
    // before any input is read or output written.
    bb1st = std::make_shared<image::BB1st>(family, *scheme);
    bb1stRef = std::make_shared<image::BB1st>(family, family == profile::KRV_FAMILY_GRAL ? *schemeBlobIn : *scheme);
    bb1stBlobIn = std::make_shared<image::BB1st>(family, *schemeBlobIn);

    selectSubmaskInfo(family);

    if (family == kFamilyFenn) {
        const uint32_t deviceVers = static_cast<uint32_t>(o.valDeviceKrvVers);
        if (deviceVers > 0xFFFF) {
            helper::Failure::fatal("invalid %s: 0x%08X\n", "val-device-krv-vers", deviceVers);
        }
        const uint32_t chipsetVers = static_cast<uint32_t>(o.valChipsetKrvVers);
        if (chipsetVers > 0xFFFF) {
            helper::Failure::fatal("invalid %s: 0x%08X\n", "val-chipset-krv-vers", chipsetVers);
        }
        if (o.valDeviceKrvSegid != o.valDeviceVendorSegid) {
            helper::Failure::fatal("val-device-krv-segid and val-device-vendor-segid must be the same");
        }
    }
    if (o.flagEnableDdrfwFip != 0 && family != profile::KRV_FAMILY_ARDO) {
        helper::Failure::fatal("KRV family %s does not support DDRFW FIP\n", word);
    }

    const image::ExternalStartupParamsBase& esp = *bb1st->esp;
    for (uint32_t i = 0; i < 4; ++i) bl2ePayloadSizes[i] = esp.bl2ePayloadSize(i);
    bl2eBlobSizeFull = esp.bl2eBlobSizeFull();
    bl2eBlobSize = esp.bl2eBlobSize();
    bl2ePayloadSize = bl2ePayloadSizes[0];
}

void CreateBootBlobs::loadPayloads()
{
    const auto& o = options();
    const image::ExternalStartupParamsBase& esp = *bb1st->esp;
    readFileExact(bl2Payload, o.infileBl2Payload, "BL2", static_cast<long>(bb1st->bl2Core->payloadSize()));

    const long bl2eSizes[4] = {static_cast<long>(bl2ePayloadSizes[0]), static_cast<long>(bl2ePayloadSizes[1]),
                               static_cast<long>(bl2ePayloadSizes[2]), static_cast<long>(bl2ePayloadSizes[3])};
    const long n = readFile(bl2ePayload, o.infileBl2ePayload, "BL2E", bl2eSizes);
    if (n > 0) {
        bl2ePayloadSize = static_cast<uint64_t>(n);
        bl2ePayloadGiven = true;
    }

    readFileExact(bl2xPayload, o.infileBl2xPayload, "BL2X", static_cast<long>(esp.bl2xPayloadSize()));
    readFileExact(dvInitParams, o.infileDvinitParams, "DeviceInitParams",
                  static_cast<long>(esp.deviceInitParams().payloadSize()));
    readFileExact(csInitParams, o.infileCsinitParams, "ChipsetInitParams",
                  static_cast<long>(esp.chipsetInitParams().payloadSize()));
    readFileExact(ddrFwData, o.infileDdrFwdata, "DDRFWData", static_cast<long>(esp.ddrFwData().payloadSize()));
}

void CreateBootBlobs::loadSigningKeys()
{
    const auto& o = options();
    loadSigner(signers[ChipsetRoot], nullptr, o.infileSignkeyChipsetRoot, o.infileSignkeyChipsetRootPqc);
    loadSigner(signers[ChipsetLvl1], nullptr, o.infileSignkeyChipsetLvl1, o.infileSignkeyChipsetLvl1Pqc);
    loadSigner(signers[ChipsetLvl2], nullptr, o.infileSignkeyChipsetLvl2, o.infileSignkeyChipsetLvl2Pqc);
    loadSigner(signers[DeviceRoot], o.cmdSignpipeDeviceRoot, o.infileSignkeyDeviceRoot, o.infileSignkeyDeviceRootPqc);
    loadSigner(signers[DeviceLvl1], o.cmdSignpipeDeviceLvl1, o.infileSignkeyDeviceLvl1, o.infileSignkeyDeviceLvl1Pqc);
    loadSigner(signers[DeviceLvl2], o.cmdSignpipeDeviceLvl2, o.infileSignkeyDeviceLvl2, o.infileSignkeyDeviceLvl2Pqc);
}

void CreateBootBlobs::loadProtKeysAndNonces()
{
    const auto& o = options();
    loadProtKey(chipsetRootKey3, o.infileAes256ChipsetRootkey_3, 256);
    loadProtKey(chipsetRootKey2, o.infileAes256ChipsetRootkey_2, 256);
    loadProtKey(deviceRootKey3, o.infileAes256DeviceRootkey_3, 256);
    loadProtKey(deviceRootKey2, o.infileAes256DeviceRootkey_2, 256);
    loadProtKey(fppk, o.infileAes128OthersFppk, 128);
    loadProtKey(fpk, o.infileAes128OthersFpk, 128);
    loadProtKey(csInitProtKey, o.infileAes256CsinitParams, 256);
    loadProtKey(ddrFwProtKey, o.infileAes256DdrFwdata, 256);
    loadProtKey(bl2ProtKey, o.infileAes256Bl2Payload, 256);
    loadProtKey(bl2eProtKey, o.infileAes256Bl2ePayload, 256);
    loadProtKey(bl2xProtKey, o.infileAes256Bl2xPayload, 256);

    const struct {
        Nonce slot;
        const char* path;
        const char* label;
    } rows[] = {
        {NonceChipsetRoot, o.infileNonceChipsetRootrsa, "chipset_rootrsa"},
        {NonceChipsetLvl1, o.infileNonceChipsetLvl1rsa, "chipset_lvl1rsa"},
        {NonceChipsetLvl2, o.infileNonceChipsetLvl2rsa, "chipset_lvl2rsa"},
        {NonceDeviceRoot, o.infileNonceDeviceRootrsa, "device_rootrsa"},
        {NonceDeviceLvl1, o.infileNonceDeviceLvl1rsa, "device_lvl1rsa"},
        {NonceDeviceLvl2, o.infileNonceDeviceLvl2rsa, "device_lvl2rsa"},
        {NonceCsInit, o.infileNonceCsinitParams, "csinit_params"},
        {NonceDDRFw, o.infileNonceDdrFwdata, "ddr_fwdata"},
        {NonceBL2, o.infileNonceBlobBl2, "blob_bl2"},
        {NonceBL2E, o.infileNonceBlobBl2e, "blob_bl2e"},
        {NonceBL2X, o.infileNonceBlobBl2x, "blob_bl2x"},
    };
    for (const auto& row : rows) {
        readFileExact(nonces[row.slot], row.path, row.label, kNonceSize);
    }
}

void CreateBootBlobs::loadCertificateInputs()
{
    const auto& o = options();
    chipsetRootCert = std::make_shared<helper::RootCert>(scheme->chipset, texts::OWNER_CHIPSET);
    const char* const csRSA[4] = {o.infilePubkeyChipsetRootrsa_0, o.infilePubkeyChipsetRootrsa_1,
                                  o.infilePubkeyChipsetRootrsa_2, o.infilePubkeyChipsetRootrsa_3};
    const char* const csPQC[4] = {o.infilePubkeyChipsetRoot_0Pqc, o.infilePubkeyChipsetRoot_1Pqc,
                                  o.infilePubkeyChipsetRoot_2Pqc, o.infilePubkeyChipsetRoot_3Pqc};
    // An absent path loads nothing into its slot.
    for (int i = 0; i < 4; ++i) (void)chipsetRootCert->loadRootPubRSA(i, csRSA[i]);
    for (int i = 0; i < 4; ++i) (void)chipsetRootCert->loadRootPubPQC(i, csPQC[i]);
    readFileExact(chipsetRootEPK, o.infileEpksChipsetRootcert, "CHIPSET ROOTCERT EPKS", kEPKSize);

    chipsetLvl1Cert = std::make_shared<helper::Lvl1CertCs>(scheme->chipset);
    (void)chipsetLvl1Cert->loadPubRSA(o.infilePubkeyChipsetLvl1cert);
    (void)chipsetLvl1Cert->loadPubPQC(o.infilePubkeyChipsetLvl1certPqc);
    readFileExact(chipsetLvl1EPK, o.infileEpksChipsetLvl1cert, "CHIPSET LVL1CERT EPKS", kEPKSize);

    chipsetLvl2Cert = std::make_shared<helper::LvlXCertSigned>(scheme->chipset);
    (void)chipsetLvl2Cert->loadPubRSA(o.infilePubkeyChipsetLvl2cert);
    (void)chipsetLvl2Cert->loadPubPQC(o.infilePubkeyChipsetLvl2certPqc);
    readFileExact(chipsetLvl2EPK, o.infileEpksChipsetLvl2cert, "CHIPSET LVL2CERT EPKS", kEPKSize);

    deviceRootCert = std::make_shared<helper::RootCert>(scheme->device, texts::OWNER_DEVICE);
    const char* const dvRSA[4] = {o.infilePubkeyDeviceRootrsa_0, o.infilePubkeyDeviceRootrsa_1,
                                  o.infilePubkeyDeviceRootrsa_2, o.infilePubkeyDeviceRootrsa_3};
    const char* const dvPQC[4] = {o.infilePubkeyDeviceRoot_0Pqc, o.infilePubkeyDeviceRoot_1Pqc,
                                  o.infilePubkeyDeviceRoot_2Pqc, o.infilePubkeyDeviceRoot_3Pqc};
    for (int i = 0; i < 4; ++i) (void)deviceRootCert->loadRootPubRSA(i, dvRSA[i]);
    for (int i = 0; i < 4; ++i) (void)deviceRootCert->loadRootPubPQC(i, dvPQC[i]);
    readFileExact(deviceRootEPK, o.infileEpksDeviceRootcert, "DEVICE ROOTCERT EPKS", kEPKSize);

    deviceLvl1Cert = std::make_shared<helper::LvlXCertSigned>(scheme->device);
    (void)deviceLvl1Cert->loadPubRSA(o.infilePubkeyDeviceLvl1cert);
    (void)deviceLvl1Cert->loadPubPQC(o.infilePubkeyDeviceLvl1certPqc);
    readFileExact(deviceLvl1EPK, o.infileEpksDeviceLvl1cert, "DEVICE LVL1CERT EPKS", kEPKSize);

    deviceLvl2Cert = std::make_shared<helper::LvlXCertNoSig>(scheme->device);
    (void)deviceLvl2Cert->loadPubRSA(o.infilePubkeyDeviceLvl2cert);
    (void)deviceLvl2Cert->loadPubPQC(o.infilePubkeyDeviceLvl2certPqc);
    readFileExact(deviceLvl2EPK, o.infileEpksDeviceLvl2cert, "DEVICE LVL2CERT EPKS", kEPKSize);
}

// ---- templates and input blobs ----------------------------------------------------------------

void CreateBootBlobs::createTemplateBB1st()
{
    bb1stBuffer.resize(0);
    bb1stBuffer.resize(bb1st->size());
    bb1st->setDataBuffer(bb1stBuffer.data(), bb1stBuffer.size());
    image::ExternalStartupParamsBase& esp = *bb1st->esp;
    bb1st->fillPublicKeyAreas();
    helper::RNG rng(texts::RNG_TEMPLATE_BB1ST);
    for (unsigned char* at : bb1st->nonceFields()) rng.generate(at, kNonceSize);
    for (__krv_sigctl* ctl : bb1st->levelCertControls()) *ctl = helper::SignatureControl{}.record();

    esp.updateTotalAreaSizes();

    deviceLvl2Cert->setItem(esp.deviceLvl2Cert());
    deviceLvl2Cert->finishTrailer(true);
    deviceLvl2Cert->setEPK(dataOf(deviceLvl2EPK));

    {
        image::ChipsetInitParamsBase& sub = esp.chipsetInitParams();
        helper::DblkSignSingle block(scheme->chipset, false, true);
        block.attach(sub.data(), sub.size());
        block.setDUID(texts::DUID_BLOB_CSINIT_PARAMS);
        block.finishTrailer(true);
    }
    {
        image::DDRFwDataBase& sub = esp.ddrFwData();
        helper::DblkSignSingle block(scheme->chipset, false, true);
        block.attach(sub.data(), sub.size());
        block.setDUID(texts::DUID_BLOB_DDR_FWDATA);
        block.finishTrailer(true);
    }
    {
        image::BlobBL2CoreBase& core = *bb1st->bl2Core;
        helper::DblkSignDouble block(*scheme, false, true);
        block.attach(core.data(), core.size());
        block.setDUID(texts::DUID_BLOB_BL2);
        block.finishTrailer(true);
    }
}

void CreateBootBlobs::createTemplateBL2E()
{
    const uint64_t a0 = bl2ePayloadSizes[0];
    VORN_INVARIANT(bl2ePayloadSize >= a0);
    const uint64_t d = bl2ePayloadSize - a0;
    bl2eBlobSizeFull += d;
    bl2eBlobSize += d;

    const uint64_t largest = *std::max_element(bl2ePayloadSizes.begin(), bl2ePayloadSizes.end());
    VORN_INVARIANT(largest >= a0);
    bl2eBuffer.resize(0);
    bl2eBuffer.resize(largest - a0 + bb1st->esp->bl2eBlobSize());
    VORN_INVARIANT(bl2eBlobSize <= bl2eBuffer.size() && bl2eBlobSize > kBL2EBlockOffset);

    helper::RNG(texts::RNG_TEMPLATE_BL2E).generate(bl2eBuffer.data() + kBL2EBlockOffset, kNonceSize);
    helper::DblkSignDouble block(*scheme, true, true);
    block.attach(bl2eBuffer.data() + kBL2EBlockOffset, bl2eBlobSize - kBL2EBlockOffset);
    block.setDUID(texts::DUID_BLOB_BL2E);
    block.finishTrailer(true);
    if (bl2ePayload) {
        VORN_INVARIANT(block.payloadLength() == bl2ePayloadSize && bl2ePayload->size() == bl2ePayloadSize);
        std::memcpy(block.payload(), bl2ePayload->data(), bl2ePayloadSize);
    }
}

void CreateBootBlobs::createTemplateBL2X()
{
    const uint64_t size = bb1st->esp->bl2xBlobSize();
    bl2xBuffer.resize(0);
    bl2xBuffer.resize(size);
    // The BL2X template draws its nonce with the BL2E template's text.
    helper::RNG(texts::RNG_TEMPLATE_BL2E).generate(bl2xBuffer.data(), kNonceSize);
    helper::DblkSignDouble block(*scheme, true, true);
    block.attach(bl2xBuffer.data(), size);
    block.setDUID(texts::DUID_BLOB_BL2X);
    block.finishTrailer(true);
    if (bl2xPayload) {
        const uint64_t n = bb1st->esp->bl2xPayloadSize();
        VORN_INVARIANT(block.payloadLength() == n && bl2xPayload->size() == n);
        std::memcpy(block.payload(), bl2xPayload->data(), n);
    }
}

void CreateBootBlobs::applyTemplate()
{
    readFileExact(templateBuffer, options().infileTemplateBb1st, "TEMPLATE: 1ST BOOT BLOB",
                  static_cast<long>(bb1st->size()));
    if (templateBuffer) {
        std::memcpy(bb1stBuffer.data(), templateBuffer->data(), bb1stBuffer.size());
    }
}

void CreateBootBlobs::loadInputBlobs()
{
    const auto& o = options();
    const uint64_t a0 = bl2ePayloadSizes[0];

    // BL2E: its size tells which allowed payload size it was made for.
    {
        const uint64_t b = bb1stBlobIn->esp->bl2eBlobSize();
        long sizes[4];
        for (size_t i = 0; i < 4; ++i) sizes[i] = static_cast<long>(b + (bl2ePayloadSizes[i] - a0));
        std::unique_ptr<data::Buffer> bytes;
        const long s = readFile(bytes, o.infileBlobBl2e, "Blob BL2E", sizes);
        if (bytes) {
            const uint64_t own = bb1st->esp->bl2eBlobSize();
            size_t i = 0;
            while (i < 4 && own + (bl2ePayloadSizes[i] - a0) != static_cast<uint64_t>(s)) ++i;
            if (i == 4) {
                helper::Failure::fatal("invalid size of BLOB BL2E: %d", static_cast<int>(s));
            }
            bl2eBlobSize = own + (bl2ePayloadSizes[i] - a0);
            bl2eBlobSizeFull = bb1st->esp->bl2eBlobSizeFull() + (bl2ePayloadSizes[i] - a0);
            VORN_INVARIANT(bl2eBlobSize <= bl2eBuffer.size());
            std::memcpy(bl2eBuffer.data(), bytes->data(), bl2eBlobSize);
            bl2eBlobGiven = true;
        }
    }

    // BL2X: read with the blob-input length, taken over with this run's length.
    {
        const uint64_t in = bb1stBlobIn->esp->bl2xBlobSize();
        std::unique_ptr<data::Buffer> bytes;
        readFileExact(bytes, o.infileBlobBl2x, "Blob BL2X", static_cast<long>(in));
        if (bytes) {
            const uint64_t own = bb1st->esp->bl2xBlobSize();
            if (in < own) {
                helper::Failure::fatal(
                    "Blob BL2X (%llu bytes under blobin-device-authen-algorithm) is smaller than the blob of this run "
                    "(%llu bytes)",
                    static_cast<unsigned long long>(in), static_cast<unsigned long long>(own));
            }
            VORN_INVARIANT(own == bl2xBuffer.size());
            std::memcpy(bl2xBuffer.data(), bytes->data(), own);
        }
    }

    // Reference first boot blob: its data blocks are taken over.
    {
        std::unique_ptr<data::Buffer> bytes;
        readFileExact(bytes, o.infileBlobBb1stRef, "REFERENCE: 1ST BOOT BLOB", static_cast<long>(bb1stBlobIn->size()));
        if (bytes) {
            bb1stRef->setDataBuffer(bytes->data(), bytes->size());
            const image::ExternalStartupParamsBase& from = *bb1stRef->esp;
            const image::ExternalStartupParamsBase& to = *bb1st->esp;
            copyPart(to.deviceInitParams().data(), to.deviceInitParams().size(), from.deviceInitParams().data(),
                     from.deviceInitParams().size(), "DeviceInitParams");
            copyPart(to.chipsetInitParams().data(), to.chipsetInitParams().size(), from.chipsetInitParams().data(),
                     from.chipsetInitParams().size(), "ChipsetInitParams");
            copyPart(to.ddrFwData().data(), to.ddrFwData().size(), from.ddrFwData().data(), from.ddrFwData().size(),
                     "DDRFWData");
            copyPart(bb1st->bl2Core->data(), bb1st->bl2Core->size(), bb1stRef->bl2Core->data(),
                     bb1stRef->bl2Core->size(), "BL2");
        }
    }
}

// ---- root and level certificates --------------------------------------------------------------

void CreateBootBlobs::buildRootCertificates()
{
    const auto& o = options();

    const int ci = o.chipsetRootrsaIndex;
    chipsetRootCert->setItem(bb1st->chipsetRootCert);
    chipsetRootCert->build(ci != -1);
    if (ci != -1) {
        chipsetRootCert->setEPK(dataOf(chipsetRootEPK));
        chipsetRootCert->setRandomNonce(dataOf(nonces[NonceChipsetRoot]));
        try {
            chipsetRootCert->finalize();
        } catch (const helper::ErrorRootCert& e) {
            helper::Failure::fatal("Chipset: %s", e.what());
        }
        chipsetRootCert->selectRootKey(ci);
        if (o.featureEnableChipsetPubrsaProt != 0) {
            if (!chipsetRootKey3) helper::Failure::fatal("No Chipset ROOT Key (3)");
            chipsetRootCert->protectPubKeys(*chipsetRootKey3);
        }
        chipsetRootCert->metaHash(chipsetRootHash, kHashSize);
    }

    const int di = o.deviceRootrsaIndex;
    deviceRootCert->setItem(bb1st->deviceRootCert);
    deviceRootCert->build(di != -1);
    deviceRootCert->setRandomNonce(dataOf(nonces[NonceDeviceRoot]));
    if (di != -1) {
        deviceRootCert->setEPK(dataOf(deviceRootEPK));
        try {
            deviceRootCert->finalize();
        } catch (const helper::ErrorRootCert& e) {
            helper::Failure::fatal("Device: %s", e.what());
        }
        deviceRootCert->selectRootKey(di);
    }
    if (o.featureEnableDeviceRootPubrsaProt != 0) {
        const helper::ProtKey* key = nullptr;
        if (o.featureDeviceRootPubrsaProtMrk != 0) {
            if (!chipsetRootKey3) helper::Failure::fatal("No Chipset ROOT Key (3)");
            key = chipsetRootKey3.get();
        } else {
            if (!deviceRootKey3) helper::Failure::fatal("No Device ROOT Key (3)");
            key = deviceRootKey3.get();
        }
        deviceRootCert->protectPubKeys(*key);
    }
    if (di != -1) {
        deviceRootCert->metaHash(deviceRootHash, kHashSize);
    }
}

void CreateBootBlobs::buildLevelCertificates()
{
    const auto& o = options();
    const image::ExternalStartupParamsBase& esp = *bb1st->esp;
    const uint32_t espSize = static_cast<uint32_t>(esp.size());
    const bool chipsetProt = o.featureEnableChipsetPubrsaProt != 0;

    const auto chipsetLvl1Words = [&esp, espSize](__krv_lvlx_cert_cmn_data& d) {
        for (int32_t i = 0; i < 4; ++i) d.word[i].set(esp.sizesTotalArea(i)->get());
        d.word[4].set(espSize);
        d.word[5].set(esp.szBl2()->get());
        d.word[6].set(esp.bl2xBlobSize());
    };
    issueLevelCert(*chipsetLvl1Cert, {.item = bb1st->chipsetLvl1Cert,
                                      .duidLabel = texts::DUID_CHIPSET_LVL1_CERT,
                                      .typeLabel = texts::LABEL_CHIPSET_LVL1_CERT,
                                      .signers = signers[ChipsetRoot],
                                      .control = {o.valChipsetSegid, o.valChipsetKrvVers},
                                      .nonce = dataOf(nonces[NonceChipsetLvl1]),
                                      .epk = dataOf(chipsetLvl1EPK),
                                      .dataWords = chipsetLvl1Words,
                                      .protect = chipsetProt && holdsNextLevelKey(*chipsetLvl1Cert),
                                      .protRoot = chipsetRootKey2.get(),
                                      .noProtRoot = "No Chipset ROOT Key (2)",
                                      .protEPK = chipsetRootCert->epk()});
    issueLevelCert(*chipsetLvl2Cert, {.item = bb1st->chipsetLvl2Cert,
                                      .duidLabel = texts::DUID_CHIPSET_LVL2_CERT,
                                      .typeLabel = texts::LABEL_CHIPSET_LVL2_CERT,
                                      .signers = signers[ChipsetLvl1],
                                      .control = {o.valChipsetSegid, o.valChipsetKrvVers},
                                      .nonce = dataOf(nonces[NonceChipsetLvl2]),
                                      .epk = dataOf(chipsetLvl2EPK),
                                      .protect = chipsetProt && holdsNextLevelKey(*chipsetLvl2Cert),
                                      .protRoot = chipsetRootKey2.get(),
                                      .noProtRoot = "No Chipset ROOT Key (2)",
                                      .protEPK = chipsetLvl1Cert->epk()});
    // The device level-1 certificate takes its nonce (and the run its key protection) even unsigned.
    issueLevelCert(*deviceLvl1Cert, {.item = bb1st->deviceLvl1Cert,
                                     .duidLabel = texts::DUID_DEVICE_LVL1_CERT,
                                     .typeLabel = texts::LABEL_DEVICE_LVL1_CERT,
                                     .signers = signers[DeviceRoot],
                                     .control = deviceKrvControl(0),
                                     .nonce = dataOf(nonces[NonceDeviceLvl1]),
                                     .epk = dataOf(deviceLvl1EPK),
                                     .nonceAlways = true,
                                     .dataWords = [espSize](__krv_lvlx_cert_cmn_data& d) { d.word[0].set(espSize); },
                                     .protect = o.featureEnableDeviceLvl1PubrsaProt != 0,
                                     .protRoot = deviceRootKey2.get(),
                                     .noProtRoot = "No Device ROOT Key (2)",
                                     .protEPK = deviceRootCert->epk()});
}

// ---- data blocks of the first boot blob --------------------------------------------------------

void CreateBootBlobs::copyDeviceInitParams()
{
    if (!dvInitParams) return;
    image::DeviceInitParamsBase& sub = bb1st->esp->deviceInitParams();
    VORN_INVARIANT(dvInitParams->size() == sub.payloadSize() && sub.payloadSize() <= sub.size());
    std::memcpy(sub.data(), dvInitParams->data(), sub.payloadSize());
}

void CreateBootBlobs::buildCsInitParamsBlob()
{
    const auto& o = options();
    image::ChipsetInitParamsBase& sub = bb1st->esp->chipsetInitParams();
    helper::DblkSignSingle block(scheme->chipset, false, true);
    block.attach(sub.data(), sub.size());
    block.setDUID(texts::DUID_BLOB_CSINIT_PARAMS);
    if (csInitParams) {
        block.setNonce(dataOf(nonces[NonceCsInit]));
        VORN_INVARIANT(block.payload() == sub.payload() && block.payloadLength() == sub.payloadSize() &&
                       csInitParams->size() == sub.payloadSize());
        std::memcpy(sub.payload(), csInitParams->data(), sub.payloadSize());
        block.writeEndMarker();
    }
    signBlock(block, {o.switchChipsetSignBlob != 0, signers[ChipsetLvl1], {o.valChipsetSegid, o.valChipsetKrvVers}});
    encryptBlock(block, {chipsetRootKey2.get(), bb1st->chipsetLvl1EPK(), csInitProtKey.get(), &derivedCsInit});
}

void CreateBootBlobs::buildDDRFwDataBlob()
{
    const auto& o = options();
    image::DDRFwDataBase& sub = bb1st->esp->ddrFwData();
    helper::DblkSignSingle block(scheme->chipset, false, true);
    block.attach(sub.data(), sub.size());
    block.setDUID(texts::DUID_BLOB_DDR_FWDATA);
    if (ddrFwData) {
        block.setNonce(dataOf(nonces[NonceDDRFw]));
        VORN_INVARIANT(block.payload() == sub.payload() && block.payloadLength() == sub.payloadSize() &&
                       ddrFwData->size() == sub.payloadSize());
        std::memcpy(sub.payload(), ddrFwData->data(), sub.payloadSize());
        block.writeEndMarker();
    } else if (chipsetRootKey2 || ddrFwProtKey) {
        block.setNonce(dataOf(nonces[NonceDDRFw]));
        block.writeEndMarker();
    }
    signBlock(block, {o.switchChipsetSignBlob != 0, signers[ChipsetLvl1], {o.valChipsetSegid, o.valChipsetKrvVers}});
    encryptBlock(block, {chipsetRootKey2.get(), bb1st->chipsetLvl1EPK(), ddrFwProtKey.get(), &derivedDDRFw});
}

void CreateBootBlobs::buildBL2Area()
{
    if (bl2Payload) {
        image::BlobBL2CoreBase& core = *bb1st->bl2Core;
        VORN_INVARIANT(bl2Payload->size() == core.payloadSize());
        std::memcpy(core.payload(), bl2Payload->data(), core.payloadSize());
    }
    buildExternalStartupParams();
    buildBL2Blob();

    helper::DblkBase whole(true, false);
    whole.attach(bb1st->data(), bb1st->size());
    whole.updateChecksum();
}

void CreateBootBlobs::buildExternalStartupParams()
{
    const auto& o = options();
    image::ExternalStartupParamsBase& esp = *bb1st->esp;

    __krv_cmn_hdr* hdr = esp.cmnHdr();
    helper::CmnHdr::write(hdr, texts::LABEL_ESP_STANDARD);
    hdr->zero.set(0);
    hdr->size.set(static_cast<uint32_t>(esp.size()));

    // The FPK lies in the clear while the block is signed; the stored form comes afterwards.
    unsigned char protectedFpk[16] = {};
    if (fpk) {
        std::memcpy(esp.protFpk()->b, fpk->key(), 16);
        if (fppk) fppk->encrypt(fpk->key(), protectedFpk, 16);
    }

    if (o.flagEnableFlashprot != 0) esp.setFeatureBit127();
    esp.szminDefaultAreas()->set(static_cast<uint32_t>(o.valSzminDefaultAreas));
    esp.setFeatureBit126();
    if (o.flagEnableDdrfwFip != 0) esp.setFeatureBit1();
    esp.setFeatureBit0();

    const uint64_t growth = bl2eBlobSizeFull - esp.bl2eBlobSizeFull();
    if (!(templateBuffer && !bl2ePayloadGiven && !bl2eBlobGiven)) {
        esp.szTotalArea()->set(static_cast<uint32_t>(esp.sizesTotalArea(0)->get() + growth));
    }
    if (growth != static_cast<uint32_t>(esp.szTotalArea()->get() - esp.sizesTotalArea(0)->get())) {
        helper::Failure::fatal("size of BLOB BL2E is not consistent with value of KRV Total Area");
    }

    helper::LvlXCertNoSig& cert = *deviceLvl2Cert;
    const bool given = cert.hasPubRSA() || cert.hasPubPQC();
    const bool keepKeys = o.switchKeepDeviceLvl2Pubrsa != 0;
    cert.setItem(esp.deviceLvl2Cert());
    cert.setDUID(texts::DUID_DEVICE_LVL2_CERT);
    cert.init(texts::LABEL_DEVICE_LVL2_CERT, given && !keepKeys);
    cert.setRandomNonce(dataOf(nonces[NonceDeviceLvl2]));

    auto& pub = cert.items().fields().cert_pubkey->fields();
    std::vector<unsigned char> keptRSA;
    std::vector<unsigned char> keptPQC;
    if (scheme->device.hasClassic()) keptRSA.assign(pub.rsa->data(), pub.rsa->data() + pub.rsa->size());
    if (scheme->device.hasPQC()) keptPQC.assign(pub.pqc->data(), pub.pqc->data() + pub.pqc->size());

    if (given) {
        if (!keepKeys) cert.setEPK(dataOf(deviceLvl2EPK));
        cert.exportPubRSA();
        cert.exportPubPQC();
    }

    helper::DblkSignSingle block(scheme->device, false, false);
    block.attach(esp.data(), esp.size());
    block.setDUID(texts::DUID_PARAMS_ESP);
    block.finishTrailer(true);
    // The device level-2 certificate inside the block is signed with its nonce zeroed and with the
    // set's control in its own control field.
    const SetPlan plan{o.switchDeviceSignBlob != 0, signers[DeviceLvl1], deviceKrvControl(1), Unsigned::PrepareHashes};
    unsigned char* nonce = cert.items().fields().random_nonce->ref();
    unsigned char savedNonce[kNonceSize] = {};
    if (plan.signs()) {
        std::memcpy(savedNonce, nonce, kNonceSize);
        std::memset(nonce, 0, kNonceSize);
        cert.item()->fields().auth_nosig->fields().sig_ctrl_data->ref() = signatureControl(plan.control).record();
    }
    if (signBlock(block, plan)) std::memcpy(nonce, savedNonce, kNonceSize);

    if (keepKeys) {
        if (!keptRSA.empty()) std::memcpy(pub.rsa->data(), keptRSA.data(), keptRSA.size());
        if (!keptPQC.empty()) std::memcpy(pub.pqc->data(), keptPQC.data(), keptPQC.size());
    }

    // The stored FPK: encrypted under the FPPK, or zero without one.
    std::memcpy(esp.protFpk()->b, protectedFpk, 16);

    if (o.featureEnableDeviceLvlxPubrsaProt != 0) {
        if (!deviceRootKey2) helper::Failure::fatal("No Device ROOT Key (2)");
        cert.protectPubKeys(*deviceRootKey2, deviceLvl1Cert->epk(), cert.duidHash());
    }
}

void CreateBootBlobs::buildBL2Blob()
{
    const auto& o = options();
    image::BlobBL2CoreBase& core = *bb1st->bl2Core;
    helper::DblkSignDouble block(*scheme, false, true);
    block.attach(core.data(), core.size());
    block.setDUID(texts::DUID_BLOB_BL2);
    if (bl2Payload) {
        block.setNonce(dataOf(nonces[NonceBL2]));
        block.writeEndMarker();
    }
    // A first set switched off is prepared like an unsigned one, so that the second set can still
    // be signed (now or by a later run) from the partial states of this payload.
    signBlock(block,
              {o.switchChipsetSignBl2 != 0 && o.switchChipsetSignBlob != 0, signers[ChipsetLvl1],
               {o.valChipsetSegid, o.valChipsetKrvVers}, bl2Payload ? Unsigned::PrepareHashes : Unsigned::Leave, &bl2Partial},
              {o.switchDeviceSignBlob != 0, signers[DeviceLvl1], deviceKrvControl(2),
               o.switchDeviceSignBlob != 0 && bl2Payload ? Unsigned::EmbedPartials : Unsigned::Leave});
    encryptBlock(block, {chipsetRootKey3.get(), bb1st->chipsetLvl1EPK(), bl2ProtKey.get(), &derivedBL2});
}

// ---- BL2E, BL2X, ProtKeys and outputs -----------------------------------------------------------

void CreateBootBlobs::buildBL2EBlob()
{
    const auto& o = options();
    const bool readyMade = o.infileBlobBl2e != nullptr;
    helper::DblkSignDouble block(*scheme, true, true);
    VORN_INVARIANT(bl2eBlobSize > kBL2EBlockOffset && bl2eBlobSize <= bl2eBuffer.size());
    block.attach(bl2eBuffer.data() + kBL2EBlockOffset, bl2eBlobSize - kBL2EBlockOffset);
    block.setDUID(texts::DUID_BLOB_BL2E);
    if (!readyMade) block.setNonce(dataOf(nonces[NonceBL2E]));

    // In sign-prot mode the chipset set is left to the signing party.
    signBlock(block,
              {o.switchChipsetSignBlob != 0 && o.featureBl2eSigprotMode == 0, signers[ChipsetLvl1],
               {o.valChipsetSegid, o.valChipsetKrvVers}, readyMade ? Unsigned::Leave : Unsigned::PrepareHashes,
               &bl2ePartial},
              {o.switchDeviceSignBlob != 0, signers[DeviceLvl1], deviceKrvControl(3),
               readyMade ? Unsigned::Leave : Unsigned::EmbedPartials});

    if (fpk) {
        if (o.flagEnableFlashprot != 0) block.encrypt(*fpk);
    } else {
        encryptBlock(block, {chipsetRootKey2.get(), bb1st->chipsetLvl1EPK(), bl2eProtKey.get(), &derivedBL2E});
    }
    block.updateChecksum();
}

void CreateBootBlobs::buildBL2XBlob()
{
    const auto& o = options();
    const bool readyMade = o.infileBlobBl2x != nullptr;
    helper::DblkSignDouble block(*scheme, true, true);
    block.attach(bl2xBuffer.data(), bl2xBuffer.size());
    block.setDUID(texts::DUID_BLOB_BL2X);
    if (!readyMade) block.setNonce(dataOf(nonces[NonceBL2X]));

    signBlock(block,
              {o.switchChipsetSignBlob != 0, signers[ChipsetLvl2], {o.valChipsetSegid, o.valChipsetTeeVers},
               readyMade ? Unsigned::Leave : Unsigned::PrepareHashes},
              {o.switchDeviceSignBlob != 0, signers[DeviceLvl2], {o.valDeviceVendorSegid, o.valDeviceTeeVers},
               readyMade ? Unsigned::Leave : Unsigned::EmbedPartials});
    encryptBlock(block, {chipsetRootKey2.get(), bb1st->chipsetLvl2EPK(), bl2xProtKey.get(), &derivedBL2X});
    block.updateChecksum();
}

void CreateBootBlobs::deriveDDRFWProtKeys()
{
    if (!chipsetRootKey2) return;
    const unsigned char* epk = bb1st->chipsetLvl1EPK();
    for (size_t t = 0; t < ddrTypes.size(); ++t) {
        unsigned char duidHash[32];
        helper::CmnHdr::duidHash(duidHash, (std::string(texts::DUID_DDR_FIRMWARE_PREFIX) + ddrTypes[t]).c_str());
        deriveBlockKey(derivedDDRTypes[t], *chipsetRootKey2, duidHash, epk);
    }
}

void CreateBootBlobs::storeProtKeys()
{
    const auto& o = options();
    storeProtKey(derivedBL2, o.outfileProtkeyBl2);
    storeProtKey(derivedBL2E, o.outfileProtkeyBl2e);
    storeProtKey(derivedBL2X, o.outfileProtkeyBl2x);
    storeProtKey(derivedCsInit, o.outfileProtkeyCsinitParams);
    storeProtKey(derivedDDRFw, o.outfileProtkeyDdrFwdata);
    const char* const perType[] = {o.outfileProtkeyDdrfwDdr3_1d,   o.outfileProtkeyDdrfwDdr4_1d,
                                   o.outfileProtkeyDdrfwDdr4_2d,   o.outfileProtkeyDdrfwLpddr3_1d,
                                   o.outfileProtkeyDdrfwLpddr4_1d, o.outfileProtkeyDdrfwLpddr4_2d};
    static_assert(std::size(perType) == ddrTypes.size());
    for (size_t t = 0; t < ddrTypes.size(); ++t) storeProtKey(derivedDDRTypes[t], perType[t]);
}

void CreateBootBlobs::writeOutputs()
{
    const auto& o = options();
    writeFile(bb1stBuffer.data(), o.outfileBb1st, "1st Boot Blob", bb1st->size());
    writeFile(bl2eBuffer.data(), o.outfileBlobBl2e, "BL2E Blob", bl2eBlobSize);
    writeFile(bl2xBuffer.data(), o.outfileBlobBl2x, "BL2X Blob", bb1st->esp->bl2xBlobSize());
    writeFile(bl2Partial.get(), o.outfileSha256partialBl2, "BL2 SHA256 Partial", sizeof(sha256_partial_t));
    writeFile(bl2ePartial.get(), o.outfileSha256partialBl2e, "BL2E SHA256 Partial", sizeof(sha256_partial_t));
    writeFile(chipsetRootHash.get(), o.outfileHashChipsetRootcert, "HASH of Chipset RootCert", kHashSize);
    writeFile(deviceRootHash.get(), o.outfileHashDeviceRootcert, "HASH of Device RootCert", kHashSize);
}

}  // namespace launcher
