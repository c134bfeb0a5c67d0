// Known answers and verification edge cases of the draft ML-DSA, read from the vector files of
// tests/vectors (see the README there).

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "mldsa/mldsa.h"
#include "mldsa/oqs_sig.h"
#include "mldsa/shake.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Block = std::map<std::string, std::string>;

// Reads the string two characters at a time as one hex byte, so a trailing odd digit is dropped
// because the loop needs i + 1 < size; a pair that does not start with a hex digit makes
// std::stoul throw.
Bytes hex(const std::string& s)
{
    Bytes out;
    for (size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(s.substr(i, 2), nullptr, 16)));
    return out;
}

std::string trim(const std::string& s)
{
    // Space, tab and carriage return are stripped, so CRLF files parse like LF files; an all-blank
    // line gives npos here and becomes the empty string.
    size_t b = s.find_first_not_of(" \t\r");
    size_t e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// "name = value" lines; blank lines end a block; '#' lines are comments.
std::vector<Block> readBlocks(const std::string& file)
{
    // VORN_MLDSA_VECTORS_DIR comes from the build as a string literal, and the file name is joined
    // to it with a slash.
    std::ifstream in(std::string(VORN_MLDSA_VECTORS_DIR) + "/" + file);
    // EXPECT rather than ASSERT because this function returns a value; an unopened file reads as
    // zero blocks, so the caller's block-count assertion still fails.
    EXPECT_TRUE(in.good()) << "cannot open " << file;
    std::vector<Block> blocks;
    Block cur;
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty()) {
            // Runs of blank lines push no empty blocks, since only a non-empty map is kept.
            if (!cur.empty()) blocks.push_back(cur);
            cur.clear();
            continue;
        }
        // Tested after trimming, so an indented '#' line is still a comment.
        if (line[0] == '#') continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        // Only the first '=' splits the line, so a value may contain '='; a key repeated within a
        // block keeps its last value.
        cur[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
    }
    // The last block may end at end of file without a blank line after it.
    if (!cur.empty()) blocks.push_back(cur);
    return blocks;
}

TEST(Shake, KnownAnswersOfTheEmptyString)
{
    Bytes out(32);
    // A null pointer with length 0 gives an empty input; the expected strings are 32 output bytes
    // for it.
    mldsa_draft::shake128(out.data(), out.size(), nullptr, 0);
    EXPECT_EQ(out, hex("7f9c2ba4e88f827d616045507605853ed73b8093f6efbc88eb1a6eacfa66ef26"));
    mldsa_draft::shake256(out.data(), out.size(), nullptr, 0);
    EXPECT_EQ(out, hex("46b9dd2b0ba88d13233b3feb743eeb243fcd52ea62b81b82b50c27646ed5762f"));
}

