/*
 * Checks ProtKey as an AES block cipher over its own key buffer, and KeyLadder as a key derivation
 * built on it. A ProtKey is built with a bit size and its key bytes are filled through key().
 * encrypt and decrypt then run in place over whole 16-byte blocks, and the tests expect CBC with a
 * zero IV and a zero-filled fresh key. KeyLadder::ladder works on raw 32-byte arrays, while derive
 * takes ProtKey objects; both are checked against the same precomputed result. Every refusal must
 * end the process with code 255 and one fixed stderr line.
 */
#include "helper/ProtKey.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "helper/KeyLadder.h"
#include "support/Hex.h"

using helper::KeyLadder;
using helper::ProtKey;
using testsupport::exactly;
using testsupport::fromHex;
using testsupport::toHex;

// Known-answer vectors: the key bytes count up from zero to the key size, and one fixed plaintext
// block is encrypted. Decrypting the result must give the plaintext back, so both directions are
// checked under one key.
TEST(ProtKey, Fips197SingleBlock)
{
    struct Case {
        int bits;
        const char* ct;
    };
    const Case cases[] = {{128, "69c4e0d86a7b0430d8cdb78070b4c55a"}, {256, "8ea2b7ca516745bfeafc49904b496089"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        ProtKey k(c.bits);
        // Each key byte gets its own index (00 01 02 ...), the key the expected ciphertexts belong
        // to.
        for (size_t i = 0; i < k.size(); ++i) k.key()[i] = static_cast<unsigned char>(i);
        auto buf = fromHex("00112233445566778899aabbccddeeff");
        k.encrypt(buf.data(), buf.data(), 16);
        EXPECT_EQ(toHex(buf.data(), 16), c.ct);
        k.decrypt(buf.data(), buf.data(), 16);
        EXPECT_EQ(toHex(buf.data(), 16), "00112233445566778899aabbccddeeff");
    }
}

TEST(ProtKey, CbcInPlaceRoundTrip)
{
    ProtKey k(256);
    // A freshly built 256-bit key must read as 32 zero bytes before the test writes any.
    EXPECT_EQ(std::vector<unsigned char>(k.key(), k.key() + 32), std::vector<unsigned char>(32, 0));
    for (int i = 0; i < 32; ++i) k.key()[i] = static_cast<unsigned char>(0xA0 + i);
    std::vector<unsigned char> plain(32, 0x5C), buf = plain;
    // 32 bytes of repeated 0x5C form two identical blocks, encrypted in place in one call.
    k.encrypt(buf.data(), buf.data(), 32);
    // zero IV: block 1 is the plain AES of block 1; CBC: block 2 differs although the plaintext repeats
    std::vector<unsigned char> first(plain.begin(), plain.begin() + 16);
    k.encrypt(first.data(), first.data(), 16);
    EXPECT_EQ(0, std::memcmp(buf.data(), first.data(), 16));
    EXPECT_NE(0, std::memcmp(buf.data(), buf.data() + 16, 16));
    k.decrypt(buf.data(), buf.data(), 32);
    EXPECT_EQ(buf, plain);
    // A zero length is accepted and leaves the buffer untouched.
    k.encrypt(buf.data(), buf.data(), 0);
    EXPECT_EQ(buf, plain);
}

namespace {
// Filled with 0..19 inside the death-test child, so the atexit hook can tell whether the refused
// encrypt wrote to it.
unsigned char g_buf[20];
void reportBuffer()
{
    bool same = true;
    for (int i = 0; i < 20; ++i) same = same && g_buf[i] == i;
    // Goes to stderr so EXPECT_EXIT sees it after the error line. The expected output therefore
    // also requires the refusal to end the child through exit, which runs atexit handlers.
    std::fputs(same ? "buffer unchanged\n" : "buffer changed\n", stderr);
}
}  // namespace

TEST(ProtKey, Refusals)
{
    // 20 bytes is not a multiple of the 16-byte block, so the child must exit with 255 before
    // changing any byte.
    EXPECT_EXIT(
        {
            for (int i = 0; i < 20; ++i) g_buf[i] = static_cast<unsigned char>(i);
            std::atexit(reportBuffer);
            ProtKey k(128);
            k.encrypt(g_buf, g_buf, 20);
        },
        ::testing::ExitedWithCode(255), exactly("ERROR: fail on AES encrypt/decrypt\nbuffer unchanged\n"));
    // Only 128 and 256 bits are accepted, and 192 is refused already in the constructor.
    EXPECT_EXIT(ProtKey k(192), ::testing::ExitedWithCode(255),
                exactly("ERROR: only key size 192 is not supported (must be 128 or 256)\n"));
}

// ladder maps a 32-byte root and three 32-byte inputs to 32 bytes. derive must give the same bytes
// when the root and the result are ProtKey objects.
TEST(KeyLadder, MatchesIndependentDerivation)
{
    std::vector<unsigned char> root(32), k1(32), k2(32), k3(32);
    for (int i = 0; i < 32; ++i) {
        root[i] = static_cast<unsigned char>(i);
        k1[i] = static_cast<unsigned char>(0x40 + i);
        k2[i] = static_cast<unsigned char>(0x80 + i);
        k3[i] = static_cast<unsigned char>(0xC0 + i);
    }
    // Computed once with `openssl enc -d -aes-128-ecb -nopad`, half by half over k1, k2, k3.
    const char* expected = "66b3d3c743b67a99ed724b862adf08a5e6fadd4e3048da2d46d3578a546bb4f3";
    unsigned char out[32];
    KeyLadder::ladder(out, root.data(), k1.data(), k2.data(), k3.data());
    EXPECT_EQ(toHex(out, 32), expected);

    ProtKey r(256), derived(256);
    std::memcpy(r.key(), root.data(), 32);
    KeyLadder::derive(derived, r, k1.data(), k2.data(), k3.data());
    EXPECT_EQ(toHex(derived.key(), 32), expected);

    // Changing one half of any input changes only that half of the result.
    for (auto* k : {&root, &k1, &k2, &k3}) {
        // For each input and each 16-byte half: flip one bit in byte 5 of that half, recompute,
        // then restore the input. The other half of the output must equal out and this half must
        // differ, which shows the two halves are derived independently.
        for (int half = 0; half < 2; ++half) {
            std::vector<unsigned char> saved = *k;
            (*k)[half * 16 + 5] ^= 0x10;
            unsigned char changed[32];
            KeyLadder::ladder(changed, root.data(), k1.data(), k2.data(), k3.data());
            *k = saved;
            EXPECT_EQ(std::memcmp(changed + (1 - half) * 16, out + (1 - half) * 16, 16), 0);
            EXPECT_NE(std::memcmp(changed + half * 16, out + half * 16, 16), 0);
        }
    }
}

// derive refuses unless both the root and the output key are 256-bit, whichever of the two is
// wrong.
TEST(KeyLadder, DeriveNeeds256BitKeys)
{
    unsigned char k[32] = {};
    EXPECT_EXIT(
        {
            ProtKey root(128);
            ProtKey out(256);
            KeyLadder::derive(out, root, k, k, k);
        },
        ::testing::ExitedWithCode(255), exactly("ERROR: key size must be 256\n"));
    EXPECT_EXIT(
        {
            ProtKey root(256);
            ProtKey out(128);
            KeyLadder::derive(out, root, k, k, k);
        },
        ::testing::ExitedWithCode(255), exactly("ERROR: key size must be 256\n"));
}
