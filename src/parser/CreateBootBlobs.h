/*
 * Declares the parser for the create-boot-blobs command: a plain option record, and a Base
 * subclass that owns one record and reports its scheme texts. optionTable hands Base one row per
 * option, each holding the address of a field of opts, so Base::parse has popt write every parsed
 * value straight into the record. The caller reads opts only after parse() has returned 0, since
 * on any bad argument parse() ends the process instead. Because the rows hold raw addresses into
 * this object, it cannot be copied (Base deletes copying), and the text fields stay valid only as
 * long as the parser, which frees them.
 */
#pragma once

#include "parser/Base.h"

namespace parser {

// Option record of "create-boot-blobs": one field per option, named after it. Absent texts are null,
// numbers and flags hold their defaults.
struct CreateBootBlobsOptions {
    // Null until the option is given; a non-null value points at text the parser keeps and frees
    // with itself, so copy it out if it must outlive the parser.
    const char* krvFamily = nullptr;
    // These three scheme texts are what the overriding getters below return, with null turned into
    // an empty string.
    const char* chipsetAuthenAlgorithm = nullptr;
    const char* deviceAuthenAlgorithm = nullptr;
    const char* blobinDeviceAuthenAlgorithm = nullptr;
    const char* infileTemplateBb1st = nullptr;
    const char* infileBl2Payload = nullptr;
    const char* infileBl2ePayload = nullptr;
    const char* infileBl2xPayload = nullptr;
    const char* infileDvinitParams = nullptr;
    const char* infileCsinitParams = nullptr;
    const char* infileDdrFwdata = nullptr;
    const char* infileBlobBl2e = nullptr;
    const char* infileBlobBl2x = nullptr;
    const char* infileBlobBb1stRef = nullptr;
    const char* infileSignkeyChipsetRoot = nullptr;
    const char* infileSignkeyChipsetRootPqc = nullptr;
    const char* infileSignkeyChipsetLvl1 = nullptr;
    const char* infileSignkeyChipsetLvl1Pqc = nullptr;
    const char* infileSignkeyChipsetLvl2 = nullptr;
    const char* infileSignkeyChipsetLvl2Pqc = nullptr;
    const char* infileSignkeyDeviceRoot = nullptr;
    const char* infileSignkeyDeviceRootPqc = nullptr;
    const char* infileSignkeyDeviceLvl1 = nullptr;
    const char* infileSignkeyDeviceLvl1Pqc = nullptr;
    const char* infileSignkeyDeviceLvl2 = nullptr;
    const char* infileSignkeyDeviceLvl2Pqc = nullptr;
    const char* cmdSignpipeDeviceRoot = nullptr;
    const char* cmdSignpipeDeviceLvl1 = nullptr;
    const char* cmdSignpipeDeviceLvl2 = nullptr;
    // Stays -1 unless its option sets it, so an absent index can be told apart from index 0; the
    // root public-key options below come in four numbered pairs, 0 to 3.
    int chipsetRootrsaIndex = -1;
    const char* infileEpksChipsetRootcert = nullptr;
    const char* infilePubkeyChipsetRootrsa_0 = nullptr;
    const char* infilePubkeyChipsetRoot_0Pqc = nullptr;
    const char* infilePubkeyChipsetRootrsa_1 = nullptr;
    const char* infilePubkeyChipsetRoot_1Pqc = nullptr;
    const char* infilePubkeyChipsetRootrsa_2 = nullptr;
    const char* infilePubkeyChipsetRoot_2Pqc = nullptr;
    const char* infilePubkeyChipsetRootrsa_3 = nullptr;
    const char* infilePubkeyChipsetRoot_3Pqc = nullptr;
    // Same default as chipsetRootrsaIndex, for the device root keys.
    int deviceRootrsaIndex = -1;
    const char* infileEpksDeviceRootcert = nullptr;
    const char* infilePubkeyDeviceRootrsa_0 = nullptr;
    const char* infilePubkeyDeviceRoot_0Pqc = nullptr;
    const char* infilePubkeyDeviceRootrsa_1 = nullptr;
    const char* infilePubkeyDeviceRoot_1Pqc = nullptr;
    const char* infilePubkeyDeviceRootrsa_2 = nullptr;
    const char* infilePubkeyDeviceRoot_2Pqc = nullptr;
    const char* infilePubkeyDeviceRootrsa_3 = nullptr;
    const char* infilePubkeyDeviceRoot_3Pqc = nullptr;
    const char* infilePubkeyChipsetLvl1cert = nullptr;
    const char* infilePubkeyChipsetLvl1certPqc = nullptr;
    const char* infileEpksChipsetLvl1cert = nullptr;
    const char* infilePubkeyChipsetLvl2cert = nullptr;
    const char* infilePubkeyChipsetLvl2certPqc = nullptr;
    const char* infileEpksChipsetLvl2cert = nullptr;
    const char* infilePubkeyDeviceLvl1cert = nullptr;
    const char* infilePubkeyDeviceLvl1certPqc = nullptr;
    const char* infileEpksDeviceLvl1cert = nullptr;
    const char* infilePubkeyDeviceLvl2cert = nullptr;
    const char* infilePubkeyDeviceLvl2certPqc = nullptr;
    const char* infileEpksDeviceLvl2cert = nullptr;
    const char* infileAes256ChipsetRootkey_3 = nullptr;
    const char* infileAes256ChipsetRootkey_2 = nullptr;
    const char* infileAes256DeviceRootkey_3 = nullptr;
    const char* infileAes256DeviceRootkey_2 = nullptr;
    const char* infileAes128OthersFppk = nullptr;
    const char* infileAes128OthersFpk = nullptr;
    const char* infileAes256CsinitParams = nullptr;
    const char* infileAes256DdrFwdata = nullptr;
    const char* infileAes256Bl2Payload = nullptr;
    const char* infileAes256Bl2ePayload = nullptr;
    const char* infileAes256Bl2xPayload = nullptr;
    const char* infileNonceChipsetRootrsa = nullptr;
    const char* infileNonceChipsetLvl1rsa = nullptr;
    const char* infileNonceChipsetLvl2rsa = nullptr;
    const char* infileNonceDeviceRootrsa = nullptr;
    const char* infileNonceDeviceLvl1rsa = nullptr;
    const char* infileNonceDeviceLvl2rsa = nullptr;
    const char* infileNonceCsinitParams = nullptr;
    const char* infileNonceDdrFwdata = nullptr;
    const char* infileNonceBlobBl2 = nullptr;
    const char* infileNonceBlobBl2e = nullptr;
    const char* infileNonceBlobBl2x = nullptr;
    // Flags and features start at 0; an option left out keeps that value.
    int flagEnableFlashprot = 0;
    int flagEnableDdrfwFip = 0;
    int featureEnableChipsetPubrsaProt = 0;
    int featureEnableDeviceRootPubrsaProt = 0;
    int featureEnableDeviceLvl1PubrsaProt = 0;
    int featureEnableDeviceLvlxPubrsaProt = 0;
    int featureDeviceRootPubrsaProtMrk = 0;
    int featureBl2eSigprotMode = 0;
    // Unlike the flags above, these three switches start at 1, so they hold 1 unless their option
    // gives another value.
    int switchChipsetSignBl2 = 1;
    int switchChipsetSignBlob = 1;
    int switchDeviceSignBlob = 1;
    int switchKeepDeviceLvl2Pubrsa = 0;
    int switchDeviceLvl1certVersSubmask = 0;
    // Held as long to match the Long row kind, which popt stores through a long pointer; each
    // starts at 0.
    long valDeviceKrvSegid = 0;
    long valDeviceVendorSegid = 0;
    long valChipsetSegid = 0;
    long valDeviceKrvVers = 0;
    long valDeviceTeeVers = 0;
    long valChipsetKrvVers = 0;
    long valChipsetTeeVers = 0;
    long valSzminDefaultAreas = 0;
    // Output paths; as with the inputs, null means the option was not given.
    const char* outfileBb1st = nullptr;
    const char* outfileBlobBl2e = nullptr;
    const char* outfileBlobBl2x = nullptr;
    const char* outfileSha256partialBl2 = nullptr;
    const char* outfileSha256partialBl2e = nullptr;
    const char* outfileProtkeyCsinitParams = nullptr;
    const char* outfileProtkeyDdrFwdata = nullptr;
    const char* outfileProtkeyBl2 = nullptr;
    const char* outfileProtkeyBl2e = nullptr;
    const char* outfileProtkeyBl2x = nullptr;
    const char* outfileProtkeyDdrfwDdr3_1d = nullptr;
    const char* outfileProtkeyDdrfwDdr4_1d = nullptr;
    const char* outfileProtkeyDdrfwDdr4_2d = nullptr;
    const char* outfileProtkeyDdrfwLpddr3_1d = nullptr;
    const char* outfileProtkeyDdrfwLpddr4_1d = nullptr;
    const char* outfileProtkeyDdrfwLpddr4_2d = nullptr;
    const char* outfileHashChipsetRootcert = nullptr;
    const char* outfileHashDeviceRootcert = nullptr;
};

// Parser of create-boot-blobs; its constructor passes Base the command word that commandWord()
// later returns.
class CreateBootBlobs : public Base {
public:
    CreateBootBlobs() : Base("create-boot-blobs") {}

    // Public so the command can read parsed values after parse(); the rows from optionTable point
    // into this member, so it must stay inside this object.
    CreateBootBlobsOptions opts;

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
