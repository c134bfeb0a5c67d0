// create-boot-blobs: the root and level certificates.
#include "launcher/CreateBootBlobs.h"

#include <cstdint>

#include "data/ItemKRVLvlXCert.h"
#include "data/Texts.h"
#include "helper/Failure.h"
#include "helper/Lvl1CertCs.h"
#include "helper/LvlXCertSigned.h"
#include "helper/ProtKey.h"
#include "helper/RootCert.h"
#include "image/BB1st.h"

namespace launcher {

// ---- root and level certificates --------------------------------------------------------------

void CreateBootBlobs::buildRootCertificates()
{
    const auto& o = options();

    // An index of -1 means no chipset root key: build gets false, and the EPK, nonce, finalize,
    // key choice, protection and hash are all skipped.
    const int ci = o.chipsetRootrsaIndex;
    chipsetRootCert->setItem(bb1st->chipsetRootCert);
    chipsetRootCert->build(ci != -1);
    if (ci != -1) {
        chipsetRootCert->setEPK(dataOf(chipsetRootEPK));
        chipsetRootCert->setRandomNonce(dataOf(nonces[NonceChipsetRoot]));
        // An ErrorRootCert from finalize ends the run, with "Chipset:" put before its message.
        try {
            chipsetRootCert->finalize();
        } catch (const helper::ErrorRootCert& e) {
            helper::Failure::fatal("Chipset: %s", e.what());
        }
        chipsetRootCert->selectRootKey(ci);
        // Protection with chipset root key (3) follows the key choice, and metaHash runs after
        // both.
        if (o.featureEnableChipsetPubrsaProt != 0) {
            if (!chipsetRootKey3) helper::Failure::fatal("No Chipset ROOT Key (3)");
            chipsetRootCert->protectPubKeys(*chipsetRootKey3);
        }
        chipsetRootCert->metaHash(chipsetRootHash, kHashSize);
    }

    const int di = o.deviceRootrsaIndex;
    deviceRootCert->setItem(bb1st->deviceRootCert);
    deviceRootCert->build(di != -1);
    // Unlike the chipset root, the device root certificate gets its nonce even when no index is
    // given.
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
    // Device root protection does not depend on the index. It uses chipset root key (3) when the
    // MRK feature is on, else device root key (3), and it is fatal if the chosen key is missing.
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
    // The device root hash is taken only with an index, after any protection.
    if (di != -1) {
        deviceRootCert->metaHash(deviceRootHash, kHashSize);
    }
}

void CreateBootBlobs::buildLevelCertificates()
{
    const auto& o = options();
    const image::ExternalStartupParamsBase& esp = *bb1st->esp;
    // The ESP size is cut to 32 bits for the certificate data words.
    const uint32_t espSize = static_cast<uint32_t>(esp.size());
    const bool chipsetProt = o.featureEnableChipsetPubrsaProt != 0;

    // Data words 0 to 3 hold the four area sizes, word 4 the ESP size, word 5 the BL2 size and
    // word 6 the BL2X blob size.
    const auto chipsetLvl1Words = [&esp, espSize](__krv_lvlx_cert_cmn_data& d) {
        for (int32_t i = 0; i < 4; ++i) d.word[i].set(esp.sizesTotalArea(i)->get());
        d.word[4].set(espSize);
        d.word[5].set(esp.szBl2()->get());
        d.word[6].set(esp.bl2xBlobSize());
    };
    // Signed by the chipset root signers. It is protected only when the feature is on and the
    // certificate holds its next-level key, using chipset root key (2) and the chipset root
    // certificate's EPK, so buildRootCertificates must run first.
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
    // Signed by the chipset level-1 signers, with no data words. Its protection uses the level-1
    // certificate's EPK, which is why level 1 is issued first.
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

}  // namespace launcher
