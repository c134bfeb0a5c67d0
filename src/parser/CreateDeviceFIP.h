/*
 * Declares the parser for the create-device-fip command: a plain option record, and a Base
 * subclass that owns one record and reports its scheme texts. optionTable hands Base one row per
 * option, each holding the address of a field of opts, so Base::parse has popt write every parsed
 * value into the record. The caller reads opts only after parse() has returned 0, because a bad
 * argument ends the process inside parse(). The rows point into this object, which therefore
 * cannot be copied, and its text fields remain valid only while the parser lives.
 */
#pragma once

#include "parser/Base.h"

namespace parser {

// Option record of "create-device-fip": one field per option, named after it. Absent texts are null,
// numbers and flags hold their defaults.
struct CreateDeviceFIPOptions {
    // Null until given, like every text field here; a non-null value points at text the parser
    // frees with itself.
    const char* headerLayout = nullptr;
    // The scheme texts that the getters below return, as empty strings when absent.
    const char* chipsetAuthenAlgorithm = nullptr;
    const char* deviceAuthenAlgorithm = nullptr;
    const char* blobinDeviceAuthenAlgorithm = nullptr;
    const char* infileTemplateChipsetFipHeader = nullptr;
    const char* infileTemplateDeviceFipHeader = nullptr;
    const char* infileBl30Payload = nullptr;
    const char* infileBl40Payload = nullptr;
    const char* infileBl31Payload = nullptr;
    const char* infileBl32Payload = nullptr;
    const char* infileBl33Payload = nullptr;
    // Prebuilt blob inputs exist only for BL40, BL31 and BL32, the same three images that have
    // chipset level-3 signing keys and blob outputs in this record.
    const char* infileBlobBl40 = nullptr;
    const char* infileBlobBl31 = nullptr;
    const char* infileBlobBl32 = nullptr;
    const char* infileSignkeyChipsetLvl2 = nullptr;
    const char* infileSignkeyChipsetLvl2Pqc = nullptr;
    const char* infileEpksChipsetLvl2cert = nullptr;
    const char* infileSignkeyDeviceLvl2 = nullptr;
    const char* infileSignkeyDeviceLvl2Pqc = nullptr;
    // Device-side signers can take a signing-pipe command next to their key files; the
    // chipset-side signers have no such field.
    const char* cmdSignpipeDeviceLvl2 = nullptr;
    const char* infileEpksDeviceLvl2cert = nullptr;
    const char* infileSignkeyBl40ChipsetLvl3 = nullptr;
    const char* infileSignkeyBl40ChipsetLvl3Pqc = nullptr;
    const char* infileSignkeyBl31ChipsetLvl3 = nullptr;
    const char* infileSignkeyBl31ChipsetLvl3Pqc = nullptr;
    const char* infileSignkeyBl32ChipsetLvl3 = nullptr;
    const char* infileSignkeyBl32ChipsetLvl3Pqc = nullptr;
    const char* infileSignkeyBl30DeviceLvl3 = nullptr;
    const char* infileSignkeyBl30DeviceLvl3Pqc = nullptr;
    const char* cmdSignpipeBl30DeviceLvl3 = nullptr;
    const char* infileSignkeyBl40DeviceLvl3 = nullptr;
    const char* infileSignkeyBl40DeviceLvl3Pqc = nullptr;
    const char* cmdSignpipeBl40DeviceLvl3 = nullptr;
    const char* infileSignkeyBl31DeviceLvl3 = nullptr;
    const char* infileSignkeyBl31DeviceLvl3Pqc = nullptr;
    const char* cmdSignpipeBl31DeviceLvl3 = nullptr;
    const char* infileSignkeyBl32DeviceLvl3 = nullptr;
    const char* infileSignkeyBl32DeviceLvl3Pqc = nullptr;
    const char* cmdSignpipeBl32DeviceLvl3 = nullptr;
    const char* infileSignkeyBl33DeviceLvl3 = nullptr;
    const char* infileSignkeyBl33DeviceLvl3Pqc = nullptr;
    const char* cmdSignpipeBl33DeviceLvl3 = nullptr;
    const char* infilePubkeyBl40ChipsetLvl3cert = nullptr;
    const char* infilePubkeyBl40ChipsetLvl3certPqc = nullptr;
    const char* infileEpksBl40ChipsetLvl3cert = nullptr;
    const char* infilePubkeyBl31ChipsetLvl3cert = nullptr;
    const char* infilePubkeyBl31ChipsetLvl3certPqc = nullptr;
    const char* infileEpksBl31ChipsetLvl3cert = nullptr;
    const char* infilePubkeyBl32ChipsetLvl3cert = nullptr;
    const char* infilePubkeyBl32ChipsetLvl3certPqc = nullptr;
    const char* infileEpksBl32ChipsetLvl3cert = nullptr;
    const char* infilePubkeyBl30DeviceLvl3cert = nullptr;
    const char* infilePubkeyBl30DeviceLvl3certPqc = nullptr;
    const char* infileEpksBl30DeviceLvl3cert = nullptr;
    const char* infilePubkeyBl40DeviceLvl3cert = nullptr;
    const char* infilePubkeyBl40DeviceLvl3certPqc = nullptr;
    const char* infileEpksBl40DeviceLvl3cert = nullptr;
    const char* infilePubkeyBl31DeviceLvl3cert = nullptr;
    const char* infilePubkeyBl31DeviceLvl3certPqc = nullptr;
    const char* infileEpksBl31DeviceLvl3cert = nullptr;
    const char* infilePubkeyBl32DeviceLvl3cert = nullptr;
    const char* infilePubkeyBl32DeviceLvl3certPqc = nullptr;
    const char* infileEpksBl32DeviceLvl3cert = nullptr;
    const char* infilePubkeyBl33DeviceLvl3cert = nullptr;
    const char* infilePubkeyBl33DeviceLvl3certPqc = nullptr;
    const char* infileEpksBl33DeviceLvl3cert = nullptr;
    // The kernel certificate has public keys and EPKS here but no signing key of its own in this
    // record.
    const char* infilePubkeyKrnlDeviceLvl3cert = nullptr;
    const char* infilePubkeyKrnlDeviceLvl3certPqc = nullptr;
    const char* infileEpksKrnlDeviceLvl3cert = nullptr;
    const char* infileAes256ChipsetRootkey_1 = nullptr;
    const char* infileAes256DeviceRootkey_1 = nullptr;
    const char* infileAes256Bl40Payload = nullptr;
    const char* infileAes256Bl31Payload = nullptr;
    const char* infileAes256Bl32Payload = nullptr;
    const char* infileAes256Bl30Payload = nullptr;
    const char* infileAes256Bl33Payload = nullptr;
    // One nonce for the header, each level-3 certificate and each blob; the kernel has a
    // certificate nonce but no blob nonce.
    const char* infileNonceFipHeader = nullptr;
    const char* infileNonceBl40Cslvl3cert = nullptr;
    const char* infileNonceBl31Cslvl3cert = nullptr;
    const char* infileNonceBl32Cslvl3cert = nullptr;
    const char* infileNonceBl30Dvlvl3cert = nullptr;
    const char* infileNonceBl40Dvlvl3cert = nullptr;
    const char* infileNonceBl31Dvlvl3cert = nullptr;
    const char* infileNonceBl32Dvlvl3cert = nullptr;
    const char* infileNonceBl33Dvlvl3cert = nullptr;
    const char* infileNonceKrnlDvlvl3cert = nullptr;
    const char* infileNonceBlobBl30 = nullptr;
    const char* infileNonceBlobBl40 = nullptr;
    const char* infileNonceBlobBl31 = nullptr;
    const char* infileNonceBlobBl32 = nullptr;
    const char* infileNonceBlobBl33 = nullptr;
    // Both features start at 0, the value an absent option leaves.
    int featureEnableChipsetPubrsaProt = 0;
    int featureEnableDeviceLvlxPubrsaProt = 0;
    // Held as long to match the Long row kind, which popt stores through a long pointer; each
    // starts at 0.
    long valDeviceVendorSegid = 0;
    long valChipsetSegid = 0;
    long valDeviceTeeVers = 0;
    long valDeviceReeVers = 0;
    long valChipsetTeeVers = 0;
    // Held as int, unlike the long values above; it stays 0 until its option sets it.
    int sizePayloadBl30 = 0;
    // Output paths, null when not given; the protkey outputs cover the five payloads and the
    // kernel.
    const char* outfileDeviceFip = nullptr;
    const char* outfileDeviceFipHeader = nullptr;
    const char* outfileBlobBl40 = nullptr;
    const char* outfileBlobBl31 = nullptr;
    const char* outfileBlobBl32 = nullptr;
    const char* outfileProtkeyBl40 = nullptr;
    const char* outfileProtkeyBl31 = nullptr;
    const char* outfileProtkeyBl32 = nullptr;
    const char* outfileProtkeyBl30 = nullptr;
    const char* outfileProtkeyBl33 = nullptr;
    const char* outfileProtkeyKrnl = nullptr;
};

// Parser of create-device-fip; its constructor passes Base the command word that commandWord()
// later returns.
class CreateDeviceFIP : public Base {
public:
    CreateDeviceFIP() : Base("create-device-fip") {}

    // Public so the command can read parsed values after parse(); the rows from optionTable point
    // into this member, so it must stay inside this object.
    CreateDeviceFIPOptions opts;

    // text() turns an absent (null) option into an empty string, so callers test empty() rather
    // than null.
    std::string chipsetAuthenAlgorithm() const override { return text(opts.chipsetAuthenAlgorithm); }
    std::string deviceAuthenAlgorithm() const override { return text(opts.deviceAuthenAlgorithm); }
    std::string blobinDeviceAuthenAlgorithm() const override { return text(opts.blobinDeviceAuthenAlgorithm); }

    // Returns one row per option in help order, each targeting a field of opts; Base places help,
    // usage and the terminator around them.
    std::vector<Option> optionTable() override;
};

}  // namespace parser
