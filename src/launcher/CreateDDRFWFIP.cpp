/*
 * Builds a DDR firmware FIP for the ardo family. The FIP is one buffer of kFipSize bytes, cut into
 * kTypes slots of kSlotSize bytes, and each slot holds a doubly signed data block of kBlockSize
 * bytes for one DDR type. run() first loads the firmware images, the signers, the ProtKeys and the
 * nonces. It then fills every slot with generated defaults (createTemplate), may replace the whole
 * buffer with a checked template file (applyTemplate), and finally signs, encrypts and checksums
 * each slot's block in place (buildFIP). In the three path tables, index i stands for the same
 * type, ddrTypes[i].
 */
#include "launcher/CreateDDRFWFIP.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/Records.h"
#include "data/Texts.h"
#include "helper/DblkSignDouble.h"
#include "helper/Failure.h"
#include "helper/ProtKey.h"
#include "helper/RNG.h"
#include "image/Families.h"
#include "image/InputIntegrity.h"

namespace launcher {

namespace {

// The slot's DUID label is the DDR firmware prefix followed by the type name; createTemplate and
// buildFIP both use it, so the two agree on each slot's DUID.
std::string duidLabel(size_t type) { return std::string(texts::DUID_DDR_FIRMWARE_PREFIX) + ddrTypes[type]; }

}  // namespace

CreateDDRFWFIP::CreateDDRFWFIP()
{
    name = "create-ddrfw-fip";
    description = "Create DDR Firmware FIP";
}

CreateDDRFWFIP::~CreateDDRFWFIP() = default;

// All three path tables list the options in the same DDR-type order; an option that was not given
// yields a null entry.
std::array<const char*, CreateDDRFWFIP::kTypes> CreateDDRFWFIP::firmwarePaths() const
{
    const auto& o = options();
    return {o.infileDdrfwDdr3_1d, o.infileDdrfwDdr4_1d, o.infileDdrfwDdr4_2d,
            o.infileDdrfwLpddr3_1d, o.infileDdrfwLpddr4_1d, o.infileDdrfwLpddr4_2d};
}

std::array<const char*, CreateDDRFWFIP::kTypes> CreateDDRFWFIP::protKeyPaths() const
{
    const auto& o = options();
    return {o.infileAes256DdrfwDdr3_1d, o.infileAes256DdrfwDdr4_1d, o.infileAes256DdrfwDdr4_2d,
            o.infileAes256DdrfwLpddr3_1d, o.infileAes256DdrfwLpddr4_1d, o.infileAes256DdrfwLpddr4_2d};
}

std::array<const char*, CreateDDRFWFIP::kTypes> CreateDDRFWFIP::noncePaths() const
{
    const auto& o = options();
    return {o.infileNonceDdrfwDdr3_1d, o.infileNonceDdrfwDdr4_1d, o.infileNonceDdrfwDdr4_2d,
            o.infileNonceDdrfwLpddr3_1d, o.infileNonceDdrfwLpddr4_1d, o.infileNonceDdrfwLpddr4_2d};
}

int CreateDDRFWFIP::run()
{
    const auto& o = options();
    requireSelected(o.krvFamily, "krv-family");

    // The family is checked before any input file is read, so an unsupported family stops the run
    // early.
    checkFamily();
    loadFirmware();
    // The chipset signer takes no sign-pipe command and neither signer takes an ML-DSA key, which
    // matches the RSA-only scheme built below.
    loadSigner(chipsetLvl1Signer, nullptr, o.infileSignkeyChipsetLvl1, nullptr);
    loadSigner(deviceLvl1Signer, o.cmdSignpipeDeviceLvl1, o.infileSignkeyDeviceLvl1, nullptr);
    // No certificate is issued here: each signer is checked against its own key.
    checkSigners(chipsetLvl1Signer, "chipset-lvl1");
    checkSigners(deviceLvl1Signer, "device-lvl1");
    loadProtKeysAndNonces();

    // No scheme options: rsa,none on both chains.
    scheme = std::make_shared<data::KRVScheme>();

    // scheme must already exist here, because createTemplate, applyTemplate and buildFIP all
    // dereference it. The generated template is laid down first so that a template file can
    // overwrite it whole, and buildFIP then signs whatever the buffer holds.
    createTemplate();
    applyTemplate();
    buildFIP();

    // All kFipSize bytes are written, not only the kTypes * kSlotSize bytes that the slots cover.
    writeFile(fip->data(), o.outfileDdrfwFip, "DDR Firmware FIP", kFipSize);
    return 0;
}

void CreateDDRFWFIP::checkFamily()
{
    const char* text = options().krvFamily;
    if (image::krvFamilyIndex(text) != profile::KRV_FAMILY_ARDO) {
        helper::Failure::fatal("unsupported KRV family: %s\n", text);
    }
}

// Only types whose firmware option is given get a buffer; the others stay null, and createTemplate
// leaves their payload area unfilled.
void CreateDDRFWFIP::loadFirmware()
{
    const auto paths = firmwarePaths();
    for (size_t i = 0; i < kTypes; ++i) {
        if (paths[i] == nullptr) {
            continue;
        }
        firmware[i] = std::make_unique<data::Buffer>(kFirmwareSize);
        // Each image must be exactly kFirmwareSize bytes long.
        readFileExact(firmware[i], paths[i], "DDR Firmware", static_cast<long>(kFirmwareSize));
    }
}

void CreateDDRFWFIP::loadProtKeysAndNonces()
{
    const auto keys = protKeyPaths();
    for (size_t i = 0; i < kTypes; ++i) {
        // Each type's ProtKey is requested with size 256; a type without a key option passes a
        // null path.
        loadProtKey(protKeys[i], keys[i], 256);
    }
    const auto paths = noncePaths();
    for (size_t i = 0; i < kTypes; ++i) {
        // A given nonce must be exactly kNonceSize bytes long; buildFIP uses it only when there is
        // no template.
        readFileExact(nonces[i], paths[i], "DDR FW", static_cast<long>(kNonceSize));
    }
}

void CreateDDRFWFIP::createTemplate()
{
    fip = std::make_unique<data::Buffer>(kFipSize);
    for (size_t i = 0; i < kTypes; ++i) {
        // Slot i starts at i * kSlotSize; for example, index 3 starts at 3 * 0xA000 = 0x1E000.
        unsigned char* slot = fip->data() + i * kSlotSize;
        const std::string rngLabel = std::string(texts::RNG_DDRFW_TEMPLATE_PREFIX) + ddrTypes[i];
        helper::RNG rng(rngLabel.c_str());
        // The slot's first kNonceSize bytes get a nonce from an RNG created with a label specific
        // to the type.
        rng.generate(slot, kNonceSize);

        // The block object covers only the first kBlockSize bytes of the slot; the remaining bytes
        // up to kSlotSize are left alone.
        helper::DblkSignDouble block(*scheme, true, true);
        block.attach(slot, kBlockSize);
        block.setDUID(duidLabel(i).c_str());
        block.finishTrailer(true);
        // The firmware goes right after the nonce, at slot + kNonceSize. When a type has no
        // firmware, that area is left as the buffer was allocated.
        if (firmware[i]) {
            std::memcpy(slot + kNonceSize, firmware[i]->data(), kFirmwareSize);
        }
    }
}

void CreateDDRFWFIP::applyTemplate()
{
    const char* path = options().infileTemplateDdrfwFip;
    // When the option is absent, fipTemplate stays null (see the member comment) and the generated
    // template is kept.
    readFileExact(fipTemplate, path, "TEMPLATE: DDR Firmware FIP", static_cast<long>(kFipSize));
    if (fipTemplate) {
        // The whole file is checked slot by slot, against the same sizes, DDR types, scheme and
        // DUID prefix, before it replaces anything.
        refuseDamaged(image::checkDDRFwFIP({fipTemplate->data(), kFipSize}, kSlotSize, kBlockSize, ddrTypes, *scheme,
                                          texts::DUID_DDR_FIRMWARE_PREFIX),
                      "infile-template-ddrfw-fip", path);
        // This overwrites the entire buffer, so firmware copied in by createTemplate is replaced
        // by whatever the template's slots hold.
        std::memcpy(fip->data(), fipTemplate->data(), kFipSize);
    }
}

void CreateDDRFWFIP::buildFIP()
{
    const auto& o = options();
    const bool haveTemplate = o.infileTemplateDdrfwFip != nullptr;
    // With a template both sets stay as the template holds them unless signed (a block object that
    // made no record would write zeros).
    const SetPlan chipsetSet{true, chipsetLvl1Signer, {o.valChipsetSegid, o.valChipsetKrvVers},
                             haveTemplate ? Unsigned::Leave : Unsigned::PrepareHashes};
    // The device set's version fields use submask 2 when the submask switch is set, and kNoSubmask
    // otherwise.
    SetPlan deviceSet{true, deviceLvl1Signer,
                      {o.valDeviceKrvSegid, o.valDeviceKrvVers, o.switchDeviceLvl1certVersSubmask != 0 ? 2 : kNoSubmask},
                      haveTemplate ? Unsigned::Leave : Unsigned::EmbedPartials};

    for (size_t i = 0; i < kTypes; ++i) {
        unsigned char* slot = fip->data() + i * kSlotSize;
        const TakenIn fromTemplate{"infile-template-ddrfw-fip", o.infileTemplateDdrfwFip,
                                   std::string("the data block in slot '") + ddrTypes[i] + "'"};
        // fromTemplate lives only for this iteration, so recordsFrom is reset on every pass; with
        // a template, the device set resumes from this slot's existing records.
        deviceSet.recordsFrom = haveTemplate ? &fromTemplate : nullptr;
        helper::DblkSignDouble block(*scheme, true, true);
        block.attach(slot, kBlockSize);
        block.setDUID(duidLabel(i).c_str());

        // With a template its nonce stays; otherwise the given nonce, or a fresh random one.
        if (!haveTemplate) {
            block.setNonce(nonces[i] ? nonces[i]->data() : nullptr);
        }

        // Signing comes first and the checksum last, because both signing and encryption change
        // the block's bytes.
        signBlock(block, chipsetSet, deviceSet);
        // Only the ProtKey member of the rule is filled; a type without a ProtKey passes null.
        encryptBlock(block, {nullptr, nullptr, protKeys[i].get(), nullptr});
        block.updateChecksum();
    }
}

}  // namespace launcher
