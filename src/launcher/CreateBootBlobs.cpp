// create-boot-blobs: the run and its inputs.
#include "launcher/CreateBootBlobs.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "data/Invariant.h"
#include "data/ItemKRVLvlXCertNoSig.h"
#include "data/ItemKRVPubKey.h"
#include "data/ItemKRVRootCert.h"
#include "data/ItemKRVRootPubKeyData.h"
#include "data/ItemKRVExternalStartupParams.h"
#include "data/Texts.h"
#include "helper/Failure.h"
#include "helper/Lvl1CertCs.h"
#include "helper/LvlXCertNoSig.h"
#include "helper/LvlXCertSigned.h"
#include "helper/MLDSAKey.h"
#include "helper/ProtKey.h"
#include "helper/RSAKey.h"
#include "helper/RootCert.h"
#include "helper/RootPubKeyData.h"
#include "helper/SignatureCheck.h"
#include "image/BB1st.h"
#include "image/Families.h"

namespace launcher {

CreateBootBlobs::CreateBootBlobs()
{
    name = "create-boot-blobs";
    description = "Create 1st Boot Blob, BL2E and BL2X";
}

CreateBootBlobs::~CreateBootBlobs() = default;

// The control uses the device KRV segment id and version. It names the given sub-mask only when
// --switch-device-lvl1cert-vers-submask is set. Otherwise it names kNoSubmask, so signatureControl
// applies no sub-mask to the device level-1 set.
SetControl CreateBootBlobs::deviceKrvControl(int submask) const
{
    const auto& o = options();
    return {o.valDeviceKrvSegid, o.valDeviceKrvVers, o.switchDeviceLvl1certVersSubmask != 0 ? submask : kNoSubmask};
}

// The order of these steps is load-bearing. A missing --krv-family ends the run before anything is
// read. Each later step reads what an earlier one set up, as the comments below trace. The driver
// only returns 0, because every failure ends the process inside the step that finds it.
int CreateBootBlobs::run()
{
    const auto& o = options();
    requireSelected(o.krvFamily, "krv-family");

    // This must run first: selectFamily dereferences both scheme and schemeBlobIn, which this step
    // sets from the parser's scheme texts.
    setupAuthSchemes();
    selectFamily();
    // The payload sizes checked here come from the images that selectFamily lays out, so this step
    // cannot move above it.
    loadPayloads();
    loadSigningKeys();
    loadProtKeysAndNonces();
    // This step creates the certificate objects and loads their public keys. checkSigningKeys
    // later takes the chain keys from these objects.
    loadCertificateInputs();

    createTemplateBB1st();
    createTemplateBL2E();
    createTemplateBL2X();
    // The template and the ready-made input blobs fill the image items before checkSigningKeys.
    // keptKeys reads the template's key blocks out of those items.
    applyTemplate();
    loadInputBlobs();
    checkSigningKeys();

    // Certificates are built only after every signer has been checked. A signer that does not
    // match its chain key therefore ends the run before anything is signed.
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
    // A negative index means the word names no known family. The run ends here, before any image
    // is laid out.
    family = image::krvFamilyIndex(word);
    if (family < 0) {
        helper::Failure::fatal("unsupported KRV family: %s\n", word);
    }

    // Every layout refusal of the images (scheme pairs a family cannot lay out) happens here,
    // before any input is read or output written.
    bb1st = std::make_shared<image::BB1st>(family, *scheme);
    // The blob-input pair is laid out only to read ready-made blobs: a device half it cannot lay out
    // is refused by the option that gave it.
    if (!(schemeBlobIn->device == scheme->device)) {
        // The text of the blob-input device pair appears only in the three refusals below.
        const std::string pair = data::toString(schemeBlobIn->device);
        // A device pair without a scheme id cannot lay out a device root certificate, so a
        // ready-made blob under it could not be read.
        if (!schemeBlobIn->device.hasId()) {
            helper::Failure::fatal("--blobin-device-authen-algorithm \"%s\" lays out no device root certificate: it has no scheme id",
                                   pair.c_str());
        }
        // The run's own pair was laid out above, so a fixed family's device half is "rsa,none".
        if (image::hasFixedLayout(family)) {
            helper::Failure::fatal("KRV family %s lays out its external start-up parameters for the device scheme "
                                   "\"rsa,none\" only, not --blobin-device-authen-algorithm \"%s\"",
                                   word, pair.c_str());
        }
        // Family GRAL lays out its external start-up parameters through a DDR-firmware padding
        // size. A blob-input pair for which ddrFwPaddingSize gives no value has no layout.
        if (family == profile::KRV_FAMILY_GRAL && !data::ddrFwPaddingSize(*schemeBlobIn).has_value()) {
            helper::Failure::fatal("KRV family %s has no layout of its external start-up parameters for "
                                   "--blobin-device-authen-algorithm \"%s\"",
                                   word, pair.c_str());
        }
    }
    // The reference image follows the blob-input pair for GRAL only; every other family lays it
    // out under the run's own pair. bb1stBlobIn below always uses the blob-input pair.
    bb1stRef = std::make_shared<image::BB1st>(family, family == profile::KRV_FAMILY_GRAL ? *schemeBlobIn : *scheme);
    bb1stBlobIn = std::make_shared<image::BB1st>(family, *schemeBlobIn);

    // The sub-mask record must exist before any signing. applySubmask reads it for whichever
    // family was selected here.
    selectSubmaskInfo(family);

    if (family == kFamilyFenn) {
        // For fenn the versions must fit in 16 bits. For example, 0xFFFF passes, while 0x10000
        // fails. A negative option value becomes a large unsigned number after the cast and also
        // fails.
        const uint32_t deviceVers = static_cast<uint32_t>(o.valDeviceKrvVers);
        if (deviceVers > 0xFFFF) {
            helper::Failure::fatal("invalid %s: 0x%08X\n", "val-device-krv-vers", deviceVers);
        }
        const uint32_t chipsetVers = static_cast<uint32_t>(o.valChipsetKrvVers);
        if (chipsetVers > 0xFFFF) {
            helper::Failure::fatal("invalid %s: 0x%08X\n", "val-chipset-krv-vers", chipsetVers);
        }
        // For fenn the device KRV segment id and the device vendor segment id must be one value.
        if (o.valDeviceKrvSegid != o.valDeviceVendorSegid) {
            helper::Failure::fatal("val-device-krv-segid and val-device-vendor-segid must be the same");
        }
    }
    // A DDR-firmware FIP is accepted only for the ARDO family. Any other family with
    // --flag-enable-ddrfw-fip ends the run.
    if (o.flagEnableDdrfwFip != 0 && family != profile::KRV_FAMILY_ARDO) {
        helper::Failure::fatal("KRV family %s does not support DDRFW FIP\n", word);
    }

    const image::ExternalStartupParamsBase& esp = *bb1st->esp;
    // The four allowed BL2E payload sizes come from the external start-up parameters layout of the
    // run's image.
    for (uint32_t i = 0; i < 4; ++i) bl2ePayloadSizes[i] = esp.bl2ePayloadSize(i);
    bl2eBlobSizeFull = esp.bl2eBlobSizeFull();
    bl2eBlobSize = esp.bl2eBlobSize();
    // Until a BL2E file is read, the BL2E payload size defaults to the first allowed size.
    // loadPayloads replaces it with the file's size.
    bl2ePayloadSize = bl2ePayloadSizes[0];
}

void CreateBootBlobs::loadPayloads()
{
    const auto& o = options();
    const image::ExternalStartupParamsBase& esp = *bb1st->esp;
    // A null path loads nothing. Otherwise the file's size must equal the BL2 core's payload size
    // exactly.
    readFileExact(bl2Payload, o.infileBl2Payload, "BL2", static_cast<long>(bb1st->bl2Core->payloadSize()));

    const long bl2eSizes[4] = {static_cast<long>(bl2ePayloadSizes[0]), static_cast<long>(bl2ePayloadSizes[1]),
                               static_cast<long>(bl2ePayloadSizes[2]), static_cast<long>(bl2ePayloadSizes[3])};
    // The BL2E file may have any of the four layout sizes. readFile returns 0 only for a null
    // path, so a positive result means a file was given. For example, a file whose size equals
    // bl2ePayloadSizes[2] sets bl2ePayloadSize to that size.
    const long n = readFile(bl2ePayload, o.infileBl2ePayload, "BL2E", bl2eSizes);
    if (n > 0) {
        bl2ePayloadSize = static_cast<uint64_t>(n);
        bl2ePayloadGiven = true;
    }

    // Each of these inputs is optional, but when given it must match its layout's payload size
    // exactly.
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
    // Chipset signers load from key files only, never from a signing command. For device signers,
    // a key file replaces the command, as loadSigner describes.
    loadSigner(signers[ChipsetRoot], nullptr, o.infileSignkeyChipsetRoot, o.infileSignkeyChipsetRootPqc);
    loadSigner(signers[ChipsetLvl1], nullptr, o.infileSignkeyChipsetLvl1, o.infileSignkeyChipsetLvl1Pqc);
    loadSigner(signers[ChipsetLvl2], nullptr, o.infileSignkeyChipsetLvl2, o.infileSignkeyChipsetLvl2Pqc);
    loadSigner(signers[DeviceRoot], o.cmdSignpipeDeviceRoot, o.infileSignkeyDeviceRoot, o.infileSignkeyDeviceRootPqc);
    loadSigner(signers[DeviceLvl1], o.cmdSignpipeDeviceLvl1, o.infileSignkeyDeviceLvl1, o.infileSignkeyDeviceLvl1Pqc);
    loadSigner(signers[DeviceLvl2], o.cmdSignpipeDeviceLvl2, o.infileSignkeyDeviceLvl2, o.infileSignkeyDeviceLvl2Pqc);
}

namespace {

// The keys that a certificate kept from the template carries: each key block of the scheme that
// holds a key. An erased block holds none, nor does one that an earlier run encrypted: the run
// cannot read it, and the signer is then checked against its own key. A block that opens with its
// header is in the clear: one that holds no well-formed key refuses the template (path).
ChainKeys keptKeys(const data::ItemKRVPubKey& blocks, const data::AuthScheme& scheme, const std::string& certificate,
                   const char* templatePath)
{
    // This name is what an error line shows for a kept key.
    const std::string name = "the " + certificate + " public key kept from --infile-template-bb1st";
    ChainKeys keys;
    // The lambda is generic so that one body serves both the RSA and ML-DSA blocks. A block that
    // holds a key is copied into the chain key.
    const auto keep = [&](const auto& block, auto& key, std::string& keyName, const char* kind) {
        using Block = std::decay_t<decltype(block)>;
        if (helper::holdsKey(block)) {
            key = std::make_shared<const Block>(block);
            keyName = name;
        } else if (helper::hasKeyHeader(block)) {
            VORN_INVARIANT(templatePath != nullptr);  // without a template every kept block is erased
            Base::refuseDamaged("the " + std::string(kind) + " key block of the " + certificate +
                                    " certificate is in the clear (its header is intact) but holds no well-formed key",
                                "infile-template-bb1st", templatePath);
        }
    };
    auto& f = blocks.fields();
    // Only the halves present in the scheme are examined. A classic-only scheme, for example,
    // never yields an ML-DSA chain key.
    if (scheme.hasClassic()) keep(f.rsa->ref(), keys.rsa, keys.rsaName, "RSA");
    if (scheme.hasPQC()) keep(f.pqc->ref(), keys.pqc, keys.pqcName, "ML-DSA");
    return keys;
}

}  // namespace

void CreateBootBlobs::checkSigningKeys()
{
    const auto& o = options();
    // The keys come from the certificates, which loaded them (loadCertificateInputs). A certificate
    // that this run does not issue afresh keeps the template's bytes, and with them the key that
    // the signer of the level below must match.
    // A root signer is checked against the root key slot that the index selects; without an index
    // the root certificate keeps its selected key.
    const auto rootKeys = [&](int index, const helper::RootCert& cert, const data::ItemKRVRootCert& item,
                              const data::AuthScheme& half, const char* owner) {
        // An index of -1 means none was given. The root signer is then checked against the key the
        // template's root certificate keeps.
        if (index == -1) {
            return keptKeys(*item.fields().root_pubkey_data->fields().root_pubkey, half, std::string(owner) + " root",
                            o.infileTemplateBb1st);
        }
        // Any other index outside 0 to 3 gives empty chain keys, so checkSigners falls back to the
        // signer's own public key.
        if (index < 0 || index > 3) return ChainKeys{};
        const helper::RootPubKeyData& slot = cert.slot(index);
        // These option names go into error lines. For example, chipset index 2 gives
        // "infile-pubkey-chipset-rootrsa-2" and "infile-pubkey-chipset-root-2-pqc".
        const std::string rsaOption = std::string("infile-pubkey-") + owner + "-rootrsa-" + std::to_string(index);
        const std::string pqcOption = std::string("infile-pubkey-") + owner + "-root-" + std::to_string(index) + "-pqc";
        return chainKeys(rsaOption.c_str(), slot.rsaKey(), pqcOption.c_str(), slot.pqcKey());
    };
    checkSigners(signers[ChipsetRoot], "chipset-root",
                 rootKeys(o.chipsetRootrsaIndex, *chipsetRootCert, *bb1st->chipsetRootCert, scheme->chipset, "chipset"));
    checkSigners(signers[DeviceRoot], "device-root",
                 rootKeys(o.deviceRootrsaIndex, *deviceRootCert, *bb1st->deviceRootCert, scheme->device, "device"));
    // A level signer is checked against the key that its level certificate carries: the one the
    // run gives it, or the one it keeps.
    const auto levelKeys = [&](const helper::LvlXCertBase& cert, const data::ItemKRVLvlXCertCmn& kept,
                               const std::string& option, const char* certificate) {
        // If the run gave this certificate no next-level key, the certificate keeps the template's
        // key blocks. Those kept blocks are read under the certificate's own scheme.
        if (!holdsNextLevelKey(cert)) {
            return keptKeys(*kept.fields().cert_pubkey, *cert.authScheme(), certificate, o.infileTemplateBb1st);
        }
        // The ML-DSA option is the RSA option name with "-pqc" appended, for example
        // "infile-pubkey-device-lvl1cert-pqc".
        const std::string pqcOption = option + "-pqc";
        return chainKeys(option.c_str(), cert.pubRSA(), pqcOption.c_str(), cert.pubPQC());
    };
    checkSigners(signers[ChipsetLvl1], "chipset-lvl1",
                 levelKeys(*chipsetLvl1Cert, *bb1st->chipsetLvl1Cert->fields().cmn, "infile-pubkey-chipset-lvl1cert",
                           "chipset level-1"));
    checkSigners(signers[ChipsetLvl2], "chipset-lvl2",
                 levelKeys(*chipsetLvl2Cert, *bb1st->chipsetLvl2Cert->fields().cmn, "infile-pubkey-chipset-lvl2cert",
                           "chipset level-2"));
    checkSigners(signers[DeviceLvl1], "device-lvl1",
                 levelKeys(*deviceLvl1Cert, *bb1st->deviceLvl1Cert->fields().cmn, "infile-pubkey-device-lvl1cert",
                           "device level-1"));
    // With --switch-keep-device-lvl2-pubrsa the device level-2 certificate keeps the template's key
    // blocks even when the run gives it keys.
    const data::ItemKRVLvlXCertCmn& deviceLvl2 = *bb1st->esp->deviceLvl2Cert()->fields().cmn;
    // Under the keep switch, the template's device scheme blocks decide the key, even when the run
    // also loaded level-2 keys.
    checkSigners(signers[DeviceLvl2], "device-lvl2",
                 o.switchKeepDeviceLvl2Pubrsa != 0
                     ? keptKeys(*deviceLvl2.fields().cert_pubkey, scheme->device, "device level-2", o.infileTemplateBb1st)
                     : levelKeys(*deviceLvl2Cert, deviceLvl2, "infile-pubkey-device-lvl2cert", "device level-2"));
}

void CreateBootBlobs::loadProtKeysAndNonces()
{
    const auto& o = options();
    // The bit count fixes the file size: 256-bit keys need 32-byte files and 128-bit keys need
    // 16-byte files. A null path leaves the slot as it is.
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

    // Each row pairs a nonce slot with its option path and the label used in size errors.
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
        // Every given nonce file must be exactly kNonceSize bytes, and an absent one leaves its
        // slot empty.
        readFileExact(nonces[row.slot], row.path, row.label, kNonceSize);
    }
}

