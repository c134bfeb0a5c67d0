/*
 * Builds a device FIP: a header followed by blobs BL30, BL40, BL31, BL32 and BL33, plus a separate
 * KRNL block whose only output is its derived ProtKey. run() fixes the order. Inputs and signers
 * are loaded first, and the nine level-3 certificates and the blobs get templates. The chipset
 * certificates are signed before an optional chipset header template is applied; then come the
 * device certificates, the table of contents, the header block and an optional device header
 * template. Last, each blob is signed, encrypted and checksummed in place. Per-blob and
 * per-certificate differences live in kBlobRows and kCertInfo, reached through pointers to
 * members.
 */
#include "launcher/CreateDeviceFIP.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/Invariant.h"
#include "data/ItemKRVLvlXCert.h"
#include "data/Records.h"
#include "data/Texts.h"
#include "helper/DblkSignDouble.h"
#include "helper/DblkSignSingle.h"
#include "helper/Failure.h"
#include "helper/LvlXCertSigned.h"
#include "helper/ProtKey.h"
#include "helper/RNG.h"
#include "image/BlobInScheme.h"
#include "image/DeviceFIP.h"
#include "image/DeviceFIPHeaderCompact.h"
#include "image/DeviceFIPHeaderFull.h"
#include "image/DeviceFIPHeaderMini.h"
#include "image/InputIntegrity.h"

