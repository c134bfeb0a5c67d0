#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "data/AuthScheme.h"
#include "data/Records.h"
#include "data/Buffer.h"
#include "helper/SignatureControl.h"
#include "helper/SigningKeys.h"
#include "image/BlobInScheme.h"
#include "image/profile/KRVFamily.h"
#include "launcher/SignStep.h"
#include "parser/Base.h"

namespace data {
class ItemKRVLvlXCert;
}

namespace helper {
class DblkBase;
class DblkSignDouble;
class DblkSignSingle;
class LvlXCertBase;
class LvlXCertSigned;
class PQCBase;
class ProtKey;
class RSABase;
}  // namespace helper

namespace launcher {

// The DDR types in their fixed order: the slot order of the DDR-firmware FIP and the order of the
// per-type options.
inline constexpr std::array<const char*, 6> ddrTypes = {"DDR3 1D", "DDR4 1D", "DDR4 2D", "LPDDR3 1D", "LPDDR4 1D", "LPDDR4 2D"};

// The public keys that the chain gives one signer in this run, each with the name the error line
// gives it; a null key: the run was not given one.
struct ChainKeys {
    std::shared_ptr<const __krv_pubrsa_key> rsa{};
    std::string rsaName{};
    std::shared_ptr<const __krv_pubpqc_key> pqc{};
    std::string pqcName{};
};

// What every command has: its word, its description, its option parser, the chip family of the
// run and the authentication scheme pairs; plus the version sub-masks of the chip family.
class Base {
public:
    // The version sub-masks 0 to 3 of the selected chip family.
    struct __submask_info {
        uint32_t submask[4];
    };
    // Empty until a driver selects a chip family (selectSubmaskInfo).
    static std::shared_ptr<__submask_info> submaskInfo;

    static constexpr int32_t kFamilyFenn = profile::KRV_FAMILY_FENN;
    // Record sizes, for the drivers' reads and copies.
    static constexpr uint64_t kNonceSize = data::kNonceSize;
    static constexpr uint64_t kEPKSize = data::kEPKSize;
    static constexpr uint64_t kHashSize = data::kHashSize;

    // Makes (or replaces) the process-wide sub-mask record for the chip family index.
    static void selectSubmaskInfo(int32_t family);

    virtual ~Base() = default;
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;

    // Forwards to the option parser: 0, or the process has ended.
    virtual int parseOptions(int argc, const char** argv);
    // The command driver: returns 0; every failure ends the process instead.
    virtual int run() = 0;
    // A whole run: checks the file options for clashes before anything is read, runs the driver,
    // then commits the outputs it staged. Callers use this, never run() alone.
    int execute();
    // Sets `scheme` and `schemeBlobIn` from the parser's three scheme texts.
    virtual void setupAuthSchemes();

    // value &= sub-mask K; mask = sub-mask K (for fenn with the upper half-word set as well).
    void applySubmask0(uint32_t& value, uint32_t& mask) const { applySubmask(0, value, mask); }
    void applySubmask1(uint32_t& value, uint32_t& mask) const { applySubmask(1, value, mask); }
    void applySubmask2(uint32_t& value, uint32_t& mask) const { applySubmask(2, value, mask); }
    void applySubmask3(uint32_t& value, uint32_t& mask) const { applySubmask(3, value, mask); }

