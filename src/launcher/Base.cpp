/*
 * Shared launcher steps: input files with size checks, staged output files, SHA-256 and DUID
 * derivation, and loading of ProtKeys, RSA and ML-DSA keys and signing pipes. It also sets up the
 * authentication schemes and runs the signing, encryption and level-certificate steps through the
 * block and certificate helpers. execute checks file clashes, calls the concrete run(), and only
 * then calls commitOutputs, while writeFile just hands bytes to stageOutput. Errors go through
 * stdoutError or the fatal routine instead of returning. submaskInfo is static state that
 * selectSubmaskInfo fills and applySubmask reads, so selection must come first.
 */
#include "launcher/Base.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <mbedtls/sha256.h>

#include "data/Invariant.h"
#include "data/ItemKRVLvlXCert.h"
#include "data/Records.h"
#include "data/Texts.h"
#include "helper/CmnHdr.h"
#include "helper/DblkSignDouble.h"
#include "helper/DblkSignSingle.h"
#include "helper/Failure.h"
#include "helper/InputFile.h"
#include "helper/KeyLadder.h"
#include "helper/LvlXCertSigned.h"
#include "helper/MLDSAKey.h"
#include "helper/ProtKey.h"
#include "helper/RNG.h"
#include "helper/RSAKey.h"
#include "helper/RSAPipe.h"
#include "launcher/RunFiles.h"

