// Signing data blocks with real keys, checked by the independent block verifier: one party,
// two parties (the second works from the records embedded in the block), and the refusals.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/AuthScheme.h"
#include "data/Records.h"
#include "helper/DblkSignDouble.h"
#include "helper/DblkSignSingle.h"
#include "helper/MLDSAKey.h"
#include "helper/ProtKey.h"
#include "helper/RSAKey.h"
#include "support/BlockVerifier.h"
#include "support/Hex.h"
#include "support/MLDSAKeyFiles.h"
#include "support/Run.h"

namespace {

using Bytes = std::vector<unsigned char>;
using testsupport::BlockSpec;
using testsupport::exactly;
using testsupport::SetKeys;
using testsupport::VerifyInput;

const char* const kDuidLabel = "DUID/BLOB: TEST";

std::string keyFile(const char* name) { return testsupport::fixturesDir() + "/keys/" + name; }

// Signers and the matching public keys, loaded once for the whole suite.
struct Party {
    std::shared_ptr<helper::RSAKey> rsa;
    std::string rsaPath;
    std::shared_ptr<helper::MLDSAKey> mldsa;
    Bytes mldsaPublic;
};

class DblkSign : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new testsupport::TempDir;
        chipset_ = new Party(makeParty("test-rsa2048.pem", 2, 0x11));
        device_ = new Party(makeParty("test-rsa4096.pem", 5, 0x77));
    }
    static void TearDownTestSuite()
    {
        delete chipset_;
        delete device_;
        delete dir_;
    }

    static Party makeParty(const char* rsaName, int level, unsigned char seedByte)
    {
        Party p;
        p.rsaPath = keyFile(rsaName);
        p.rsa = std::make_shared<helper::RSAKey>();
        EXPECT_EQ(p.rsa->load(p.rsaPath.c_str(), false), 0);
        const auto key = testsupport::makeMLDSAKey(level, Bytes(32, seedByte));
        const std::string pem = dir_->file("mldsa" + std::to_string(level) + ".pem");
        const std::string text = testsupport::privateKeyPem(key);
        testsupport::writeBytes(pem, Bytes(text.begin(), text.end()));
        p.mldsa = std::make_shared<helper::MLDSAKey>();
        EXPECT_EQ(p.mldsa->load(pem.c_str(), false), 0);
        p.mldsaPublic = key.publicKey;
        return p;
    }

    // The signers and the verifier's keys of a party, as far as the scheme uses them.
    static helper::SigningKeys signers(const Party& p, const data::AuthScheme& s)
    {
        helper::SigningKeys k;
        if (s.hasClassic()) k.rsa = p.rsa;
        if (s.hasPQC()) k.pqc = p.mldsa;
        return k;
    }
    static SetKeys publicKeys(const Party& p, const data::AuthScheme& s)
    {
        SetKeys k;
        if (s.hasClassic()) k.rsaKeyPath = p.rsaPath;
        k.rsaKeyIsPublic = false;
        if (s.hasPQC()) k.mldsaPublicKey = p.mldsaPublic;
        return k;
    }

    static Bytes protKeyBytes() { return Bytes(32, 0xC3); }
    static void encryptWithTestKey(helper::DblkBase& block)
    {
        helper::ProtKey key(256);
        const Bytes k = protKeyBytes();
        std::memcpy(key.key(), k.data(), k.size());
        block.encrypt(key);
    }

    // A fresh block over `bytes` with a patterned payload, DUID, marker, controls and nonce.
    template <typename Block>
    static void fill(Block& block, Bytes& bytes, uint64_t payload)
    {
        bytes.assign(block.sizeFor(payload), 0);
        block.attach(bytes.data(), bytes.size());
        for (uint64_t i = 0; i < block.payloadLength(); ++i) block.payload()[i] = static_cast<unsigned char>(i * 7 + 1);
        block.setDUID(kDuidLabel);
        block.finishTrailer(true);
        if (block.hasNonce()) block.setNonce(nullptr);
    }

    static data::KRVScheme pair(const char* chipset, const char* device)
    {
        data::KRVScheme s;
        s.chipset = data::parseAuthScheme(chipset);
        s.device = data::parseAuthScheme(device);
        return s;
    }

    static inline testsupport::TempDir* dir_ = nullptr;
    static inline Party* chipset_ = nullptr;
    static inline Party* device_ = nullptr;
};