void CreateBootBlobs::loadCertificateInputs()
{
    const auto& o = options();
    // A root certificate's four RSA keys, then its four ML-DSA keys (an absent path loads nothing),
    // then its EPK pair.
    const auto loadRoot = [](helper::RootCert& cert, const std::array<const char*, 4>& rsa,
                                 const std::array<const char*, 4>& pqc, std::unique_ptr<data::Buffer>& epk,
                                 const char* epkPath, const char* epkLabel) {
        // The results are discarded because an absent path simply loads nothing. Slots 0 to 3 are
        // the only indexes that rootKeys accepts in checkSigningKeys.
        for (int i = 0; i < 4; ++i) (void)cert.loadRootPubRSA(i, rsa[static_cast<size_t>(i)]);
        for (int i = 0; i < 4; ++i) (void)cert.loadRootPubPQC(i, pqc[static_cast<size_t>(i)]);
        // The EPK pair file must hold exactly kEPKSize bytes when given.
        readFileExact(epk, epkPath, epkLabel, kEPKSize);
    };

    // Every chipset certificate is built under the run's chipset half, and every device
    // certificate under its device half. They are never built under the blob-input pair.
    chipsetRootCert = std::make_shared<helper::RootCert>(scheme->chipset, texts::OWNER_CHIPSET);
    loadRoot(*chipsetRootCert,
             {o.infilePubkeyChipsetRootrsa_0, o.infilePubkeyChipsetRootrsa_1, o.infilePubkeyChipsetRootrsa_2,
              o.infilePubkeyChipsetRootrsa_3},
             {o.infilePubkeyChipsetRoot_0Pqc, o.infilePubkeyChipsetRoot_1Pqc, o.infilePubkeyChipsetRoot_2Pqc,
              o.infilePubkeyChipsetRoot_3Pqc},
             chipsetRootEPK, o.infileEpksChipsetRootcert, "CHIPSET ROOTCERT EPKS");
    // The chipset level-1 certificate uses its own certificate type, while the chipset level-2
    // certificate below is a plain signed one.
    chipsetLvl1Cert = std::make_shared<helper::Lvl1CertCs>(scheme->chipset);
    loadLevelCertInputs(*chipsetLvl1Cert, o.infilePubkeyChipsetLvl1cert, o.infilePubkeyChipsetLvl1certPqc,
                        chipsetLvl1EPK, o.infileEpksChipsetLvl1cert, "CHIPSET LVL1CERT EPKS");
    chipsetLvl2Cert = std::make_shared<helper::LvlXCertSigned>(scheme->chipset);
    loadLevelCertInputs(*chipsetLvl2Cert, o.infilePubkeyChipsetLvl2cert, o.infilePubkeyChipsetLvl2certPqc,
                        chipsetLvl2EPK, o.infileEpksChipsetLvl2cert, "CHIPSET LVL2CERT EPKS");

    deviceRootCert = std::make_shared<helper::RootCert>(scheme->device, texts::OWNER_DEVICE);
    loadRoot(*deviceRootCert,
             {o.infilePubkeyDeviceRootrsa_0, o.infilePubkeyDeviceRootrsa_1, o.infilePubkeyDeviceRootrsa_2,
              o.infilePubkeyDeviceRootrsa_3},
             {o.infilePubkeyDeviceRoot_0Pqc, o.infilePubkeyDeviceRoot_1Pqc, o.infilePubkeyDeviceRoot_2Pqc,
              o.infilePubkeyDeviceRoot_3Pqc},
             deviceRootEPK, o.infileEpksDeviceRootcert, "DEVICE ROOTCERT EPKS");
    deviceLvl1Cert = std::make_shared<helper::LvlXCertSigned>(scheme->device);
    loadLevelCertInputs(*deviceLvl1Cert, o.infilePubkeyDeviceLvl1cert, o.infilePubkeyDeviceLvl1certPqc,
                        deviceLvl1EPK, o.infileEpksDeviceLvl1cert, "DEVICE LVL1CERT EPKS");
    // The device level-2 certificate uses the no-signature certificate type. It still loads
    // next-level keys and an EPK pair like the others.
    deviceLvl2Cert = std::make_shared<helper::LvlXCertNoSig>(scheme->device);
    loadLevelCertInputs(*deviceLvl2Cert, o.infilePubkeyDeviceLvl2cert, o.infilePubkeyDeviceLvl2certPqc,
                        deviceLvl2EPK, o.infileEpksDeviceLvl2cert, "DEVICE LVL2CERT EPKS");
}

}  // namespace launcher
