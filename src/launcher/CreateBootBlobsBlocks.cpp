// create-boot-blobs: the data blocks, the BL2E and BL2X blobs, the ProtKeys and the outputs.
#include "launcher/CreateBootBlobs.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "data/Invariant.h"
#include "data/ItemKRVLvlXCertNoSig.h"
#include "data/Texts.h"
#include "helper/CmnHdr.h"
#include "helper/DblkBase.h"
#include "helper/DblkSignDouble.h"
#include "helper/DblkSignSingle.h"
#include "helper/Failure.h"
#include "helper/LvlXCertNoSig.h"
#include "helper/LvlXCertSigned.h"
#include "helper/ProtKey.h"
#include "image/BB1st.h"

namespace launcher {

// ---- data blocks of the first boot blob --------------------------------------------------------

void CreateBootBlobs::copyDeviceInitParams()
{
    // Without a DeviceInitParams payload the sub-block is left as it already stands in
    // bb1stBuffer.
    if (!dvInitParams) return;
    image::DeviceInitParamsBase& sub = bb1st->esp->deviceInitParams();
    // The payload must fill the sub-block's payload area exactly, and that area must fit inside
    // the sub-block, so the copy below neither truncates nor overruns.
    VORN_INVARIANT(dvInitParams->size() == sub.payloadSize() && sub.payloadSize() <= sub.size());
    std::memcpy(sub.data(), dvInitParams->data(), sub.payloadSize());
}

// Shared by the ChipsetInitParams and DDRFWData blocks. The DUID is written first, then the nonce,
// payload and end marker as the fields of p allow; signBlock runs once the trailer is in place,
// and encryptBlock runs last.
void CreateBootBlobs::buildChipsetParamsBlock(const ChipsetParamsBlock& p)
{
    const auto& o = options();
    helper::DblkSignSingle block(scheme->chipset, false, true);
    block.attach(p.data, p.size);
    block.setDUID(p.duidLabel);
    // With an input, the nonce, payload and end marker are all written. Without one,
    // trailerWithoutInput decides whether the nonce and end marker still go in; otherwise the
    // block is signed with only its DUID set.
    if (p.input) {
        block.setNonce(dataOf(nonces[p.nonce]));
        // The block's own payload pointer and length must agree with the ones the caller took from
        // the image layout, and the input must have exactly that length.
        VORN_INVARIANT(block.payload() == p.payload && block.payloadLength() == p.payloadSize &&
                       p.input->size() == p.payloadSize);
        std::memcpy(p.payload, p.input->data(), p.payloadSize);
        block.writeEndMarker();
    } else if (p.trailerWithoutInput) {
        block.setNonce(dataOf(nonces[p.nonce]));
        block.writeEndMarker();
    }
    // Signing happens only when switch-chipset-sign-blob is on. It uses the chipset level-1
    // signer, with the chipset segment ID and KRV version as control.
    signBlock(block, {o.switchChipsetSignBlob != 0, signers[ChipsetLvl1], {o.valChipsetSegid, o.valChipsetKrvVers}});
    // encryptBlock gets chipset root key (2), the chipset level-1 EPK held in the blob, the file
    // ProtKey and the slot for the derived key (derivedCsInit or derivedDDRFw), which
    // storeProtKeys later writes out.
    encryptBlock(block, {chipsetRootKey2.get(), bb1st->chipsetLvl1EPK(), p.fileKey, p.derived});
}

void CreateBootBlobs::buildCsInitParamsBlob()
{
    image::ChipsetInitParamsBase& sub = bb1st->esp->chipsetInitParams();
    // trailerWithoutInput is false here, so without a ChipsetInitParams input the block gets
    // neither a nonce nor an end marker.
    buildChipsetParamsBlock({sub.data(), sub.size(), sub.payload(), sub.payloadSize(), texts::DUID_BLOB_CSINIT_PARAMS,
                             csInitParams.get(), NonceCsInit, false, csInitProtKey.get(), &derivedCsInit});
}

void CreateBootBlobs::buildDDRFwDataBlob()
{
    // Without firmware the block still gets its nonce and end marker when it is to be encrypted.
    image::DDRFwDataBase& sub = bb1st->esp->ddrFwData();
    // The flag is true when either chipset root key (2) or a DDR-FW ProtKey is loaded. For
    // example, with no firmware given but key (2) present, the block still gets its nonce and end
    // marker before signing.
    buildChipsetParamsBlock({sub.data(), sub.size(), sub.payload(), sub.payloadSize(), texts::DUID_BLOB_DDR_FWDATA,
                             ddrFwData.get(), NonceDDRFw, chipsetRootKey2 || ddrFwProtKey, ddrFwProtKey.get(),
                             &derivedDDRFw});
}

void CreateBootBlobs::buildBL2Area()
{
    // A BL2 payload must match the core's payload area exactly. Without one, the core keeps the
    // bytes the template or reference blob left there.
    if (bl2Payload) {
        image::BlobBL2CoreBase& core = *bb1st->bl2Core;
        VORN_INVARIANT(bl2Payload->size() == core.payloadSize());
        std::memcpy(core.payload(), bl2Payload->data(), core.payloadSize());
    }
    // The ESP is built first, then the BL2 blob, and the checksum over the whole first boot blob
    // comes last, after every part has been written, signed and encrypted.
    buildExternalStartupParams();
    buildBL2Blob();

    // The whole first boot blob is attached only to refresh its checksum.
    helper::DblkBase whole(true, false);
    whole.attach(bb1st->data(), bb1st->size());
    whole.updateChecksum();
}

void CreateBootBlobs::buildExternalStartupParams()
{
    const auto& o = options();
    image::ExternalStartupParamsBase& esp = *bb1st->esp;

    __krv_cmn_hdr* hdr = esp.cmnHdr();
    // The common header gets the ESP label and a zero field, plus the ESP size cut to 32 bits.
    helper::CmnHdr::write(hdr, texts::LABEL_ESP_STANDARD);
    hdr->zero.set(0);
    hdr->size.set(static_cast<uint32_t>(esp.size()));

    // The FPK lies in the clear while the block is signed; the stored form comes afterwards.
    unsigned char protectedFpk[16] = {};
    // Without an FPK, protFpk is not touched before signing and protectedFpk stays zero. With an
    // FPK but no FPPK, the clear key is signed but zero is stored.
    if (fpk) {
        std::memcpy(esp.protFpk()->b, fpk->key(), 16);
        if (fppk) fppk->encrypt(fpk->key(), protectedFpk, 16);
    }

    // Feature bit 127 follows enable-flashprot and bit 1 follows enable-ddrfw-fip; bits 126 and 0
    // are set on every run.
    if (o.flagEnableFlashprot != 0) esp.setFeatureBit127();
    esp.szminDefaultAreas()->set(static_cast<uint32_t>(o.valSzminDefaultAreas));
    esp.setFeatureBit126();
    if (o.flagEnableDdrfwFip != 0) esp.setFeatureBit1();
    esp.setFeatureBit0();

    // growth is how far this run's full BL2E blob size goes beyond the layout's. For example, if
    // createTemplateBL2E added 0x800, then growth is 0x800.
    const uint64_t growth = bl2eBlobSizeFull - esp.bl2eBlobSizeFull();
    // The total area is rewritten unless a template was applied and neither a BL2E payload nor a
    // BL2E blob was given. In that case the template's own value has to pass the check below.
    if (!(templateBuffer && !bl2ePayloadGiven && !bl2eBlobGiven)) {
        esp.szTotalArea()->set(static_cast<uint32_t>(esp.sizesTotalArea(0)->get() + growth));
    }
    // The total area minus area 0 must equal growth at 32 bits. For example, with area 0 at
    // 0x20000 and growth 0x800, szTotalArea must be 0x20800, or the run fails.
    if (growth != static_cast<uint32_t>(esp.szTotalArea()->get() - esp.sizesTotalArea(0)->get())) {
        helper::Failure::fatal("size of BLOB BL2E is not consistent with value of KRV Total Area");
    }

    helper::LvlXCertNoSig& cert = *deviceLvl2Cert;
    const bool given = holdsNextLevelKey(cert);
    const bool keepKeys = o.switchKeepDeviceLvl2Pubrsa != 0;
    cert.setItem(esp.deviceLvl2Cert());
    cert.setDUID(texts::DUID_DEVICE_LVL2_CERT);
    // init's flag is true only when the next-level key is held and switch-keep-device-lvl2-pubrsa
    // is off.
    cert.init(texts::LABEL_DEVICE_LVL2_CERT, given && !keepKeys);
    cert.setRandomNonce(dataOf(nonces[NonceDeviceLvl2]));

    auto& pub = cert.items().fields().cert_pubkey->fields();
    // The public-key areas are copied here so that, with keepKeys, lines after signing can put
    // them back over whatever export wrote. Only the families the device scheme has are copied.
    std::vector<unsigned char> keptRSA;
    std::vector<unsigned char> keptPQC;
    if (scheme->device.hasClassic()) keptRSA.assign(pub.rsa->data(), pub.rsa->data() + pub.rsa->size());
    if (scheme->device.hasPQC()) keptPQC.assign(pub.pqc->data(), pub.pqc->data() + pub.pqc->size());

    // With the next-level key held, the EPK is written unless the keys are kept, and both public
    // keys are exported either way.
    if (given) {
        if (!keepKeys) cert.setEPK(dataOf(deviceLvl2EPK));
        cert.exportPubRSA();
        cert.exportPubPQC();
    }

    helper::DblkSignSingle block(scheme->device, false, false);
    block.attach(esp.data(), esp.size());
    block.setDUID(texts::DUID_PARAMS_ESP);
    // The trailer is finished before signing; the ESP is then signed as one single-set block under
    // the device scheme.
    block.finishTrailer(true);
    // The device level-2 certificate inside the block is signed with its nonce zeroed and with the
    // set's control in its own control field.
    const SetPlan plan{o.switchDeviceSignBlob != 0, signers[DeviceLvl1], deviceKrvControl(1), Unsigned::PrepareHashes};
    unsigned char* nonce = cert.items().fields().random_nonce->ref();
    unsigned char savedNonce[kNonceSize] = {};
    // The nonce is saved and zeroed only when the plan signs. It is put back only when signBlock
    // returns true.
    if (plan.signs()) {
        std::memcpy(savedNonce, nonce, kNonceSize);
        std::memset(nonce, 0, kNonceSize);
        cert.item()->fields().auth_nosig->fields().sig_ctrl_data->ref() = signatureControl(plan.control).record();
    }
    if (signBlock(block, plan)) std::memcpy(nonce, savedNonce, kNonceSize);

    // Puts back the public-key bytes saved before init and export, in place of the exported ones.
    if (keepKeys) {
        if (!keptRSA.empty()) std::memcpy(pub.rsa->data(), keptRSA.data(), keptRSA.size());
        if (!keptPQC.empty()) std::memcpy(pub.pqc->data(), keptPQC.data(), keptPQC.size());
    }

    // The stored FPK: encrypted under the FPPK, or zero without one.
    std::memcpy(esp.protFpk()->b, protectedFpk, 16);

    // Protection comes after everything else in the ESP. It uses device root key (2), the device
    // level-1 certificate's EPK and this certificate's DUID hash, and it is fatal without key (2).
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
    // The nonce and end marker are written only when there is a BL2 payload.
    if (bl2Payload) {
        block.setNonce(dataOf(nonces[NonceBL2]));
        block.writeEndMarker();
    }
    // A first set switched off is prepared like an unsigned one, so that the second set can still
    // be signed (now or by a later run) from the partial states of this payload. Without a payload
    // the block is the reference blob's, else the template's, as taken in.
    const bool fromRef = o.infileBlobBb1stRef != nullptr;
    // Names the option and path the block came from: the reference blob when given, else the
    // template. It is passed to signBlock only when that path is non-null.
    const TakenIn taken{fromRef ? "infile-blob-bb1st-ref" : "infile-template-bb1st",
                        fromRef ? o.infileBlobBb1stRef : o.infileTemplateBb1st, "the BL2 block"};
    // The chipset set uses the level-1 signer and needs both switch-chipset-sign-bl2 and
    // switch-chipset-sign-blob; bl2Partial receives what writeOutputs stores as the BL2 partial.
    // The device set uses the level-1 signer with sub-mask 2, and embeds partials only when device
    // signing is on and a payload exists.
    signBlock(block,
              {o.switchChipsetSignBl2 != 0 && o.switchChipsetSignBlob != 0, signers[ChipsetLvl1],
               {o.valChipsetSegid, o.valChipsetKrvVers}, bl2Payload ? Unsigned::PrepareHashes : Unsigned::Leave, &bl2Partial},
              {o.switchDeviceSignBlob != 0, signers[DeviceLvl1], deviceKrvControl(2),
               o.switchDeviceSignBlob != 0 && bl2Payload ? Unsigned::EmbedPartials : Unsigned::Leave, nullptr,
               taken.path != nullptr ? &taken : nullptr});
    // BL2 is encrypted with chipset root key (3), while the other chipset-encrypted blocks in this
    // file use key (2).
    encryptBlock(block, {chipsetRootKey3.get(), bb1st->chipsetLvl1EPK(), bl2ProtKey.get(), &derivedBL2});
}

// ---- BL2E, BL2X, ProtKeys and outputs -----------------------------------------------------------

void CreateBootBlobs::buildBL2EBlob()
{
    const auto& o = options();
    // A ready-made BL2E blob keeps its own nonce, and both sets leave it as read.
    const bool readyMade = o.infileBlobBl2e != nullptr;
    helper::DblkSignDouble block(*scheme, true, true);
    // The block starts at 0x2000, after the reserved and unchecked areas. For example, a
    // bl2eBlobSize of 0x12000 gives a block of 0x10000 bytes; the check keeps that length positive
    // and inside the buffer.
    VORN_INVARIANT(bl2eBlobSize > kBL2EBlockOffset && bl2eBlobSize <= bl2eBuffer.size());
    block.attach(bl2eBuffer.data() + kBL2EBlockOffset, bl2eBlobSize - kBL2EBlockOffset);
    block.setDUID(texts::DUID_BLOB_BL2E);
    if (!readyMade) block.setNonce(dataOf(nonces[NonceBL2E]));

    // In sign-prot mode the chipset set is left to the signing party.
    const TakenIn taken{"infile-blob-bl2e", o.infileBlobBl2e, "the BL2E data block"};
    // The chipset set is skipped in sign-prot mode even with signing switched on; its partial
    // state goes to bl2ePartial.
    signBlock(block,
              {o.switchChipsetSignBlob != 0 && o.featureBl2eSigprotMode == 0, signers[ChipsetLvl1],
               {o.valChipsetSegid, o.valChipsetKrvVers}, readyMade ? Unsigned::Leave : Unsigned::PrepareHashes,
               &bl2ePartial},
              {o.switchDeviceSignBlob != 0, signers[DeviceLvl1], deviceKrvControl(3),
               readyMade ? Unsigned::Leave : Unsigned::EmbedPartials, nullptr, readyMade ? &taken : nullptr});

    // With an FPK, the block is encrypted under it only when enable-flashprot is set, and the key
    // ladder is not used. Without an FPK, encryptBlock derives derivedBL2E.
    if (fpk) {
        if (o.flagEnableFlashprot != 0) block.encrypt(*fpk);
    } else {
        encryptBlock(block, {chipsetRootKey2.get(), bb1st->chipsetLvl1EPK(), bl2eProtKey.get(), &derivedBL2E});
    }
    // The checksum is refreshed after encryption, so it covers the stored bytes.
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

    const TakenIn taken{"infile-blob-bl2x", o.infileBlobBl2x, "the BL2X blob"};
    // BL2X is signed one level lower than the other blobs, by the chipset and device level-2
    // signers with the TEE versions as control.
    signBlock(block,
              {o.switchChipsetSignBlob != 0, signers[ChipsetLvl2], {o.valChipsetSegid, o.valChipsetTeeVers},
               readyMade ? Unsigned::Leave : Unsigned::PrepareHashes},
              {o.switchDeviceSignBlob != 0, signers[DeviceLvl2], {o.valDeviceVendorSegid, o.valDeviceTeeVers},
               readyMade ? Unsigned::Leave : Unsigned::EmbedPartials, nullptr, readyMade ? &taken : nullptr});
    // Uses the chipset level-2 EPK instead of level 1.
    encryptBlock(block, {chipsetRootKey2.get(), bb1st->chipsetLvl2EPK(), bl2xProtKey.get(), &derivedBL2X});
    block.updateChecksum();
}

void CreateBootBlobs::deriveDDRFWProtKeys()
{
    // Without chipset root key (2), no per-type key is derived and storeProtKeys finds every slot
    // empty.
    if (!chipsetRootKey2) return;
    const unsigned char* epk = bb1st->chipsetLvl1EPK();
    for (size_t t = 0; t < ddrTypes.size(); ++t) {
        unsigned char duidHash[32];
        // Each DDR type gets its own DUID, the prefix plus the type name. Its hash, chipset root
        // key (2) and the chipset level-1 EPK give that type's ProtKey.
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
    // perType must list the files in the order of ddrTypes; the assertion only ties the counts
    // together.
    static_assert(std::size(perType) == ddrTypes.size());
    for (size_t t = 0; t < ddrTypes.size(); ++t) storeProtKey(derivedDDRTypes[t], perType[t]);
}

void CreateBootBlobs::writeOutputs()
{
    const auto& o = options();
    writeFile(bb1stBuffer.data(), o.outfileBb1st, "1st Boot Blob", bb1st->size());
    // BL2E is written at bl2eBlobSize, not at the buffer size, because the buffer is sized for the
    // largest allowed payload.
    writeFile(bl2eBuffer.data(), o.outfileBlobBl2e, "BL2E Blob", bl2eBlobSize);
    writeFile(bl2xBuffer.data(), o.outfileBlobBl2x, "BL2X Blob", bb1st->esp->bl2xBlobSize());
    writeFile(bl2Partial.get(), o.outfileSha256partialBl2, "BL2 SHA256 Partial", sizeof(sha256_partial_t));
    writeFile(bl2ePartial.get(), o.outfileSha256partialBl2e, "BL2E SHA256 Partial", sizeof(sha256_partial_t));
    writeFile(chipsetRootHash.get(), o.outfileHashChipsetRootcert, "HASH of Chipset RootCert", kHashSize);
    writeFile(deviceRootHash.get(), o.outfileHashDeviceRootcert, "HASH of Device RootCert", kHashSize);
}

}  // namespace launcher