namespace launcher {

// Prints the formatted message to standard output and flushes it, so the message is out before
// exitRun is called.
void Base::stdoutError(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::vprintf(format, ap);
    va_end(ap);
    std::fflush(stdout);
    helper::Failure::exitRun();
}

void Base::requireSelected(const char* value, const char* option)
{
    // A missing value ends the run. A given value is echoed with dashes turned into underscores,
    // so option "krv-family" with value ardo prints "krv_family: ardo".
    if (value == nullptr) stdoutError("ERROR: need to select %s\n", option);
    std::string shown(option);
    std::replace(shown.begin(), shown.end(), '-', '_');
    std::printf("%s: %s\n", shown.c_str(), value);
}

long Base::readFile(std::unique_ptr<data::Buffer>& slot, const char* path, const char* label,
                    std::span<const long> sizes, const std::string& sizeNote)
{
    // No path means no input: it returns 0 and leaves slot as it is.
    if (path == nullptr) {
        return 0;
    }
    const helper::InputFile f(path);
    // A path naming a standard descriptor the process holds is refused just like a file that
    // cannot be opened.
    if (f.status() == helper::InputFile::Status::CannotOpen || namesHeldStandardDescriptor(path)) {
        stdoutError("ERROR: cannot open %s file '%s' for reading\n", label, path);
    }
    // An empty size list is refused before sizes[0] is read below.
    if (sizes.empty()) {
        stdoutError("ERROR: invalid list of sizes\n");
    }
    // Only a regular file has a size to check before it is read (a directory, a FIFO or a
    // device is refused without reading a byte).
    if (f.status() != helper::InputFile::Status::Ok) {
        stdoutError("ERROR: fail when reading %s file '%s'\n", label, path);
    }
    const auto size = static_cast<long>(f.size());
    // A zero in the list never matches, so an empty file is always refused. When nothing matches,
    // the message lists every allowed size in decimal, joined by '/', followed by sizeNote.
    if (std::find_if(sizes.begin(), sizes.end(), [size](long s) { return s != 0 && s == size; }) == sizes.end()) {
        std::printf("ERROR: size of %s file must be %ld", label, sizes[0]);
        for (size_t i = 1; i < sizes.size(); ++i) {
            std::printf("/%ld", sizes[i]);
        }
        stdoutError("%s\n", sizeNote.c_str());
    }
    // A null slot gets a buffer of exactly the file's size. A given buffer is reused and must hold
    // the largest allowed size, since any of them could have matched.
    if (!slot) {
        slot = std::make_unique<data::Buffer>(static_cast<size_t>(size));
    } else {
        // The caller's buffer must take every size the caller allows.
        VORN_INVARIANT(slot->size() >= static_cast<size_t>(*std::max_element(sizes.begin(), sizes.end())));
    }
    // Exactly size bytes are read, and a short or failed read ends the run.
    if (!f.readAll(slot->data(), static_cast<size_t>(size))) {
        stdoutError("ERROR: fail when reading %s file '%s'\n", label, path);
    }
    return size;
}

long Base::readFileExact(std::unique_ptr<data::Buffer>& slot, const char* path, const char* label, long size,
                         const std::string& sizeNote)
{
    const long sizes[] = {size};
    return readFile(slot, path, label, sizes, sizeNote);
}

std::string Base::blobInSizeNote() const
{
    // Empty when the option is not given. Otherwise it is a suffix with a leading space that
    // readFile appends after the list of sizes.
    const std::string text = parser->blobinDeviceAuthenAlgorithm();
    return text.empty() ? std::string() : " under --blobin-device-authen-algorithm " + text;
}

void Base::writeFile(const void* buf, const char* path, const char* label, size_t size, bool secret)
{
    stageOutput(buf, path, label, size, secret);
}

int Base::execute()
{
    checkFileClashes(*parser);
    const int rc = run();
    commitOutputs();
    return rc;
}

void Base::sha256(unsigned char out[32], const void* data, size_t len)
{
    // mbedtls_sha256 with its last argument 0 computes SHA-256 rather than SHA-224. A nonzero
    // return ends the run.
    if (mbedtls_sha256(static_cast<const unsigned char*>(data), len, out, 0) != 0) {
        stdoutError("ERROR: fail when computing SHA256 checksum\n");
    }
}

// The DUID is the first 16 bytes of the SHA-256 of the label, without its terminating zero.
void Base::makeDUID(unsigned char out[16], const char* label)
{
    unsigned char digest[32];
    sha256(digest, label, std::strlen(label));
    std::memcpy(out, digest, 16);
}

void Base::loadProtKey(std::unique_ptr<helper::ProtKey>& slot, const char* path, int bits)
{
    if (path == nullptr) {
        return;
    }
    // The old key is released before the new one is built.
    slot.reset();
    slot = std::make_unique<helper::ProtKey>(bits);
    // Read through a buffer that is wiped when it goes.
    std::unique_ptr<data::Buffer> bytes = std::make_unique<data::SecretBuffer>(slot->size());
    // The file must be exactly the key's byte size for the given bits.
    readFileExact(bytes, path, "ProtKey", static_cast<long>(slot->size()));
    std::memcpy(slot->key(), bytes->data(), slot->size());
}

void Base::storeProtKey(const std::unique_ptr<helper::ProtKey>& slot, const char* path)
{
    if (path == nullptr) {
        return;
    }
    // Storing without a key ends the run with the message on standard error. Standard output is
    // flushed first so earlier lines stay in order.
    if (!slot) {
        std::fflush(stdout);
        std::fprintf(stderr, "ERROR: protkey does not exist (for storing to %s)\n", path);
        helper::Failure::exitRun();
    }
    writeFile(slot->key(), path, "ProtKey", slot->size(), true);
}

void Base::setProtKey256(std::unique_ptr<helper::ProtKey>& slot, const unsigned char value[32])
{
    slot.reset();
    slot = std::make_unique<helper::ProtKey>(256);
    std::memcpy(slot->key(), value, 32);
}

void Base::deriveProtKey(unsigned char out[32], const unsigned char root[32], const unsigned char k1[32],
                         const unsigned char k2[32], const unsigned char k3[32])
{
    helper::KeyLadder::ladder(out, root, k1, k2, k3);
}

void Base::loadSigner(helper::SigningKeys& slot, const char* command, const char* rsaKeyPath,
                      const char* pqcKeyPath)
{
    // The pipe is set first, so a given RSA key path then replaces it in slot.rsa. With neither
    // given, slot.rsa keeps what it had.
    setSignPipe(slot.rsa, command);
    loadRSAKey(slot.rsa, rsaKeyPath);
    loadPQCKey(slot.pqc, pqcKeyPath);
}

void Base::setSignPipe(std::shared_ptr<helper::RSABase>& slot, const char* command)
{
    if (command == nullptr) {
        return;
    }
    slot = std::make_shared<helper::RSAPipe>(command);
}

void Base::loadRSAKey(std::shared_ptr<helper::RSABase>& slot, const char* path)
{
    if (path == nullptr) {
        return;
    }
    auto key = std::make_shared<helper::RSAKey>();
    key->load(path, false);
    slot = std::move(key);
}

void Base::loadPQCKey(std::shared_ptr<helper::PQCBase>& slot, const char* path)
{
    if (path == nullptr) {
        return;
    }
    auto key = std::make_shared<helper::MLDSAKey>();
    key->load(path, false);
    slot = std::move(key);
}

void Base::loadLevelCertInputs(helper::LvlXCertBase& cert, const char* pubRSA, const char* pubPQC,
                               std::unique_ptr<data::Buffer>& epkSlot, const char* epkPath, const char* epkLabel)
{
    (void)cert.loadPubRSA(pubRSA);
    (void)cert.loadPubPQC(pubPQC);
    // The public keys are optional and their load results are ignored. The EPK file, when given,
    // must be exactly kEPKSize bytes.
    readFileExact(epkSlot, epkPath, epkLabel, kEPKSize);
}

void Base::loadBuffer(std::shared_ptr<data::Buffer>& slot, const char* path, const char* label, size_t size)
{
    if (path == nullptr) {
        return;
    }
    // The file is read into a temporary buffer of exact size, then copied into a new shared
    // buffer. That buffer replaces slot only after the read has succeeded.
    std::unique_ptr<data::Buffer> bytes;
    readFileExact(bytes, path, label, static_cast<long>(size));
    auto buffer = std::make_shared<data::Buffer>();
    buffer->resize(size);
    buffer->write(bytes->data(), size, 0);
    slot = std::move(buffer);
}

std::shared_ptr<Base::__submask_info> Base::submaskInfo;

void Base::selectSubmaskInfo(int32_t family)
{
    auto info = std::make_shared<__submask_info>();
    if (family == kFamilyFenn) {
        info->submask[0] = 0x0000F000;
        info->submask[1] = info->submask[2] = info->submask[3] = 0x00000FFF;
    } else {
        info->submask[0] = 0xF0000000;
        info->submask[1] = info->submask[2] = info->submask[3] = 0x0FFFFFFF;
    }
    submaskInfo = std::move(info);
}

int Base::parseOptions(int argc, const char** argv)
{
    return parser->parse(argc, argv);
}

void Base::setupAuthSchemes()
{
    scheme = std::make_shared<data::KRVScheme>();

    std::string chipsetText = parser->chipsetAuthenAlgorithm();
    std::string deviceText = parser->deviceAuthenAlgorithm();
    std::string blobinText = parser->blobinDeviceAuthenAlgorithm();
    // Without a blob-in option, blobs taken in are read under the run's device half.
    if (blobinText.empty()) {
        blobinText = deviceText;
    }

    data::AuthScheme chipset;
    data::AuthScheme device;
    data::AuthScheme blobin;
    // Each text is parsed on its own, so the fatal message names the option that failed and
    // carries the exception's text.
    try {
        chipset = data::parseAuthScheme(chipsetText);
    } catch (const data::authscheme_error& e) {
        helper::Failure::fatal("unknown chipset-authen-algorithm '%s'\n", e.what());
    }
    try {
        device = data::parseAuthScheme(deviceText);
    } catch (const data::authscheme_error& e) {
        helper::Failure::fatal("unknown device-authen-algorithm '%s'\n", e.what());
    }
    try {
        blobin = data::parseAuthScheme(blobinText);
    } catch (const data::authscheme_error& e) {
        helper::Failure::fatal("unknown blobin-device-authen-algorithm '%s'\n", e.what());
    }

    // Both pairs share the chipset half. scheme holds the run's device half, and schemeBlobIn
    // holds the blob-in device half.
    auto run = std::make_shared<data::KRVScheme>();
    run->chipset = chipset;
    run->device = device;
    auto in = std::make_shared<data::KRVScheme>();
    in->chipset = chipset;
    in->device = blobin;
    // The default pair made at the start is replaced only after all three texts have parsed.
    scheme = std::move(run);
    schemeBlobIn = std::move(in);
}

void Base::fillLvlXCertTemplate(data::ItemKRVLvlXCert& item, const char* typeLabel, const char* duidLabel)
{
    __krv_cmn_hdr& hdr = item.fields().cmn->fields().cmn_hdr->ref();
    // The header is written first, then the DUID from duidLabel, then the size field set to the
    // item's whole size cut to 32 bits. Last comes a nonce of kNonceSize bytes from an RNG built
    // with RNG_LVLX_TEMPLATE.
    helper::CmnHdr::write(&hdr, typeLabel);
    makeDUID(item.fields().auth_sgl->fields().duid->ref(), duidLabel);
    hdr.size.set(static_cast<uint32_t>(item.size()));
    helper::RNG rng(texts::RNG_LVLX_TEMPLATE);
    rng.generate(item.fields().cmn->fields().random_nonce->ref(), kNonceSize);
}

helper::SignatureControl Base::signatureControl(const SetControl& control) const
{
    // Segment id and version come from the control. When a submask index is given, applySubmask
    // masks the version and sets versionMask.
    helper::SignatureControl ctl{static_cast<uint32_t>(control.segid), static_cast<uint32_t>(control.version)};
    if (control.submask != kNoSubmask) {
        applySubmask(control.submask, ctl.version, ctl.versionMask);
    }
    return ctl;
}

bool Base::signBlock(helper::DblkSignSingle& block, const SetPlan& set) const
{
    // After signing, the SHA-256 partial state is copied into keepSha256Partial when one is asked
    // for, and that state is allocated on first use. An unsigned single set may prepare hashes but
    // must not ask for EmbedPartials.
    if (set.signs()) {
        block.sign(set.signers, signatureControl(set.control));
        if (set.keepSha256Partial != nullptr) {
            if (!*set.keepSha256Partial) *set.keepSha256Partial = std::make_unique<sha256_partial_t>();
            block.copySha256Partial(reinterpret_cast<unsigned char*>(set.keepSha256Partial->get()));
        }
        return true;
    }
    if (set.withoutSigners == Unsigned::PrepareHashes) {
        block.prepareHashes();
    }
    VORN_INVARIANT(set.withoutSigners != Unsigned::EmbedPartials);
    return false;
}

void Base::signBlock(helper::DblkSignDouble& block, const SetPlan& first, const SetPlan& second) const
{
    // The first set goes through the single-set rules, so it may prepare hashes but never embed
    // partials. The second set may embed partials but never prepare hashes.
    signBlock(static_cast<helper::DblkSignSingle&>(block), first);
    if (second.signs()) {
        // Resuming applies when the first set was left alone unsigned and the second set names a
        // taken-in block. The block's embedded partial hash records are checked before the second
        // set is signed.
        const bool resumesTakenIn = !first.signs() && first.withoutSigners == Unsigned::Leave && second.recordsFrom != nullptr;
        if (resumesTakenIn) {
            const TakenIn& in = *second.recordsFrom;
            // A signed device set holds its signatures where the records were: nothing is left to resume.
            if (block.secondSetSigned()) {
                refuseDamaged("the device signature set of " + in.block + " is already signed: it holds no partial hash "
                              "records to resume",
                              in.option, in.path);
            }
            // An encrypted block's records cover plaintext that the run cannot read: they stay unchecked.
            // A clear block's records cover its end marker too, so a damaged marker does not match.
            if (block.inClear() && !block.embeddedPartialsMatch()) {
                refuseDamaged("the partial hash records of " + in.block + " do not match its bytes", in.option, in.path);
            }
        }
        block.signSecond(second.signers, signatureControl(second.control));
    } else if (second.withoutSigners == Unsigned::EmbedPartials) {
        block.embedPartials();
    }
    VORN_INVARIANT(second.withoutSigners != Unsigned::PrepareHashes);
}

void Base::encryptBlock(helper::DblkBase& block, const ProtKeyRule& rule)
{
    // A root key derives a per-block key into rule.derived from the block's DUID hash and the EPK.
    // Otherwise a file key encrypts the block directly, and with neither the block stays in clear.
    if (rule.root != nullptr) {
        VORN_INVARIANT(rule.derived != nullptr);
        deriveBlockKey(*rule.derived, *rule.root, block.duidHash(), rule.epk);
        block.encrypt(**rule.derived);
    } else if (rule.fileKey != nullptr) {
        block.encrypt(*rule.fileKey);
    }
}

void Base::deriveBlockKey(std::unique_ptr<helper::ProtKey>& slot, const helper::ProtKey& root,
                          const unsigned char duidHash[32], const unsigned char* epk)
{
    VORN_INVARIANT(epk != nullptr);
    data::SecretBuffer key(32);
    // The ladder takes the root, the DUID hash and the two 32-byte halves of the EPK, so epk must
    // point at 64 bytes. The derived key stays in a wiped buffer until it is copied into slot.
    deriveProtKey(key.data(), root.key(), duidHash, epk, epk + 32);
    setProtKey256(slot, key.data());
}

bool Base::holdsNextLevelKey(const helper::LvlXCertBase& cert) { return cert.hasPubRSA() || cert.hasPubPQC(); }

void Base::setUpLevelCert(helper::LvlXCertSigned& cert, const LevelCertRow& row)
{
    // A cert given a next-level public key is issued fresh, and a row can force that with
    // alwaysFresh. Only a fresh cert gets a new EPK, and the nonce is set when the cert is fresh
    // or the row has nonceAlways.
    const bool given = holdsNextLevelKey(cert);
    const bool fresh = given || row.alwaysFresh;
    cert.setItem(row.item);
    cert.setDUID(row.duidLabel.c_str());
    cert.init(row.typeLabel, fresh);
    if (fresh || row.nonceAlways) cert.setRandomNonce(row.nonce);
    if (row.dataWords) row.dataWords(cert.items().fields().data->ref());
    if (fresh) cert.setEPK(row.epk);
}

void Base::signLevelCert(helper::LvlXCertSigned& cert, const LevelCertRow& row) const
{
    // Only a cert holding a next-level key exports its keys and is signed. Protection runs either
    // way when the row asks for it, and it needs a ProtKey root, else the row's noProtRoot message
    // ends the run.
    if (holdsNextLevelKey(cert)) {
        cert.exportPubRSA();
        cert.exportPubPQC();
        cert.sign(row.signers, signatureControl(row.control));
    }
    if (row.protect) {
        if (row.protRoot == nullptr) helper::Failure::fatal("%s", row.noProtRoot);
        cert.protectPubKeys(*row.protRoot, row.protEPK, cert.duidHash());
    }
}

void Base::issueLevelCert(helper::LvlXCertSigned& cert, const LevelCertRow& row) const
{
    setUpLevelCert(cert, row);
    signLevelCert(cert, row);
}

void Base::applySubmask(int k, uint32_t& value, uint32_t& mask) const
{
    if (!submaskInfo) {
        helper::Failure::fatal("NULL pointer of sub-mask info%s\n", "");
    }
    // The value keeps only the bits of submask k. For fenn the mask also sets the upper 16 bits: k
    // = 1 gives mask 0xFFFF0FFF for fenn and 0x0FFFFFFF otherwise, and value 0x12345678 becomes
    // 0x00000678 or 0x02345678.
    uint32_t m = submaskInfo->submask[k];
    value &= m;
    mask = family == kFamilyFenn ? (m | 0xFFFF0000u) : m;
}

}  // namespace launcher