TEST(Shake, IncrementalEqualsOneShotAcrossBlockEdges)
{
    // Bytes i * 7 + 1 wrap modulo 256, giving a fixed non-constant message of 400 bytes, more than
    // two SHAKE256 rate blocks of 136.
    Bytes msg(400);
    for (size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<uint8_t>(i * 7 + 1);
    Bytes oneShot(500), pieces(500);
    mldsa_draft::shake256(oneShot.data(), oneShot.size(), msg.data(), msg.size());
    mldsa_draft::Shake s(mldsa_draft::Shake::kRate256);
    // Absorbing 135 then 2 bytes makes the second call cross the first block edge by one byte;
    // squeezing 1 then 136 bytes ends output on byte 137, again one past an edge.
    s.absorb(msg.data(), 135);
    s.absorb(msg.data() + 135, 2);
    s.absorb(msg.data() + 137, msg.size() - 137);
    s.squeeze(pieces.data(), 1);
    s.squeeze(pieces.data() + 1, 136);
    s.squeeze(pieces.data() + 137, pieces.size() - 137);
    EXPECT_EQ(oneShot, pieces);
}

TEST(MLDSA, KnownAnswerVectors)
{
    auto blocks = readBlocks("mldsa-ipd-vectors.txt");
    // The file must hold exactly six blocks, so a truncated file fails here rather than passing
    // with fewer checks.
    ASSERT_EQ(blocks.size(), 6u);
    for (const auto& b : blocks) {
        const int level = std::stoi(b.at("level"));
        SCOPED_TRACE("level " + b.at("level") + " rnd " + b.at("rnd"));
        const auto* p = mldsa_draft::params(level);
        ASSERT_NE(p, nullptr);
        Bytes xi = hex(b.at("xi")), msg = hex(b.at("msg")), rnd = hex(b.at("rnd"));
        Bytes pk(p->publicKeyBytes), sk(p->secretKeyBytes), sig(p->signatureBytes);
        // Key generation from the fixed seed xi must reproduce both keys byte for byte.
        ASSERT_EQ(mldsa_draft::keygen(level, xi.data(), pk.data(), sk.data()), 0);
        EXPECT_EQ(pk, hex(b.at("pk")));
        EXPECT_EQ(sk, hex(b.at("sk")));
        // Signing uses the secret key from the file, not the generated one, so the signature check
        // below still runs correctly when the keygen comparison above has failed.
        const Bytes skFile = hex(b.at("sk"));
        ASSERT_EQ(skFile.size(), sk.size());
        // The fixed rnd makes the signature deterministic, so it can be compared with the file.
        ASSERT_EQ(mldsa_draft::sign(level, sig.data(), msg.data(), msg.size(), skFile.data(), rnd.data()), 0);
        EXPECT_EQ(sig, hex(b.at("sig")));
        EXPECT_EQ(mldsa_draft::verify(level, sig.data(), sig.size(), msg.data(), msg.size(), pk.data(), pk.size()), 0);
    }
}

// The verification edge cases of both files; the second holds hint indices written twice, which
// decode to the same hint vector and must be invalid.
TEST(MLDSA, VerificationEdgeCases)
{
    // Each file is paired with the number of blocks it must hold.
    const std::pair<const char*, size_t> files[] = {{"mldsa-ipd-verify-edge-vectors.txt", 18},
                                                    {"mldsa-ipd-verify-edge-vectors-2.txt", 3}};
    for (const auto& [file, count] : files) {
        auto blocks = readBlocks(file);
        ASSERT_EQ(blocks.size(), count) << file;
        for (const auto& b : blocks) {
            SCOPED_TRACE(std::string(file) + ": " + b.at("case") + " level " + b.at("level"));
            const int level = std::stoi(b.at("level"));
            Bytes pk = hex(b.at("pk")), msg = hex(b.at("msg")), sig = hex(b.at("sig"));
            // Only the text "valid" expects 0; every other result value expects -1.
            const int expected = b.at("result") == "valid" ? 0 : -1;
            EXPECT_EQ(mldsa_draft::verify(level, sig.data(), sig.size(), msg.data(), msg.size(), pk.data(), pk.size()),
                      expected);
        }
    }
}

// Value-parameterised fixture whose parameter is the security level, supplied by
// INSTANTIATE_TEST_SUITE_P below.
class MLDSALevel : public ::testing::TestWithParam<int> {};

// Every signature of many random messages verifies: a boundary error in making hints shows in
// about one signature in 400, too rarely for a handful of known answers.
TEST_P(MLDSALevel, ThousandsOfRandomMessagesSignAndVerify)
{
#if defined(__SANITIZE_ADDRESS__)
    constexpr int kMessages = 400;  // sanitizer builds run about ten times slower
#else
    constexpr int kMessages = 2500;
#endif
    const int level = GetParam();
    const auto* p = mldsa_draft::params(level);
    ASSERT_NE(p, nullptr);
    // One key pair serves every message; only the 33-byte message and rnd change per iteration.
    Bytes xi(32), pk(p->publicKeyBytes), sk(p->secretKeyBytes), sig(p->signatureBytes), msg(33), rnd(32);
    ASSERT_EQ(mldsa_draft::randomBytes(xi.data(), xi.size()), 0);
    ASSERT_EQ(mldsa_draft::keygen(level, xi.data(), pk.data(), sk.data()), 0);
    int failures = 0;
    for (int i = 0; i < kMessages; ++i) {
        ASSERT_EQ(mldsa_draft::randomBytes(msg.data(), msg.size()), 0);
        ASSERT_EQ(mldsa_draft::randomBytes(rnd.data(), rnd.size()), 0);
        ASSERT_EQ(mldsa_draft::sign(level, sig.data(), msg.data(), msg.size(), sk.data(), rnd.data()), 0);
        if (mldsa_draft::verify(level, sig.data(), sig.size(), msg.data(), msg.size(), pk.data(), pk.size()) != 0) {
            ADD_FAILURE() << "signature " << i << " does not verify; msg " << ::testing::PrintToString(msg);
            // Stops after the third failing signature so a systematic fault does not print
            // thousands of failures.
            if (++failures == 3) break;
        }
    }
}

TEST_P(MLDSALevel, RandomRoundTripAndTampering)
{
    const int level = GetParam();
    const auto* p = mldsa_draft::params(level);
    ASSERT_NE(p, nullptr);
    Bytes xi(32), msg(64), pk(p->publicKeyBytes), sk(p->secretKeyBytes), sig(p->signatureBytes), sig2(sig.size());
    ASSERT_EQ(mldsa_draft::randomBytes(xi.data(), xi.size()), 0);
    ASSERT_EQ(mldsa_draft::randomBytes(msg.data(), msg.size()), 0);
    ASSERT_EQ(mldsa_draft::keygen(level, xi.data(), pk.data(), sk.data()), 0);
    // signRandomized draws rnd itself, so two signatures of the same message under the same key
    // must differ.
    ASSERT_EQ(mldsa_draft::signRandomized(level, sig.data(), msg.data(), msg.size(), sk.data()), 0);
    ASSERT_EQ(mldsa_draft::signRandomized(level, sig2.data(), msg.data(), msg.size(), sk.data()), 0);
    EXPECT_NE(sig, sig2) << "rnd must come from the entropy source";

    auto ok = [&](const Bytes& s, const Bytes& m, const Bytes& k) {
        return mldsa_draft::verify(level, s.data(), s.size(), m.data(), m.size(), k.data(), k.size()) == 0;
    };
    EXPECT_TRUE(ok(sig, msg, pk));
    EXPECT_TRUE(ok(sig2, msg, pk));

    Bytes m = msg;
    // Flipping one bit of byte 17 of the message must break verification.
    m[17] ^= 0x04;
    EXPECT_FALSE(ok(sig, m, pk));
    // Flips the first and last bytes of c tilde, a byte inside z just after c tilde, and the last
    // byte of z, since the hint encoding takes the final omega + k bytes.
    for (size_t pos : {size_t{0}, p->ctildeBytes - 1, p->ctildeBytes + 5, p->signatureBytes - p->omega - p->k - 1}) {
        Bytes s = sig;
        s[pos] ^= 0x01;
        EXPECT_FALSE(ok(s, msg, pk)) << "signature byte " << pos;
    }
    // Byte 3 lies in rho (the first 32 bytes), byte 132 in t1, and the last byte is the end of t1.
    for (size_t pos : {size_t{3}, size_t{32 + 100}, p->publicKeyBytes - 1}) {
        Bytes k = pk;
        k[pos] ^= 0x10;
        EXPECT_FALSE(ok(sig, msg, k)) << "public key byte " << pos;
    }
    // Each input one byte short must be refused, showing that verify checks the signature and key
    // lengths.
    Bytes shortSig(sig.begin(), sig.end() - 1), shortPk(pk.begin(), pk.end() - 1);
    EXPECT_FALSE(ok(shortSig, msg, pk));
    EXPECT_FALSE(ok(sig, msg, shortPk));
}

// Levels 2, 3 and 5 are the ones params() accepts in these tests; 4 returns null below.
INSTANTIATE_TEST_SUITE_P(Levels, MLDSALevel, ::testing::Values(2, 3, 5));

TEST(OqsSig, NamesAndLengths)
{
    struct Row {
        const char* name;
        size_t pk, sk, sig;
    } rows[] = {{"Dilithium2", 1312, 2560, 2420}, {"Dilithium3", 1952, 4032, 3309}, {"Dilithium5", 2592, 4896, 4627}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        mldsa_draft::OQS_SIG* s = mldsa_draft::OQS_SIG_new(r.name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->length_public_key, r.pk);
        EXPECT_EQ(s->length_secret_key, r.sk);
        EXPECT_EQ(s->length_signature, r.sig);
        Bytes pk(r.pk), sk(r.sk), sig(r.sig), msg(64, 0x5A);
        size_t len = 0;
        ASSERT_EQ(mldsa_draft::OQS_SIG_keypair(s, pk.data(), sk.data()), mldsa_draft::OQS_SUCCESS);
        ASSERT_EQ(mldsa_draft::OQS_SIG_sign(s, sig.data(), &len, msg.data(), msg.size(), sk.data()), mldsa_draft::OQS_SUCCESS);
        EXPECT_EQ(len, r.sig);
        EXPECT_EQ(mldsa_draft::OQS_SIG_verify(s, msg.data(), msg.size(), sig.data(), len, pk.data()), mldsa_draft::OQS_SUCCESS);
        // One flipped bit in the message must turn success into OQS_ERROR.
        msg[0] ^= 1;
        EXPECT_EQ(mldsa_draft::OQS_SIG_verify(s, msg.data(), msg.size(), sig.data(), len, pk.data()), mldsa_draft::OQS_ERROR);
        mldsa_draft::OQS_SIG_free(s);
    }
    // Names match exactly: other digits, lower case, a trailing space, the ML-DSA name and the
    // empty string are all refused.
    for (const char* bad : {"Dilithium4", "dilithium2", "Dilithium2 ", "ML-DSA-44", ""})
        EXPECT_EQ(mldsa_draft::OQS_SIG_new(bad), nullptr) << bad;
    EXPECT_EQ(mldsa_draft::OQS_SIG_new(nullptr), nullptr);
    EXPECT_EQ(mldsa_draft::params(4), nullptr);
}

}  // namespace

