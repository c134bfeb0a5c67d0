// create-boot-blobs: the templates and the ready-made input blobs.
#include "launcher/CreateBootBlobs.h"

#include <algorithm>
#include <cstring>

#include "data/Invariant.h"
#include "data/ItemKRVLvlXCertNoSig.h"
#include "data/Texts.h"
#include "helper/DblkSignDouble.h"
#include "helper/DblkSignSingle.h"
#include "helper/Failure.h"
#include "helper/LvlXCertNoSig.h"
#include "helper/RNG.h"
#include "image/BB1st.h"
#include "image/InputIntegrity.h"

namespace launcher {

namespace {

// Copies one part of the reference first boot blob over the same part of this run's blob. A
// reference part laid out under the blob-input scheme may be longer than this run's part (its
// leading bytes are taken, as the block layout puts the device set's RSA area first) but never
// shorter: that copy would read past the part.
void copyPart(unsigned char* to, uint64_t toSize, const unsigned char* from, uint64_t fromSize, const char* what)
{
    // Fails when the reference part is shorter than this run's part; only toSize bytes are copied.
    // For example, a reference part of 0x1400 bytes over a part of 0x1000 gives the first 0x1000
    // bytes.
    Base::refuseSmallerBlob(std::string(what) + " of REFERENCE: 1ST BOOT BLOB", fromSize, toSize, "the one");
    std::memcpy(to, from, toSize);
}

}  // namespace

// ---- templates and input blobs ----------------------------------------------------------------

void CreateBootBlobs::createTemplateBB1st()
{
    bb1stBuffer.resize(0);
    bb1stBuffer.resize(bb1st->size());
    // From here on, bb1st's views point into bb1stBuffer, so every later write through bb1st lands
    // in the buffer that writeOutputs writes.
    bb1st->setDataBuffer(bb1stBuffer.data(), bb1stBuffer.size());
    image::ExternalStartupParamsBase& esp = *bb1st->esp;
    bb1st->fillPublicKeyAreas();
    helper::RNG rng(texts::RNG_TEMPLATE_BB1ST);
    // Every nonce field gets kNonceSize bytes from the RNG built with the template text, and every
    // level-certificate control gets a default SignatureControl record.
    for (unsigned char* at : bb1st->nonceFields()) rng.generate(at, kNonceSize);
    for (__krv_sigctl* ctl : bb1st->levelCertControls()) *ctl = helper::SignatureControl{}.record();

    esp.updateTotalAreaSizes();

    // The template gives the device level-2 certificate its trailer and EPK;
    // buildExternalStartupParams later rebinds and rewrites the same certificate.
    deviceLvl2Cert->setItem(esp.deviceLvl2Cert());
    deviceLvl2Cert->finishTrailer(true);
    deviceLvl2Cert->setEPK(dataOf(deviceLvl2EPK));

    {
        // Each block is attached only within its scope, just long enough to give its sub-block a
        // DUID and a finished trailer.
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
    // The layout's BL2E sizes fit payload size a0, so both blob sizes grow by the difference d.
    // For example, a0 = 0x8000 and a payload of 0xC000 give d = 0x4000.
    const uint64_t d = bl2ePayloadSize - a0;
    bl2eBlobSizeFull += d;
    bl2eBlobSize += d;

    const uint64_t largest = *std::max_element(bl2ePayloadSizes.begin(), bl2ePayloadSizes.end());
    VORN_INVARIANT(largest >= a0);
    bl2eBuffer.resize(0);
    // The buffer has room for the largest allowed payload, so a ready-made blob for any allowed
    // size fits; bl2eBlobSize marks the part in use.
    bl2eBuffer.resize(largest - a0 + bb1st->esp->bl2eBlobSize());
    VORN_INVARIANT(bl2eBlobSize <= bl2eBuffer.size() && bl2eBlobSize > kBL2EBlockOffset);

    // The BL2E nonce is drawn straight into the start of the block.
    helper::RNG(texts::RNG_TEMPLATE_BL2E).generate(bl2eBuffer.data() + kBL2EBlockOffset, kNonceSize);
    helper::DblkSignDouble block(*scheme, true, true);
    block.attach(bl2eBuffer.data() + kBL2EBlockOffset, bl2eBlobSize - kBL2EBlockOffset);
    block.setDUID(texts::DUID_BLOB_BL2E);
    block.finishTrailer(true);
    // The payload is copied only when given, and its length must match the block's payload area.
    if (bl2ePayload) {
        VORN_INVARIANT(block.payloadLength() == bl2ePayloadSize && bl2ePayload->size() == bl2ePayloadSize);
        std::memcpy(block.payload(), bl2ePayload->data(), bl2ePayloadSize);
    }
}

void CreateBootBlobs::createTemplateBL2X()
{
    const uint64_t size = bb1st->esp->bl2xBlobSize();
    bl2xBuffer.resize(0);
    // The BL2X buffer is exactly the ESP's BL2X blob size and, unlike BL2E, has no leading offset.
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
    const char* path = options().infileTemplateBb1st;
    // The template must be exactly bb1st's size. templateBuffer stays empty when none is read, and
    // then the generated template stands.
    readFileExact(templateBuffer, path, "TEMPLATE: 1ST BOOT BLOB", static_cast<long>(bb1st->size()));
    if (templateBuffer) {
        // The whole template's checksum is checked before the copy. The block check comes after
        // it, because checkFirstBootBlobBlocks reads through bb1st's views of bb1stBuffer.
        refuseDamaged(image::checkBlockChecksum({templateBuffer->data(), templateBuffer->size()}, "the first boot blob"),
                      "infile-template-bb1st", path);
        std::memcpy(bb1stBuffer.data(), templateBuffer->data(), bb1stBuffer.size());
        refuseDamaged(image::checkFirstBootBlobBlocks(*bb1st), "infile-template-bb1st", path);
    }
}

void CreateBootBlobs::loadInputBlobs()
{
    const auto& o = options();
    const uint64_t a0 = bl2ePayloadSizes[0];

    // BL2E: its size under the blob-input pair tells which allowed payload size it was made for.
    {
        const uint64_t b = bb1stBlobIn->esp->bl2eBlobSize();
        long sizes[4];
        // There is one candidate length per allowed payload size. For example, b = 0x12000 with
        // sizes 0x8000 and 0xC000 and a0 = 0x8000 gives 0x12000 and 0x16000.
        for (size_t i = 0; i < 4; ++i) sizes[i] = static_cast<long>(b + (bl2ePayloadSizes[i] - a0));
        std::unique_ptr<data::Buffer> bytes;
        const long s = readFile(bytes, o.infileBlobBl2e, "Blob BL2E", sizes, blobInSizeNote());
        if (bytes) {
            size_t i = 0;
            while (i < 4 && sizes[i] != s) ++i;
            VORN_INVARIANT(i < 4);
            bl2eBlobSize = bb1st->esp->bl2eBlobSize() + (bl2ePayloadSizes[i] - a0);
            bl2eBlobSizeFull = bb1st->esp->bl2eBlobSizeFull() + (bl2ePayloadSizes[i] - a0);
            VORN_INVARIANT(bl2eBlobSize <= bl2eBuffer.size());
            refuseSmallerBlob("Blob BL2E", static_cast<uint64_t>(s), bl2eBlobSize);
            const uint64_t payload = bl2ePayloadSizes[i];
            refuseBlobInScheme(image::ReadyMadeBlock::BL2E, payload, "infile-blob-bl2e");
            // The block is checked under the blob-input scheme and DUID, starting past the
            // 0x2000-byte offset.
            refuseDamaged(image::checkDoubleBlock({bytes->data() + kBL2EBlockOffset, static_cast<size_t>(s) - kBL2EBlockOffset},
                                                  *schemeBlobIn, texts::DUID_BLOB_BL2E, "the BL2E data block"),
                          "infile-blob-bl2e", o.infileBlobBl2e);
            // The reserved and unchecked areas, then the run's block up to its checksum.
            std::memcpy(bl2eBuffer.data(), bytes->data(),
                        kBL2EBlockOffset + image::takenOverLength(image::ReadyMadeBlock::BL2E, payload, *scheme));
            // Tells buildExternalStartupParams to rewrite the total area even when a template was
            // applied.
            bl2eBlobGiven = true;
        }
    }

    // BL2X: read with the blob-input length, taken over up to this run's checksum.
    {
        // The file must have the blob-input BL2X length, and that length may not be below this
        // run's.
        const uint64_t in = bb1stBlobIn->esp->bl2xBlobSize();
        std::unique_ptr<data::Buffer> bytes;
        readFileExact(bytes, o.infileBlobBl2x, "Blob BL2X", static_cast<long>(in), blobInSizeNote());
        if (bytes) {
            const uint64_t own = bb1st->esp->bl2xBlobSize();
            refuseSmallerBlob("Blob BL2X", in, own);
            const uint64_t payload = bb1st->esp->bl2xPayloadSize();
            refuseBlobInScheme(image::ReadyMadeBlock::BL2X, payload, "infile-blob-bl2x");
            refuseDamaged(image::checkDoubleBlock({bytes->data(), bytes->size()}, *schemeBlobIn, texts::DUID_BLOB_BL2X,
                                                  "the BL2X blob"),
                          "infile-blob-bl2x", o.infileBlobBl2x);
            VORN_INVARIANT(own == bl2xBuffer.size());
            // Only the part up to this run's checksum is taken over; the rest of bl2xBuffer keeps
            // the template.
            std::memcpy(bl2xBuffer.data(), bytes->data(), image::takenOverLength(image::ReadyMadeBlock::BL2X, payload, *scheme));
        }
    }

    // Reference first boot blob: its data blocks are taken over.
    {
        std::unique_ptr<data::Buffer> bytes;
        readFileExact(bytes, o.infileBlobBb1stRef, "REFERENCE: 1ST BOOT BLOB", static_cast<long>(bb1stBlobIn->size()),
                      blobInSizeNote());
        if (bytes) {
            // The reference blob, read at the blob-input size, must also match the size of
            // bb1stRef's layout.
            if (bb1stRef->size() != bytes->size()) {
                helper::Failure::fatal("REFERENCE: 1ST BOOT BLOB (%llu bytes under --blobin-device-authen-algorithm) does not "
                                       "have the size of the one of this run (%llu bytes)",
                                       static_cast<unsigned long long>(bytes->size()),
                                       static_cast<unsigned long long>(bb1stRef->size()));
            }
            // bb1stRef's views now point into bytes, which lives only until the end of this block.
            bb1stRef->setDataBuffer(bytes->data(), bytes->size());
            const image::ExternalStartupParamsBase& from = *bb1stRef->esp;
            const image::ExternalStartupParamsBase& to = *bb1st->esp;
            // Four parts are copied, each at this run's length: DeviceInitParams,
            // ChipsetInitParams, DDRFWData and the BL2 core.
            copyPart(to.deviceInitParams().data(), to.deviceInitParams().size(), from.deviceInitParams().data(),
                     from.deviceInitParams().size(), "DeviceInitParams");
            copyPart(to.chipsetInitParams().data(), to.chipsetInitParams().size(), from.chipsetInitParams().data(),
                     from.chipsetInitParams().size(), "ChipsetInitParams");
            copyPart(to.ddrFwData().data(), to.ddrFwData().size(), from.ddrFwData().data(), from.ddrFwData().size(),
                     "DDRFWData");
            copyPart(bb1st->bl2Core->data(), bb1st->bl2Core->size(), bb1stRef->bl2Core->data(),
                     bb1stRef->bl2Core->size(), "BL2");
            refuseBlobInScheme(image::ReadyMadeBlock::BL2Core, bb1st->bl2Core->payloadSize(), "infile-blob-bb1st-ref");
            // The reference's checksum and its blocks are checked after the copies, against the
            // bytes as read.
            refuseDamaged(image::checkBlockChecksum({bytes->data(), bytes->size()}, "the first boot blob"),
                          "infile-blob-bb1st-ref", o.infileBlobBb1stRef);
            refuseDamaged(image::checkFirstBootBlobBlocks(*bb1stRef), "infile-blob-bb1st-ref", o.infileBlobBb1stRef);
        }
    }
}

}  // namespace launcher