namespace launcher {

namespace {

using Options = parser::CreateDeviceFIPOptions;

using SglBlob = const std::shared_ptr<data::krvblob::ItemAuthSgl>& (image::DeviceFIP::*)() const;
using DblBlob = const std::shared_ptr<data::krvblob::ItemAuthDbl>& (image::DeviceFIP::*)() const;
using CertSlot = image::DeviceFIPHeaderBase::CertPair (image::DeviceFIPHeaderBase::*)();

// Everything that tells one blob of the device FIP from another. A null option or member means
// the blob has none (KRNL has no payload, template, signers or input options).
struct BlobRow {
    const char* name;              // the payload's file label
    const char* duidLabel;
    const char* templateRngLabel;  // null: the block has no template
    // This is an index into kCertInfo. BL30, BL33 and KRNL use their device certificate, and BL40,
    // BL31 and BL32 use their chipset one.
    size_t cert;                   // the certificate whose EPK pair feeds the blob's key ladder
    CertSlot certSlot;             // the header slot of its level-3 certificates
    SglBlob single;                // the blob, when it has one signature set
    DblBlob dbl;                   // the blob, when it has two
    // Set only for BL40, BL31 and BL32; it points at the copy laid out under the blob-input
    // scheme.
    DblBlob dblIn;                 // the ready-made blob as read (blob-input scheme)
    const char* blobLabel;         // the ready-made input and the blob output
    const char* Options::* payloadIn;
    const char* Options::* protKeyIn;
    const char* Options::* nonceIn;
    const char* nonceLabel;
    // Only BL40, BL31 and BL32 have one; readyMade is therefore false for every other row.
    const char* Options::* readyMadeIn;
    const char* Options::* blobOut;
    const char* Options::* protKeyOut;
};

// Rows are indexed by the blob constants (kBlobRows[BL30], kBlobRows[KRNL]), and the loops walk
// from BL40 to BL32, so the row order must follow the values of those constants.
const BlobRow kBlobRows[CreateDeviceFIP::kBlobs] = {
    {"BL30", texts::DUID_BLOB_BL30, texts::RNG_BLOB_BL30, CreateDeviceFIP::DvBL30, &image::DeviceFIPHeaderBase::bl30Cert,
     &image::DeviceFIP::bl30, nullptr, nullptr, nullptr, &Options::infileBl30Payload, &Options::infileAes256Bl30Payload,
     &Options::infileNonceBlobBl30, "blob_bl30", nullptr, nullptr, &Options::outfileProtkeyBl30},
    {"BL40", texts::DUID_BLOB_BL40, texts::RNG_BLOB_BL40, CreateDeviceFIP::CsBL40, &image::DeviceFIPHeaderBase::bl40Cert,
     nullptr, &image::DeviceFIP::bl40, &image::DeviceFIP::bl40In, "Blob BL40", &Options::infileBl40Payload,
     &Options::infileAes256Bl40Payload, &Options::infileNonceBlobBl40, "blob_bl40", &Options::infileBlobBl40,
     &Options::outfileBlobBl40, &Options::outfileProtkeyBl40},
    {"BL31", texts::DUID_BLOB_BL31, texts::RNG_BLOB_BL31, CreateDeviceFIP::CsBL31, &image::DeviceFIPHeaderBase::bl31Cert,
     nullptr, &image::DeviceFIP::bl31, &image::DeviceFIP::bl31In, "Blob BL31", &Options::infileBl31Payload,
     &Options::infileAes256Bl31Payload, &Options::infileNonceBlobBl31, "blob_bl31", &Options::infileBlobBl31,
     &Options::outfileBlobBl31, &Options::outfileProtkeyBl31},
    {"BL32", texts::DUID_BLOB_BL32, texts::RNG_BLOB_BL32, CreateDeviceFIP::CsBL32, &image::DeviceFIPHeaderBase::bl32Cert,
     nullptr, &image::DeviceFIP::bl32, &image::DeviceFIP::bl32In, "Blob BL32", &Options::infileBl32Payload,
     &Options::infileAes256Bl32Payload, &Options::infileNonceBlobBl32, "blob_bl32", &Options::infileBlobBl32,
     &Options::outfileBlobBl32, &Options::outfileProtkeyBl32},
    {"BL33", texts::DUID_BLOB_BL33, texts::RNG_BLOB_BL33, CreateDeviceFIP::DvBL33, &image::DeviceFIPHeaderBase::bl33Cert,
     &image::DeviceFIP::bl33, nullptr, nullptr, nullptr, &Options::infileBl33Payload, &Options::infileAes256Bl33Payload,
     &Options::infileNonceBlobBl33, "blob_bl33", nullptr, nullptr, &Options::outfileProtkeyBl33},
    {"KRNL", texts::DUID_BLOB_KRNL, nullptr, CreateDeviceFIP::DvKRNL, &image::DeviceFIPHeaderBase::krnlCert, nullptr,
     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Options::outfileProtkeyKrnl},
};

// The order in which the payload ProtKeys are read and the derived ones written.
constexpr size_t kProtKeyOrder[] = {CreateDeviceFIP::BL40, CreateDeviceFIP::BL31, CreateDeviceFIP::BL32,
                                    CreateDeviceFIP::BL30, CreateDeviceFIP::BL33, CreateDeviceFIP::KRNL};

// Option names spell the blob names in lower case.
std::string lowercase(std::string text)
{
    // The character goes through unsigned char before tolower, so bytes above 0x7F do not reach it
    // as negative values; for example, "BL40" becomes "bl40".
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

// The option that gives a ready-made blob: "infile-blob-bl40" and so on.
std::string readyMadeOption(size_t blob) { return lowercase(std::string("infile-blob-") + kBlobRows[blob].name); }

// This may only be called for a blob with a single signature set (BL30 or BL33); for any other
// blob the invariant fails.
data::krvblob::ItemAuthSgl& singleBlob(image::DeviceFIP& fip, size_t blob)
{
    VORN_INVARIANT(kBlobRows[blob].single != nullptr);
    return *(fip.*kBlobRows[blob].single)();
}

// With input set, it returns the ready-made copy read under the blob-input scheme instead of the
// run's own blob; only BL40, BL31 and BL32 have either member.
data::krvblob::ItemAuthDbl& doubleBlob(image::DeviceFIP& fip, size_t blob, bool input = false)
{
    const DblBlob member = input ? kBlobRows[blob].dblIn : kBlobRows[blob].dbl;
    VORN_INVARIANT(member != nullptr);
    return *(fip.*member)();
}

// Describes one of the nine level-3 certificates: three chipset ones (BL40, BL31 and BL32) and six
// device ones.
struct CertInfo {
    bool chipset;
    size_t blob;  // the header slot and the level-3 signers of this blob
    const char* image;  // ends the DUID label, after the chipset or device level-3 prefix
    const char* nonceLabel;
    const char* epkLabel;
    const char* Options::* pubRSA;
    const char* Options::* pubPQC;
    const char* Options::* epk;
    const char* Options::* nonce;
};

// Like kBlobRows, this table is indexed by the certificate constants (CsBL40, DvKRNL and so on),
// so its order must match their values.
const CertInfo kCertInfo[CreateDeviceFIP::kCerts] = {
    {true, CreateDeviceFIP::BL40, "BL40", "bl40_cslvl3cert",
     "BL40 CHIPSET LVL3CERT EPKS", &Options::infilePubkeyBl40ChipsetLvl3cert,
     &Options::infilePubkeyBl40ChipsetLvl3certPqc, &Options::infileEpksBl40ChipsetLvl3cert,
     &Options::infileNonceBl40Cslvl3cert},
    {true, CreateDeviceFIP::BL31, "BL31", "bl31_cslvl3cert",
     "BL31 CHIPSET LVL3CERT EPKS", &Options::infilePubkeyBl31ChipsetLvl3cert,
     &Options::infilePubkeyBl31ChipsetLvl3certPqc, &Options::infileEpksBl31ChipsetLvl3cert,
     &Options::infileNonceBl31Cslvl3cert},
    {true, CreateDeviceFIP::BL32, "BL32", "bl32_cslvl3cert",
     "BL32 CHIPSET LVL3CERT EPKS", &Options::infilePubkeyBl32ChipsetLvl3cert,
     &Options::infilePubkeyBl32ChipsetLvl3certPqc, &Options::infileEpksBl32ChipsetLvl3cert,
     &Options::infileNonceBl32Cslvl3cert},
    {false, CreateDeviceFIP::BL30, "BL30", "bl30_dvlvl3cert",
     "BL30 DEVICE LVL3CERT EPKS", &Options::infilePubkeyBl30DeviceLvl3cert,
     &Options::infilePubkeyBl30DeviceLvl3certPqc, &Options::infileEpksBl30DeviceLvl3cert,
     &Options::infileNonceBl30Dvlvl3cert},
    {false, CreateDeviceFIP::BL40, "BL40", "bl40_dvlvl3cert",
     "BL40 DEVICE LVL3CERT EPKS", &Options::infilePubkeyBl40DeviceLvl3cert,
     &Options::infilePubkeyBl40DeviceLvl3certPqc, &Options::infileEpksBl40DeviceLvl3cert,
     &Options::infileNonceBl40Dvlvl3cert},
    {false, CreateDeviceFIP::BL31, "BL31", "bl31_dvlvl3cert",
     "BL31 DEVICE LVL3CERT EPKS", &Options::infilePubkeyBl31DeviceLvl3cert,
     &Options::infilePubkeyBl31DeviceLvl3certPqc, &Options::infileEpksBl31DeviceLvl3cert,
     &Options::infileNonceBl31Dvlvl3cert},
    {false, CreateDeviceFIP::BL32, "BL32", "bl32_dvlvl3cert",
     "BL32 DEVICE LVL3CERT EPKS", &Options::infilePubkeyBl32DeviceLvl3cert,
     &Options::infilePubkeyBl32DeviceLvl3certPqc, &Options::infileEpksBl32DeviceLvl3cert,
     &Options::infileNonceBl32Dvlvl3cert},
    {false, CreateDeviceFIP::BL33, "BL33", "bl33_dvlvl3cert",
     "BL33 DEVICE LVL3CERT EPKS", &Options::infilePubkeyBl33DeviceLvl3cert,
     &Options::infilePubkeyBl33DeviceLvl3certPqc, &Options::infileEpksBl33DeviceLvl3cert,
     &Options::infileNonceBl33Dvlvl3cert},
    {false, CreateDeviceFIP::KRNL, "KRNL", "krnl_dvlvl3cert",
     "KRNL DEVICE LVL3CERT EPKS", &Options::infilePubkeyKrnlDeviceLvl3cert,
     &Options::infilePubkeyKrnlDeviceLvl3certPqc, &Options::infileEpksKrnlDeviceLvl3cert,
     &Options::infileNonceKrnlDvlvl3cert},
};

// A level-3 certificate's DUID label: the chipset or device prefix, then the image name.
std::string lvl3DuidLabel(const CertInfo& info)
{
    // For example, the chipset BL40 entry yields the chipset level-3 prefix followed by "BL40".
    return std::string(info.chipset ? texts::DUID_CHIPSET_LVL3_CERT_PREFIX : texts::DUID_DEVICE_LVL3_CERT_PREFIX) + info.image;
}


}  // namespace

CreateDeviceFIP::CreateDeviceFIP()
{
    name = "create-device-fip";
    description = "Create Device FIP";
}

CreateDeviceFIP::~CreateDeviceFIP() = default;

// setUpLevel3Cert gets every certificate item from here, built for the scheme half it is given.
std::shared_ptr<data::ItemKRVLvlXCert> CreateDeviceFIP::makeLvlXCertItem(const data::AuthScheme& scheme)
{
    return std::make_shared<data::ItemKRVLvlXCert>(scheme);
}

int CreateDeviceFIP::run()
{
    checkOptions();
    setupAuthSchemes();
    selectLayout();
    loadPayloads();
    loadSigningKeys();
    loadLevel3CertInputs();
    loadProtKeysAndNonces();
    buildHeaderAndFIP();

    // The templates come first: the certificates and blobs are then signed over the bytes the
    // templates laid down.
    fillHeaderCertTemplates();
    createTemplateBL30();
    createTemplateBL40();
    createTemplateBL31();
    createTemplateBL32();
    createTemplateBL33();
    buildChipsetLevel3Certs();
    // This comes after the chipset certificates are signed, so a template replaces them together
    // with the rest of the header; the device certificates are signed afterwards.
    applyChipsetHeaderTemplate();
    buildDeviceLevel3Certs();
    // This runs again because a chipset header template has just overwritten the whole header,
    // including its entries.
    writeTocEntries();
    buildHeaderBlock();
    applyDeviceHeaderTemplate();

    // Ready-made blobs are copied over the generated templates of BL40, BL31 and BL32 before those
    // blobs are signed.
    loadInputBlobs();
    buildBL30Blob();
    buildBL40Blob();
    buildBL31Blob();
    buildBL32Blob();
    buildBL33Blob();
    buildKRNLBlob();
    storeProtKeys();
    writeOutputs();
    return 0;
}

// ---- options, layout and inputs -------------------------------------------------------------

void CreateDeviceFIP::checkOptions()
{
    const auto& o = options();
    requireSelected(o.headerLayout, "header-layout");

    // Zero leaves payloadLengths[BL30] as it was; only the two listed sizes are taken, and any
    // other size stops the run.
    switch (o.sizePayloadBl30) {
    case 0:
        break;
    case 0x10000:
    case 0x16000:
        payloadLengths[BL30] = static_cast<uint64_t>(o.sizePayloadBl30);
        break;
    default:
        helper::Failure::fatal("invalid BL30 payload size: %d", o.sizePayloadBl30);
    }
}

// The header-layout option has already been required in checkOptions, so text is compared here
// without a null check.
void CreateDeviceFIP::selectLayout()
{
    const auto& o = options();
    const char* text = o.headerLayout;
    if (std::strcmp(text, "full") == 0) {
        layout = LayoutFull;
    } else if (std::strcmp(text, "compact") == 0) {
        // A compact header may only be used when the REE and TEE device versions are equal.
        if (o.valDeviceReeVers != o.valDeviceTeeVers) {
            helper::Failure::fatal("compact Device FIP Header: val-device-ree-vers and val-device-tee-vers must be the same");
        }
        layout = LayoutCompact;
    } else if (std::strcmp(text, "mini") == 0) {
        layout = LayoutMini;
    } else {
        helper::Failure::fatal("unsupported Device FIP Header layout: %s\n", text);
    }
}

void CreateDeviceFIP::loadPayloads()
{
    const auto& o = options();
    for (size_t b = BL30; b <= BL33; ++b) {
        // Each payload must be exactly its blob's length. KRNL is outside the loop because it has
        // no payload.
        readFileExact(payloads[b], o.*kBlobRows[b].payloadIn, kBlobRows[b].name, static_cast<long>(payloadLengths[b]));
    }
}

void CreateDeviceFIP::loadSigningKeys()
{
    const auto& o = options();
    loadSigner(chipsetLvl2Signers, nullptr, o.infileSignkeyChipsetLvl2, o.infileSignkeyChipsetLvl2Pqc);
    // Each level-2 certificate's EPK pair must be exactly kEPKSize bytes long.
    readFileExact(chipsetLvl2EPK, o.infileEpksChipsetLvl2cert, "CHIPSET LVL2CERT EPKS", kEPKSize);

    loadSigner(deviceLvl2Signers, o.cmdSignpipeDeviceLvl2, o.infileSignkeyDeviceLvl2, o.infileSignkeyDeviceLvl2Pqc);
    readFileExact(deviceLvl2EPK, o.infileEpksDeviceLvl2cert, "DEVICE LVL2CERT EPKS", kEPKSize);

    // The three chipset RSA signers first, then their ML-DSA ones.
    loadSigner(chipsetLvl3Signers[BL40], nullptr, o.infileSignkeyBl40ChipsetLvl3, nullptr);
    loadSigner(chipsetLvl3Signers[BL31], nullptr, o.infileSignkeyBl31ChipsetLvl3, nullptr);
    loadSigner(chipsetLvl3Signers[BL32], nullptr, o.infileSignkeyBl32ChipsetLvl3, nullptr);
    loadSigner(chipsetLvl3Signers[BL40], nullptr, nullptr, o.infileSignkeyBl40ChipsetLvl3Pqc);
    loadSigner(chipsetLvl3Signers[BL31], nullptr, nullptr, o.infileSignkeyBl31ChipsetLvl3Pqc);
    loadSigner(chipsetLvl3Signers[BL32], nullptr, nullptr, o.infileSignkeyBl32ChipsetLvl3Pqc);

    loadSigner(deviceLvl3Signers[BL30], o.cmdSignpipeBl30DeviceLvl3, o.infileSignkeyBl30DeviceLvl3, o.infileSignkeyBl30DeviceLvl3Pqc);
    loadSigner(deviceLvl3Signers[BL40], o.cmdSignpipeBl40DeviceLvl3, o.infileSignkeyBl40DeviceLvl3, o.infileSignkeyBl40DeviceLvl3Pqc);
    loadSigner(deviceLvl3Signers[BL31], o.cmdSignpipeBl31DeviceLvl3, o.infileSignkeyBl31DeviceLvl3, o.infileSignkeyBl31DeviceLvl3Pqc);
    loadSigner(deviceLvl3Signers[BL32], o.cmdSignpipeBl32DeviceLvl3, o.infileSignkeyBl32DeviceLvl3, o.infileSignkeyBl32DeviceLvl3Pqc);
    loadSigner(deviceLvl3Signers[BL33], o.cmdSignpipeBl33DeviceLvl3, o.infileSignkeyBl33DeviceLvl3, o.infileSignkeyBl33DeviceLvl3Pqc);

    // The level-2 signers against their own keys; the level-3 signers once their certificates
    // hold the chain's keys (loadLevel3CertInputs).
    checkSigners(chipsetLvl2Signers, "chipset-lvl2");
    checkSigners(deviceLvl2Signers, "device-lvl2");
}

void CreateDeviceFIP::loadLevel3CertInputs()
{
    const auto& o = options();
    // Each certificate's public keys, and the signer of its level checked against them when the
    // run was given them, else against its own; then the EPK pairs. No option names a KRNL signer:
    // its certificate's keys are read beside its EPK pair.
    for (size_t c = 0; c < kCerts; ++c) {
        const CertInfo& info = kCertInfo[c];
        // All nine certificates are created here, KRNL's included; scheme must already be set up
        // by setupAuthSchemes.
        certs[c] = std::make_shared<helper::LvlXCertSigned>(info.chipset ? scheme->chipset : scheme->device);
        // KRNL has no signer to check; its public keys are loaded in the second loop.
        if (c == DvKRNL) continue;
        (void)certs[c]->loadPubRSA(o.*info.pubRSA);
        (void)certs[c]->loadPubPQC(o.*info.pubPQC);
        // For the chipset BL40 entry, signer is "bl40-chipset-lvl3", so the RSA option name
        // becomes "infile-pubkey-bl40-chipset-lvl3cert" and the ML-DSA one
        // "infile-pubkey-bl40-chipset-lvl3cert-pqc".
        const std::string signer = lowercase(std::string(info.image) + (info.chipset ? "-chipset-lvl3" : "-device-lvl3"));
        const std::string rsaOption = "infile-pubkey-" + signer + "cert";
        const std::string pqcOption = rsaOption + "-pqc";
        auto& slot = info.chipset ? chipsetLvl3Signers[info.blob] : deviceLvl3Signers[info.blob];
        checkSigners(slot, signer, chainKeys(rsaOption.c_str(), certs[c]->pubRSA(), pqcOption.c_str(), certs[c]->pubPQC()));
    }
    for (size_t c = 0; c < kCerts; ++c) {
        if (c == DvKRNL) {
            (void)certs[c]->loadPubRSA(o.*kCertInfo[c].pubRSA);
            (void)certs[c]->loadPubPQC(o.*kCertInfo[c].pubPQC);
        }
        // Every certificate, KRNL's included, needs an EPK pair of exactly kEPKSize bytes.
        readFileExact(certEPKs[c], o.*kCertInfo[c].epk, kCertInfo[c].epkLabel, kEPKSize);
    }
}

void CreateDeviceFIP::loadProtKeysAndNonces()
{
    const auto& o = options();
    loadProtKey(chipsetRootKey1, o.infileAes256ChipsetRootkey_1, 256);
    loadProtKey(deviceRootKey1, o.infileAes256DeviceRootkey_1, 256);

    // KRNL has no payload ProtKey option, so the null check skips it.
    for (size_t b : kProtKeyOrder) {
        if (kBlobRows[b].protKeyIn != nullptr) loadProtKey(payloadProtKeys[b], o.*kBlobRows[b].protKeyIn, 256);
    }

    readFileExact(headerNonce, o.infileNonceFipHeader, "fip_header", kNonceSize);
    for (size_t c = 0; c < kCerts; ++c) {
        readFileExact(certNonces[c], o.*kCertInfo[c].nonce, kCertInfo[c].nonceLabel, kNonceSize);
    }
    // The nonces cover BL30 to BL33 only; the KRNL block's nonce is set separately.
    for (size_t b = BL30; b <= BL33; ++b) {
        readFileExact(blobNonces[b], o.*kBlobRows[b].nonceIn, kBlobRows[b].nonceLabel, kNonceSize);
    }
}

void CreateDeviceFIP::buildHeaderAndFIP()
{
    // The header and the FIP are built from both the run's scheme and the blob-input scheme.
    switch (layout) {
    case LayoutFull:
        header = std::make_shared<image::DeviceFIPHeaderFull>(*scheme, *schemeBlobIn);
        // The full and compact cases report a fatal failure after creating their header, so only
        // the mini case goes on to build the DeviceFIP.
        helper::Failure::fatal("Device FIP Header layout 'full' is disabled temporarily\n");
    case LayoutCompact:
        header = std::make_shared<image::DeviceFIPHeaderCompact>(*scheme, *schemeBlobIn);
        helper::Failure::fatal("Device FIP Header layout 'compact' is disabled temporarily\n");
    case LayoutMini:
        header = std::make_shared<image::DeviceFIPHeaderMini>(*scheme, *schemeBlobIn);
        // The FIP is sized from payloadLengths, so checkOptions must have run first.
        fip = std::make_shared<image::DeviceFIP>(header, payloadLengths);
        break;
    default:
        VORN_INVARIANT(false);
    }
}

// ---- header and level-3 certificates --------------------------------------------------------

namespace {

std::shared_ptr<data::ItemKRVLvlXCert> certMember(image::DeviceFIPHeaderBase& header, size_t cert)
{
    const CertInfo& info = kCertInfo[cert];
    // The blob's header slot holds a pair of certificates, and the chipset flag picks one of the
    // two.
    auto slot = (header.*kBlobRows[info.blob].certSlot)();
    VORN_INVARIANT(slot != nullptr);
    return info.chipset ? slot->fields().chipset_lvl3cert : slot->fields().device_lvl3cert;
}

}  // namespace

std::array<image::TocPlace, 5> CreateDeviceFIP::tocLayout() const
{
    // After the header, each blob item (data part and padding) follows the one before; an entry
    // records the blob's data part.
    const data::ItemBase* const blobs[5] = {fip->bl30().get(), fip->bl40().get(), fip->bl31().get(),
                                            fip->bl32().get(), fip->bl33().get()};
    // An entry records only the blob's data part, while the running offset advances over the whole
    // blob item.
    const uint64_t dataSizes[5] = {fip->bl30()->fields().data->size(), fip->bl40()->fields().data->size(),
                                   fip->bl31()->fields().data->size(), fip->bl32()->fields().data->size(),
                                   fip->bl33()->fields().data->size()};
    std::array<image::TocPlace, 5> places;
    uint64_t offset = header->size();
    for (size_t i = 0; i < places.size(); ++i) {
        places[i] = {offset, dataSizes[i]};
        // For example, with a header of 0x1000 bytes and a BL30 item of 0x11000 bytes whose data
        // is 0x10800, entry 0 is {0x1000, 0x10800} and entry 1 starts at 0x12000.
        offset += blobs[i]->size();
    }
    // The five blobs must end exactly at the FIP's end, so the KRNL block is not part of the FIP.
    VORN_INVARIANT(offset == fip->size());
    return places;
}

void CreateDeviceFIP::writeTocEntries()
{
    // The first five entries of the header's image table receive the places in the order BL30,
    // BL40, BL31, BL32, BL33.
    const auto entries = header->imageEntries();
    const auto places = tocLayout();
    for (size_t i = 0; i < places.size(); ++i) {
        entries[i]->offset_address.set(places[i].offset);
        entries[i]->size.set(places[i].size);
    }
}

void CreateDeviceFIP::fillHeaderCertTemplates()
{
    // The header nonce here comes from a labelled RNG; buildHeaderBlock later sets the given
    // header nonce, if there is one.
    helper::RNG(texts::RNG_DEVICE_FIP_HEADER).generate(header->nonce(), kNonceSize);
    writeTocEntries();
    // Each certificate is filled exactly once, going blob by blob: the chipset one, where a blob
    // has one, then the device one.
    const size_t order[] = {DvBL30, CsBL40, DvBL40, CsBL31, DvBL31, CsBL32, DvBL32, DvBL33, DvKRNL};
    for (size_t c : order) {
        const char* typeLabel = kCertInfo[c].chipset ? texts::LABEL_CHIPSET_LVL3_CERT : texts::LABEL_DEVICE_LVL3_CERT;
        fillLvlXCertTemplate(*certMember(*header, c), typeLabel, lvl3DuidLabel(kCertInfo[c]).c_str());
    }
}

LevelCertRow CreateDeviceFIP::level3CertRow(size_t c) const
{
    const auto& o = options();
    const CertInfo& info = kCertInfo[c];
    // BL40, BL31 and BL32 count as TEE images; BL30, BL33 and KRNL use the REE version.
    const bool tee = info.blob == BL40 || info.blob == BL31 || info.blob == BL32;
    LevelCertRow row{.duidLabel = lvl3DuidLabel(info),
                     .nonce = dataOf(certNonces[c]),
                     .epk = dataOf(certEPKs[c]),
                     .alwaysFresh = true};
    // A chipset certificate is signed by the chipset level-2 signers under the chipset root key
    // and EPK pair; a device certificate uses the device counterparts.
    if (info.chipset) {
        row.typeLabel = texts::LABEL_CHIPSET_LVL3_CERT;
        row.signers = chipsetLvl2Signers;
        row.control = {o.valChipsetSegid, o.valChipsetTeeVers};
        row.protect = o.featureEnableChipsetPubrsaProt != 0;
        row.protRoot = chipsetRootKey1.get();
        row.noProtRoot = "No Chipset ROOT Key (1)";
        row.protEPK = dataOf(chipsetLvl2EPK);
    } else {
        row.typeLabel = texts::LABEL_DEVICE_LVL3_CERT;
        row.signers = deviceLvl2Signers;
        row.control = {o.valDeviceVendorSegid, tee ? o.valDeviceTeeVers : o.valDeviceReeVers};
        row.protect = o.featureEnableDeviceLvlxPubrsaProt != 0;
        row.protRoot = deviceRootKey1.get();
        row.noProtRoot = "No Device ROOT Key (1)";
        row.protEPK = dataOf(deviceLvl2EPK);
    }
    return row;
}

void CreateDeviceFIP::setUpLevel3Cert(size_t c)
{
    const CertInfo& info = kCertInfo[c];
    auto member = certMember(*header, c);
    LevelCertRow row = level3CertRow(c);
    // A fresh item is built for the certificate's scheme half and attached onto the header's own
    // bytes, so whatever setUpLevelCert writes lands in the header.
    row.item = makeLvlXCertItem(info.chipset ? scheme->chipset : scheme->device);
    // The new item must have the same size as the header member it replaces, and that member must
    // already be attached.
    VORN_INVARIANT(member->attached() && row.item->size() == member->size());
    const bool ok = row.item->attach(member->address(), member->size());
    VORN_INVARIANT(ok);
    setUpLevelCert(*certs[c], row);
}

void CreateDeviceFIP::buildChipsetLevel3Certs()
{
    for (size_t c : {CsBL40, CsBL31, CsBL32}) {
        setUpLevel3Cert(c);
        signChipsetLevel3Cert(c);
    }
}

// The row is rebuilt for signing, so signing sees the same settings that setUpLevel3Cert used.
void CreateDeviceFIP::signChipsetLevel3Cert(size_t c) { signLevelCert(*certs[c], level3CertRow(c)); }

void CreateDeviceFIP::applyChipsetHeaderTemplate()
{
    std::unique_ptr<data::Buffer> bytes;
    const char* path = options().infileTemplateChipsetFipHeader;
    // The template must be exactly the header's size. It is copied in before the check, because
    // checkFIPHeaderBlock inspects the header itself.
    readFileExact(bytes, path, "Template: Chipset FIP Header", static_cast<long>(header->size()));
    if (bytes) {
        std::memcpy(header->data(), bytes->data(), header->size());
        // Its table-of-contents header, UUIDs and padding stay in the output: it must be a header
        // this tool wrote, under any device half, since its trailer is made anew.
        refuseDamaged(image::checkFIPHeaderBlock(*header, true), "infile-template-chipset-fip-header", path);
    }
}

void CreateDeviceFIP::buildDeviceLevel3Certs()
{
    // KRNL's certificate is built like the others even though no KRNL signer is loaded.
    for (size_t c : {DvBL30, DvBL40, DvBL31, DvBL32, DvBL33, DvKRNL}) {
        setUpLevel3Cert(c);
        signDeviceLevel3Cert(c);
    }
}

void CreateDeviceFIP::signDeviceLevel3Cert(size_t c) { signLevelCert(*certs[c], level3CertRow(c)); }

void CreateDeviceFIP::buildHeaderBlock()
{
    const auto& o = options();
    // The header is signed once, with the device level-2 signers and the REE version.
    helper::DblkSignSingle block(scheme->device, true, true);
    block.attach(header->data(), header->size());
    block.setDUID(texts::DUID_DEVICE_FIP_HEADER);
    block.finishTrailer(true);
    block.setNonce(dataOf(headerNonce));
    signBlock(block, {true, deviceLvl2Signers, {o.valDeviceVendorSegid, o.valDeviceReeVers}});
    // The checksum is the SHA-256 of every byte except the last checksumSize(). It is computed
    // after signing so that it covers the signature.
    sha256(header->checksum(), header->data(), header->size() - header->checksumSize());
}

void CreateDeviceFIP::applyDeviceHeaderTemplate()
{
    // The BL30 size is noted before any template overwrites the entries, so a template laid out
    // for a different BL30 payload size can be caught.
    const uint64_t bl30Size = header->bl30Entry()->size.get();
    std::unique_ptr<data::Buffer> bytes;
    const char* path = options().infileTemplateDeviceFipHeader;
    readFileExact(bytes, path, "Template: Device FIP Header", static_cast<long>(header->size()));
    if (bytes) {
        std::memcpy(header->data(), bytes->data(), header->size());
        // The header is written out as it is: its checksum and its table of contents must hold.
        refuseDamaged(image::checkDeviceFIPHeader(*header, fip->size()), "infile-template-device-fip-header", path);
    }
    // Without a template the size cannot change and this check always passes.
    if (header->bl30Entry()->size.get() != bl30Size) {
        helper::Failure::fatal("inconsistent size of BLOB BL30\n");
    }
    // A header laid out for other blob sizes (another scheme pair) would point at the wrong bytes.
    if (bytes) {
        // The template's table of contents must match the offsets and sizes computed for this
        // run's blobs.
        const auto places = tocLayout();
        refuseDamaged(image::checkTocMatchesLayout(*header, places), "infile-template-device-fip-header", path);
    }
}

// ---- blobs ----------------------------------------------------------------------------------

namespace {

// The payload is copied whole into the payload field, which has the payload's length.
void copyPayload(const helper::DblkBase& block, const data::ItemBase& field, const data::Buffer* payload)
{
    // A null payload leaves the field as the template or the ready-made blob left it.
    if (payload == nullptr) return;
    // The field, the block's payload length and the block's payload address must all describe the
    // same bytes, so the copy cannot spill outside the field.
    VORN_INVARIANT(payload->size() == field.size() && block.payloadLength() == field.size() &&
                   block.payload() == field.address());
    std::memcpy(block.payload(), payload->data(), payload->size());
}

}  // namespace

bool CreateDeviceFIP::readyMade(size_t blob) const
{
    const auto option = kBlobRows[blob].readyMadeIn;
    // This is true only for BL40, BL31 or BL32, and only when the run was given that blob's
    // ready-made file.
    return option != nullptr && options().*option != nullptr;
}

void CreateDeviceFIP::createTemplateBL30() { createSingleTemplate(BL30); }
void CreateDeviceFIP::createTemplateBL40() { createDoubleTemplate(BL40); }
void CreateDeviceFIP::createTemplateBL31() { createDoubleTemplate(BL31); }
void CreateDeviceFIP::createTemplateBL32() { createDoubleTemplate(BL32); }
void CreateDeviceFIP::createTemplateBL33() { createSingleTemplate(BL33); }

void CreateDeviceFIP::createSingleTemplate(size_t blob)
{
    auto& d = *singleBlob(*fip, blob).fields().data;
    // Single blobs get their nonce and DUID here, but no trailer; buildSingleBlob finishes the
    // trailer itself.
    helper::RNG(kBlobRows[blob].templateRngLabel).generate(d.fields().random_nonce->data(), kNonceSize);
    makeDUID(d.fields().auth_sgl->fields().duid->ref(), kBlobRows[blob].duidLabel);
}

void CreateDeviceFIP::createDoubleTemplate(size_t blob)
{
    auto& d = *doubleBlob(*fip, blob).fields().data;
    helper::RNG(kBlobRows[blob].templateRngLabel).generate(d.fields().random_nonce->data(), kNonceSize);
    makeDUID(d.fields().auth_dbl->fields().authdata->fields().duid->ref(), kBlobRows[blob].duidLabel);

    // Double blobs finish their trailer here, because buildDoubleBlob keeps whatever trailer it
    // finds.
    helper::DblkSignDouble block(*scheme, true, true);
    block.attach(d.address(), d.size());
    block.setDUID(kBlobRows[blob].duidLabel);
    block.finishTrailer(true);
}

void CreateDeviceFIP::loadInputBlobs()
{
    const auto& o = options();
    // The loop covers BL40, BL31 and BL32, the only blobs that take a ready-made input.
    for (size_t b = BL40; b <= BL32; ++b) {
        const BlobRow& row = kBlobRows[b];
        const char* path = o.*row.readyMadeIn;
        if (path == nullptr) continue;
        // A new payload under the ready-made blob's first set would leave that set's signature and
        // the partial states that the device set resumes covering the old payload: only a run that
        // signs the first set again may replace it.
        if (payloads[b] && !chipsetLvl3Signers[b].rsa && !chipsetLvl3Signers[b].pqc) {
            const std::string lower = lowercase(row.name);
            stdoutError("ERROR: --infile-%s-payload would replace the payload of --infile-blob-%s, whose chipset "
                        "signature set this run does not renew\n",
                        lower.c_str(), lower.c_str());
        }
        auto& in = doubleBlob(*fip, b, true);
        auto& blob = doubleBlob(*fip, b);
        std::unique_ptr<data::Buffer> bytes;
        // The file must match the size of the blob laid out under the blob-input scheme;
        // blobInSizeNote adds a hint to the error.
        readFileExact(bytes, path, row.blobLabel, static_cast<long>(in.size()), blobInSizeNote());
        std::memcpy(in.address(), bytes->data(), in.size());
        // A ready-made blob laid out under a blob-input scheme that makes it smaller than this
        // run's blob cannot fill it; nor can one whose kept areas lie elsewhere.
        refuseSmallerBlob(row.blobLabel, in.size(), blob.size());
        // Three checks follow in order: that the input is not smaller than this run's blob, that
        // its scheme lets it be taken over, and that its data block is intact under its DUID.
        const std::string option = readyMadeOption(b);
        refuseBlobInScheme(image::ReadyMadeBlock::DeviceFIPBlob, payloadLengths[b], option.c_str());
        refuseDamaged(image::checkDeviceFIPBlob(in, row.duidLabel), option.c_str(), path);
        // Only the run's block is taken over (its checksum is written anew): padding stays zero.
        const auto& data = *blob.fields().data;
        // Only takenOverLength bytes of the data part are copied into the run's blob, overwriting
        // the template that createDoubleTemplate made.
        std::memcpy(data.address(), in.fields().data->address(),
                    image::takenOverLength(image::ReadyMadeBlock::DeviceFIPBlob, payloadLengths[b], *scheme));
    }
}

void CreateDeviceFIP::buildBL30Blob() { buildSingleBlob(BL30); }
void CreateDeviceFIP::buildBL40Blob() { buildDoubleBlob(BL40); }
void CreateDeviceFIP::buildBL31Blob() { buildDoubleBlob(BL31); }
void CreateDeviceFIP::buildBL32Blob() { buildDoubleBlob(BL32); }
void CreateDeviceFIP::buildBL33Blob() { buildSingleBlob(BL33); }

ProtKeyRule CreateDeviceFIP::protKeyRule(size_t blob, const std::unique_ptr<helper::ProtKey>& root)
{
    // For example, BL40 uses the chipset BL40 certificate's EPK, and BL30 uses the device BL30
    // one. The derived key goes to derivedProtKeys[blob] for storeProtKeys.
    return {root.get(), certs[kBlobRows[blob].cert]->epk(), payloadProtKeys[blob].get(), &derivedProtKeys[blob]};
}

void CreateDeviceFIP::buildSingleBlob(size_t blob)
{
    const auto& o = options();
    auto& d = *singleBlob(*fip, blob).fields().data;
    // A single blob carries only the device set, signed by the blob's device level-3 signers with
    // the REE version and encrypted under the device root key.
    helper::DblkSignSingle block(scheme->device, true, true);
    block.attach(d.address(), d.size());
    block.setDUID(kBlobRows[blob].duidLabel);
    block.finishTrailer(true);
    block.setNonce(dataOf(blobNonces[blob]));
    copyPayload(block, *d.fields().payload, payloads[blob].get());

    // Signing comes before encryption and the checksum last, because both earlier steps change the
    // block's bytes.
    signBlock(block, {true, deviceLvl3Signers[blob], {o.valDeviceVendorSegid, o.valDeviceReeVers}});
    encryptBlock(block, protKeyRule(blob, deviceRootKey1));
    block.updateChecksum();
}

void CreateDeviceFIP::buildDoubleBlob(size_t blob)
{
    const auto& o = options();
    auto& d = *doubleBlob(*fip, blob).fields().data;
    helper::DblkSignDouble block(*scheme, true, true);
    block.attach(d.address(), d.size());
    // The trailer stays as the template or the ready-made blob left it.
    block.setDUID(kBlobRows[blob].duidLabel);
    // A ready-made blob keeps its own nonce.
    if (!readyMade(blob)) {
        block.setNonce(dataOf(blobNonces[blob]));
    }
    copyPayload(block, *d.fields().payload, payloads[blob].get());

    // A ready-made blob's device set resumes from the partial records it was taken in with.
    const std::string option = readyMadeOption(blob);
    // The ready-made path is passed on only when the blob was taken in ready-made; otherwise the
    // device set starts with no records.
    const TakenIn taken{option.c_str(), readyMade(blob) ? o.*kBlobRows[blob].readyMadeIn : nullptr, "the data block"};
    signBlock(block, {true, chipsetLvl3Signers[blob], {o.valChipsetSegid, o.valChipsetTeeVers}},
              {.signers = deviceLvl3Signers[blob],
               .control = {o.valDeviceVendorSegid, o.valDeviceTeeVers},
               .recordsFrom = readyMade(blob) ? &taken : nullptr});
    // Double blobs are encrypted under the chipset root key, whatever their device set.
    encryptBlock(block, protKeyRule(blob, chipsetRootKey1));
    block.updateChecksum();
}

void CreateDeviceFIP::buildKRNLBlob()
{
    // No option provides a KRNL payload or signers: the block exists for its ProtKey.
    krnlBlock.resize(kKRNLBlockSize);
    // krnlBlock is sized just before this, and the block works only on that separate buffer;
    // nothing from it is written except its derived ProtKey.
    helper::DblkSignSingle block(scheme->device, true, true);
    block.attach(krnlBlock.data(), kKRNLBlockSize);
    block.setDUID(kBlobRows[KRNL].duidLabel);
    block.finishTrailer(true);
    block.setNonce(nullptr);
    // There is no signing step: the block goes straight to encryption with the KRNL device
    // certificate's EPK.
    encryptBlock(block, protKeyRule(KRNL, deviceRootKey1));
    block.updateChecksum();
}

// ---- outputs --------------------------------------------------------------------------------

void CreateDeviceFIP::storeProtKeys()
{
    const auto& o = options();
    // The derived keys are stored in the same order in which the payload ProtKeys were read.
    for (size_t b : kProtKeyOrder) storeProtKey(derivedProtKeys[b], o.*kBlobRows[b].protKeyOut);
}

void CreateDeviceFIP::writeOutputs()
{
    const auto& o = options();
    // Serialised whether or not the file is asked for: a size that does not add up stops the run.
    const unsigned char* bytes = fip->serialize();
    // The header is written both inside the FIP and on its own, when its output option is given.
    writeFile(bytes, o.outfileDeviceFip, "Device FIP", fip->size());
    writeFile(header->data(), o.outfileDeviceFipHeader, "Device FIP Header", header->size());
    // Only the three double blobs have outputs of their own, each written at the size of the run's
    // blob.
    for (size_t b = BL40; b <= BL32; ++b) {
        const auto& blob = doubleBlob(*fip, b);
        writeFile(blob.address(), o.*kBlobRows[b].blobOut, kBlobRows[b].blobLabel, blob.size());
    }
}

}  // namespace launcher
