#pragma once

namespace helper {

class ProtKey;

// Derives a 256-bit key from a 256-bit root and three 256-bit inputs in three rounds. In each
// round each 16-byte half of the state becomes the AES-128 decryption of the input's matching
// half under that half of the state: the two halves never mix.
class KeyLadder {
public:
    static void ladder(unsigned char result[32], const unsigned char root[32], const unsigned char k1[32],
                       const unsigned char k2[32], const unsigned char k3[32]);
    // The ladder over ProtKeys; root and out must both be 256-bit keys.
    static void derive(ProtKey& out, const ProtKey& root, const unsigned char k1[32], const unsigned char k2[32],
                       const unsigned char k3[32]);
};

}  // namespace helper