struct SignCase {
    const char* name;
    bool dual;
    const char* chipset;
    const char* device;
    bool nonce;
    bool checksum;
};

const SignCase kSignCases[] = {
    {"single_rsa", false, "rsa,none", "", true, true},
    {"single_rsa_mldsa", false, "rsa,mldsa-draft1", "", true, true},
    {"single_mldsa_only", false, "none,mldsa-draft1", "", false, true},
    {"double_rsa_rsa", true, "rsa,none", "rsa,none", true, true},
    {"double_full_full", true, "rsa,mldsa-draft1", "rsa,mldsa-draft1", true, false},
    {"double_mldsa_only", true, "none,mldsa-draft1", "none,mldsa-draft1", true, true},
    {"double_rsa_then_mldsa_only", true, "rsa,none", "none,mldsa-draft1", false, true},
};

class DblkSignOneParty : public DblkSign, public ::testing::WithParamInterface<SignCase> {};

TEST_P(DblkSignOneParty, VerifiesOverPlaintextAndAfterEncryptAndChecksum)
{
    const SignCase& c = GetParam();
    const data::KRVScheme s = pair(c.chipset, c.dual ? c.device : c.chipset);
    std::unique_ptr<helper::DblkSignSingle> block;
    if (c.dual) block = std::make_unique<helper::DblkSignDouble>(s, c.checksum, c.nonce);
    else block = std::make_unique<helper::DblkSignSingle>(s.chipset, c.checksum, c.nonce);
    Bytes bytes;
    fill(*block, bytes, 96);

    block->sign(signers(*chipset_, s.chipset), nullptr);
    if (c.dual) static_cast<helper::DblkSignDouble&>(*block).signSecond(signers(*device_, s.device), nullptr);

    const BlockSpec spec = c.dual ? BlockSpec::dual(s, c.checksum, c.nonce) : BlockSpec::single(s.chipset, c.checksum, c.nonce);
    VerifyInput in;
    in.sets = {publicKeys(*chipset_, s.chipset), publicKeys(*device_, s.device)};
    if (!c.dual) in.sets.resize(1);
    in.duidLabel = kDuidLabel;
    if (c.checksum) block->updateChecksum();
    auto report = testsupport::verifyBlock(bytes, spec, in);
    ASSERT_TRUE(report.ok()) << report.describe();
    ASSERT_EQ(report.sets.size(), c.dual ? 2u : 1u);
    for (const auto& set : report.sets) {
        EXPECT_TRUE(set.rsaChecked || set.pqcChecked) << "every set carries at least one signature";
    }
    const Bytes plain = bytes;

    encryptWithTestKey(*block);
    if (c.checksum) block->updateChecksum();
    EXPECT_NE(Bytes(bytes.begin(), bytes.begin() + 64), Bytes(plain.begin(), plain.begin() + 64));
    in.protKey = protKeyBytes();
    report = testsupport::verifyBlock(bytes, spec, in);
    ASSERT_TRUE(report.ok()) << report.describe();
    const size_t clearEnd = plain.size() - (c.checksum ? 32 : 0);
    EXPECT_EQ(Bytes(report.plain.begin(), report.plain.begin() + clearEnd), Bytes(plain.begin(), plain.begin() + clearEnd));

    // A changed signed byte (here the DUID, which stays in clear) breaks every signature.
    bytes[report.offsets.duid] ^= 1;
    in.duidLabel.clear();
    if (c.checksum) block->updateChecksum();
    report = testsupport::verifyBlock(bytes, spec, in);
    EXPECT_EQ(report.problems.size(), c.dual ? (s.chipset.hasClassic() + s.chipset.hasPQC() + s.device.hasClassic() + s.device.hasPQC())
                                              : (s.chipset.hasClassic() + s.chipset.hasPQC()))
        << report.describe();
}

INSTANTIATE_TEST_SUITE_P(Schemes, DblkSignOneParty, ::testing::ValuesIn(kSignCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