// A secret key belongs to its public key only as key generation made it: any secret half that a
// broken or hand-made key file could hold is refused.
TEST(MLDSAKeyPair, GeneratedPairsHoldAndDamagedSecretHalvesDoNot)
{
    for (int level : {2, 3, 5}) {
        SCOPED_TRACE(level);
        const mldsa_draft::Params& p = *mldsa_draft::params(level);
        uint8_t xi[mldsa_draft::kSeedBytes];
        // A fixed seed that differs per level, so the test is repeatable.
        for (size_t i = 0; i < sizeof xi; ++i) xi[i] = static_cast<uint8_t>(i * 7 + level);
        Bytes pk(p.publicKeyBytes), sk(p.secretKeyBytes);
        ASSERT_EQ(mldsa_draft::keygen(level, xi, pk.data(), sk.data()), 0);
        EXPECT_EQ(mldsa_draft::checkKeyPair(level, pk.data(), sk.data()), 0);

        Bytes other(p.secretKeyBytes), otherPk(p.publicKeyBytes);
        // Changing one seed bit gives an unrelated second key pair, whose secret key must not
        // match the first public key.
        xi[0] ^= 1;
        ASSERT_EQ(mldsa_draft::keygen(level, xi, otherPk.data(), other.data()), 0);
        Bytes random(p.secretKeyBytes);
        // A fixed byte pattern from multiplying the index and shifting, so the pseudo-random key
        // is the same on every run.
        for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
        // The secret key starts with rho (32 bytes), K (32) and tr (64), so s1 begins at byte 128
        // and tr at byte 64.
        const size_t s1At = 32 + 32 + 64;
        const struct {
            const char* name;
            Bytes sk;
        } bad[] = {
            {"all zero", Bytes(p.secretKeyBytes, 0x00)},
            {"all 0xFF", Bytes(p.secretKeyBytes, 0xFF)},
            {"pseudo-random", random},
            {"another key pair's", other},
            {"one s1 byte flipped", [&] { Bytes b = sk; b[s1At] ^= 0x01; return b; }()},
            {"one t0 byte flipped", [&] { Bytes b = sk; b[b.size() - 1] ^= 0x01; return b; }()},
            {"one tr byte flipped", [&] { Bytes b = sk; b[64] ^= 0x80; return b; }()},
        };
        // Every damaged or foreign secret key must give -1.
        for (const auto& c : bad) EXPECT_EQ(mldsa_draft::checkKeyPair(level, pk.data(), c.sk.data()), -1) << c.name;
        // K (bytes 32-63) is free: no public value depends on it.
        Bytes k = sk;
        // Byte 40 lies inside K, so even flipping all its bits keeps the pair valid.
        k[40] ^= 0xFF;
        EXPECT_EQ(mldsa_draft::checkKeyPair(level, pk.data(), k.data()), 0);
    }
    // An unknown level gives -1 even with null key pointers.
    EXPECT_EQ(mldsa_draft::checkKeyPair(4, nullptr, nullptr), -1);
}
