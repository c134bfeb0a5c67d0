/*
 * Checks RSAKey loading, public-key export and PSS signing against the test key files, using
 * mbedTLS bignums as an independent check of the exported numbers. blockOf loads a key file and
 * exports its __krv_pubrsa_key block, so the PEM, DER and public-PEM forms of one key can be
 * compared byte for byte. The block carries little-endian n, rr and np, and the tests recompute
 * their relations to n. Signatures are checked by a separate PSS verifier on the public key. Every
 * refusal must exit with code 255 and one stderr line.
 */
#include "helper/RSAKey.h"

#include <gtest/gtest.h>

#include <mbedtls/bignum.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/Records.h"
#include "helper/Hash.h"
#include "support/Hex.h"
#include "support/RsaVerify.h"
#include "support/Run.h"

using helper::RSAKey;
using testsupport::exactly;
using testsupport::toHex;

namespace {

// RAII holder for an mbedtls_mpi, so the value is freed even when a failed ASSERT returns early.
// The two-argument form reads a little-endian byte array.
struct Mpi {
    mbedtls_mpi v;
    Mpi() { mbedtls_mpi_init(&v); }
    ~Mpi() { mbedtls_mpi_free(&v); }
    explicit Mpi(const unsigned char* le, size_t n) : Mpi() { mbedtls_mpi_read_binary_le(&v, le, n); }
};

__krv_pubrsa_key blockOf(const std::string& path, bool isPublic)
{
    RSAKey k;
    EXPECT_EQ(k.load(path.c_str(), isPublic), 0);
    __krv_pubrsa_key blk;
    // Prefilled with 0xAA, so any byte the export leaves unwritten shows up as a difference
    // between file forms or in the zero-padding checks.
    std::memset(&blk, 0xAA, sizeof blk);
    k.exportPublicKey(&blk);
    return blk;
}

}  // namespace

TEST(RSAKey, PublicKeyBlockFromEveryFileForm)
{
    for (int bits : {2048, 4096}) {
        SCOPED_TRACE(bits);
        const std::string base = "test-rsa" + std::to_string(bits);
        const size_t len = bits / 8;
        __krv_pubrsa_key blk = blockOf(testsupport::keyPath(base + ".pem"), false);
        // The private DER and the public PEM of the same key must export exactly the block the
        // private PEM gives.
        for (auto [file, isPublic] : {std::pair{base + ".der", false}, std::pair{base + "-pub.pem", true}}) {
            SCOPED_TRACE(file);
            __krv_pubrsa_key other = blockOf(testsupport::keyPath(file), isPublic);
            EXPECT_EQ(0, std::memcmp(&blk, &other, sizeof blk));
        }

        // "#QZR", type id of "QZR: PUBLIC RSA KEY", 0, 1072; words; E = 65537; 8 zero bytes
        EXPECT_EQ(toHex(reinterpret_cast<unsigned char*>(&blk), 32),
                  "23515a523a4eadc20000000030040000" + std::string(bits == 2048 ? "40" : "80") +
                      "000000" "01000100" "0000000000000000");
        // Reference modulus in little-endian order, read from the public PEM by the test support
        // code.
        auto n = testsupport::modulusLE(testsupport::keyPath(base + "-pub.pem"), true);
        EXPECT_EQ(0, std::memcmp(blk.n, n.data(), len));
        // n and rr take 512 bytes whatever the key size. Past len (256 bytes for 2048 bits) they
        // must be zero; for 4096 bits the range is empty.
        EXPECT_EQ(std::vector<unsigned char>(blk.n + len, blk.n + 512), std::vector<unsigned char>(512 - len, 0));
        EXPECT_EQ(std::vector<unsigned char>(blk.rr + len, blk.rr + 512), std::vector<unsigned char>(512 - len, 0));

        // NP has 16 bytes, so it is checked modulo 2^128: N * NP + 1 reduced mod 2^128 must be 0,
        // making NP the negated inverse of N mod 2^128.
        Mpi N(blk.n, 512), RR(blk.rr, 512), NP(blk.np, 16), t, m;
        // N * NP == -1 (mod 2^128)
        mbedtls_mpi_mul_mpi(&t.v, &N.v, &NP.v);
        mbedtls_mpi_add_int(&t.v, &t.v, 1);
        mbedtls_mpi_lset(&m.v, 1);
        mbedtls_mpi_shift_l(&m.v, 128);
        mbedtls_mpi_mod_mpi(&t.v, &t.v, &m.v);
        EXPECT_EQ(mbedtls_mpi_cmp_int(&t.v, 0), 0);
        // RR == 2^(2*bits) mod N, computed by modular exponentiation
        Mpi two, ex, expect;
        mbedtls_mpi_lset(&two.v, 2);
        mbedtls_mpi_lset(&ex.v, 2 * bits);
        // The expected rr is computed from N alone, so the check does not depend on how the export
        // arrives at rr.
        mbedtls_mpi_exp_mod(&expect.v, &two.v, &ex.v, &N.v, nullptr);
        EXPECT_EQ(mbedtls_mpi_cmp_mpi(&RR.v, &expect.v), 0);
    }
}