    // The drivers' own error channel: the line (with its "ERROR: ") on stdout, then exit status 255.
    [[noreturn]] static void stdoutError(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Ends the run with "need to select <option>" when the required option is absent; otherwise
    // shows the choice ("<option_with_underscores>: <value>").
    static void requireSelected(const char* value, const char* option);

    // ---- file, key and ProtKey helpers shared by the drivers ----------------------------------
    // Each one does nothing for a null path (or command) and ends the process on any failure;
    // file problems print their own "ERROR: " line on stdout and exit 255.

    // Reads a whole file whose size must be one of `sizes` (0 never matches). An empty slot gets a
    // new buffer of the file's size; a filled slot is the caller's buffer, whose size is its
    // capacity and must hold the largest allowed size. Returns the file's size, or 0 for a null path.
    // A size note, when given, ends the wrong-size line (it says where the sizes come from).
    static long readFile(std::unique_ptr<data::Buffer>& slot, const char* path, const char* label,
                         std::span<const long> sizes, const std::string& sizeNote = {});
    static long readFileExact(std::unique_ptr<data::Buffer>& slot, const char* path, const char* label, long size,
                              const std::string& sizeNote = {});
    // The size note of a ready-made blob read under an explicit "--blobin-device-authen-algorithm",
    // whose sizes that option sets; empty when the option is absent.
    std::string blobInSizeNote() const;
    // Stages exactly `size` bytes for the file; the run's outputs are written together when the run
    // has ended well (execute(), or commitOutputs() in launcher/RunFiles.h). A secret file (ProtKeys)
    // is made readable by its owner only.
    static void writeFile(const void* buf, const char* path, const char* label, size_t size, bool secret = false);

    // The buffer's bytes, or null for an empty slot (an absent input).
    static const unsigned char* dataOf(const std::unique_ptr<data::Buffer>& b) { return b ? b->data() : nullptr; }

    // One-shot SHA-256; a failure prints its own line on stdout and exits 255.
    static void sha256(unsigned char out[32], const void* data, size_t len);
    // The first 16 bytes of the SHA-256 of the label's characters.
    static void makeDUID(unsigned char out[16], const char* label);

    // Replaces the slot with a new ProtKey of `bits` read from a file of exactly bits/8 bytes.
    static void loadProtKey(std::unique_ptr<helper::ProtKey>& slot, const char* path, int bits);
    // Stages the slot's key bytes (owner-only file); an empty slot ends the run.
    static void storeProtKey(const std::unique_ptr<helper::ProtKey>& slot, const char* path);
    // Replaces the slot with a new 256-bit ProtKey holding the value (always acts).
    static void setProtKey256(std::unique_ptr<helper::ProtKey>& slot, const unsigned char value[32]);
    // The key ladder over a 256-bit root key and three 256-bit inputs.
    static void deriveProtKey(unsigned char out[32], const unsigned char root[32], const unsigned char k1[32],
                              const unsigned char k2[32], const unsigned char k3[32]);

    // The signers of one set, the way every driver loads them: the signing command first, then
    // the RSA key file (which replaces the command), then the ML-DSA key file. A null path or
    // command leaves its part of the slot as it is.
    static void loadSigner(helper::SigningKeys& slot, const char* command, const char* rsaKeyPath,
                           const char* pqcKeyPath);
    // The chain's keys as the run loaded them from the public key files named by the options
    // (without "--"); a null key: the option was not given.
    static ChainKeys chainKeys(const char* rsaOption, const helper::RSABase* rsa, const char* pqcOption,
                               helper::PQCBase* pqc);
    // Wraps the set's signers (named as in "--infile-signkey-<signer>") so that every signature is
    // verified before it is placed: against the chain's key when there is one, otherwise against
    // the signer's own public key. A signing command with neither keeps today's length check only.
    static void checkSigners(helper::SigningKeys& slot, const std::string& signer, const ChainKeys& chain = {});
    // Ends the run when a block taken in from the option's file failed its integrity check
    // (fault: which block and how).
    static void refuseDamaged(const std::optional<std::string>& fault, const char* option, const char* path);
    // Ends the run when the ready-made block given by the option, laid out under the blob-input
    // scheme pair, does not lie alike in every area this run keeps or resumes from.
    void refuseBlobInScheme(image::ReadyMadeBlock kind, uint64_t payloadLength, const char* option) const;
    // Ends the run when a ready-made block (what), laid out under the blob-input scheme pair, is
    // smaller than its counterpart in this run (runPart: "the blob", or what names the part).
    static void refuseSmallerBlob(const std::string& what, uint64_t inSize, uint64_t runSize,
                                  const char* runPart = "the blob");
    // Replaces the slot with a signer that runs the command for each signature.
    static void setSignPipe(std::shared_ptr<helper::RSABase>& slot, const char* command);
    // Replaces the slot with a signer over a private RSA key file.
    static void loadRSAKey(std::shared_ptr<helper::RSABase>& slot, const char* path);
    // Replaces the slot with a signer over a private ML-DSA key file.
    static void loadPQCKey(std::shared_ptr<helper::PQCBase>& slot, const char* path);
    // Replaces the slot with a new buffer holding a file of exactly `size` bytes.
    static void loadBuffer(std::shared_ptr<data::Buffer>& slot, const char* path, const char* label, size_t size);
    // A level certificate's inputs: the next level's RSA and ML-DSA public keys (an absent path
    // loads nothing) and its EPK pair file (64 bytes, into the slot).
    static void loadLevelCertInputs(helper::LvlXCertBase& cert, const char* pubRSA, const char* pubPQC,
                                    std::unique_ptr<data::Buffer>& epkSlot, const char* epkPath, const char* epkLabel);
    // On a level certificate item laid over its bytes: the header's magic, type id (from the type
    // label) and total size, the trailer's DUID (from the DUID label) and a random nonce. The
    // header's third word is left as it is.
    static void fillLvlXCertTemplate(data::ItemKRVLvlXCert& item, const char* typeLabel, const char* duidLabel);

    // ---- the signing and encryption step of a data block, shared by the drivers ---------------

    // The control record a set signs, with the family's sub-mask applied when the control names one.
    helper::SignatureControl signatureControl(const SetControl& control) const;
    // The one set of a single-set block by its plan; true when the set was signed.
    bool signBlock(helper::DblkSignSingle& block, const SetPlan& set) const;
    // Both sets of a double block, first then second, each by its plan.
    void signBlock(helper::DblkSignDouble& block, const SetPlan& first, const SetPlan& second) const;
    // Encrypts the block by the ProtKey rule; a derived key is stored where the rule says.
    static void encryptBlock(helper::DblkBase& block, const ProtKeyRule& rule);
    // Replaces the slot with the ladder's key from the root key, a DUID hash and a 64-byte EPK pair.
    static void deriveBlockKey(std::unique_ptr<helper::ProtKey>& slot, const helper::ProtKey& root,
                               const unsigned char duidHash[32], const unsigned char* epk);

    // ---- level certificates, shared by the drivers that issue them ---------------------------

    // Whether the certificate holds a next-level public key (RSA or ML-DSA): only then is it signed.
    static bool holdsNextLevelKey(const helper::LvlXCertBase& cert);
    // Installs the row's item, DUID, header, nonce, data words and EPK pair.
    static void setUpLevelCert(helper::LvlXCertSigned& cert, const LevelCertRow& row);
    // Exports the next-level keys and signs (with a next-level key only), then protects the keys.
    void signLevelCert(helper::LvlXCertSigned& cert, const LevelCertRow& row) const;
    // Both: a whole certificate from its row.
    void issueLevelCert(helper::LvlXCertSigned& cert, const LevelCertRow& row) const;

    std::string name;
    std::string description;
    std::unique_ptr<parser::Base> parser;
    int32_t family = -1;
    std::shared_ptr<data::KRVScheme> scheme;
    std::shared_ptr<data::KRVScheme> schemeBlobIn;

protected:
    Base() = default;

private:
    void applySubmask(int k, uint32_t& value, uint32_t& mask) const;
};

// A command whose options come from the parser type P: the driver reads them typed, as options().
template <typename P>
class Command : public Base {
public:
    const decltype(P::opts)& options() const { return static_cast<const P&>(*parser).opts; }

protected:
    Command() { parser = std::make_unique<P>(); }
};

}  // namespace launcher