TEST(RSAKey, PssSignaturesVerify)
{
    for (int bits : {2048, 4096}) {
        SCOPED_TRACE(bits);
        const std::string pub = testsupport::keyPath("test-rsa" + std::to_string(bits) + "-pub.pem");
        RSAKey k;
        ASSERT_EQ(k.load(testsupport::keyPath("test-rsa" + std::to_string(bits) + ".der").c_str(), false), 0);
        const unsigned char msg[] = "block to sign";
        unsigned char digest[32];
        helper::Hash::sha256(digest, msg, sizeof msg);

        // kSignatureCapacity sizes both buffers. The produced length comes back through la and lb
        // and must equal the modulus size: 256 bytes for 2048 bits, 512 for 4096.
        std::vector<unsigned char> a(RSAKey::kSignatureCapacity), b(RSAKey::kSignatureCapacity);
        uint64_t la = 0, lb = 0;
        EXPECT_EQ(k.signHash(a.data(), &la, digest), 0);
        // signHash takes the SHA-256 digest, while signData is given the message itself; both
        // signatures must verify against the same digest.
        EXPECT_EQ(k.signData(b.data(), &lb, msg, sizeof msg), 0);
        EXPECT_EQ(la, bits / 8u);
        EXPECT_EQ(lb, bits / 8u);
        EXPECT_NE(0, std::memcmp(a.data(), b.data(), la));  // random salt
        EXPECT_TRUE(testsupport::verifyPss(pub, true, digest, a.data(), la));
        EXPECT_TRUE(testsupport::verifyPss(pub, true, digest, b.data(), lb));
    }
}

TEST(RSAKey, Refusals)
{
    RSAKey k;
    // A null path returns -1 instead of exiting, and keyLength stays 0.
    EXPECT_EQ(k.load(nullptr, false), -1);
    EXPECT_EQ(k.keyLength(), 0u);

    struct Case {
        const char* file;
        bool isPublic;
        std::string message;
    };
    // Each file fails inside load with its own message. A 3072-bit key (384 bytes) is an
    // unsupported length, an EC key holds no RSA key, garbage and a missing file fail to load, and
    // a public-only PEM read with isPublic false fails as well.
    const Case cases[] = {
        {"test-rsa3072.pem", false, "ERROR: unsupported key length (384)\n"},
        {"test-ec-p256.pem", false, "ERROR: cannot find RSA key in '" + testsupport::keyPath("test-ec-p256.pem") + "'\n"},
        {"test-garbage.pem", false, "ERROR: failed when loading '" + testsupport::keyPath("test-garbage.pem") + "'\n"},
        {"test-rsa2048-pub.pem", false, "ERROR: failed when loading '" + testsupport::keyPath("test-rsa2048-pub.pem") + "'\n"},
        {"does-not-exist.pem", true, "ERROR: failed when loading '" + testsupport::keyPath("does-not-exist.pem") + "'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EXIT(
            {
                RSAKey r;
                r.load(testsupport::keyPath(c.file).c_str(), c.isPublic);
            },
            ::testing::ExitedWithCode(255), exactly(c.message));
    }

    // A key loaded from a public file can be exported but not used to sign. The mbedTLS error code
    // in the message varies, so only its hex form is matched.
    EXPECT_EXIT(
        {
            RSAKey r;
            r.load(testsupport::keyPath("test-rsa2048-pub.pem").c_str(), true);
            unsigned char sig[RSAKey::kSignatureCapacity];
            unsigned char digest[32] = {};
            uint64_t len = 0;
            r.signHash(sig, &len, digest);
        },
        ::testing::ExitedWithCode(255), "^ERROR: failed when siging RSA \\(-0x[0-9a-f]+\\)\n$");
}
