#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Reference computations straight from plain mbedTLS AES, independent of the code under test.

// The key ladder from its definition: three rounds; in each, each 16-byte half of the 32-byte
// state becomes the AES-128 decryption of the input's matching half under that half of the state.
// k1, k2 and k3 are 32 bytes each.
std::vector<unsigned char> keyLadder(const std::vector<unsigned char>& root, const unsigned char* k1,
                                     const unsigned char* k2, const unsigned char* k3);

// A block's ProtKey from the key ladder: the root key over the SHA-256 of the block's DUID label
// and the two halves of the 64-byte EPK pair.
std::vector<unsigned char> ladderProtKey(const std::vector<unsigned char>& root, const std::string& duidLabel,
                                         const std::vector<unsigned char>& epkPair);

// AES-256-CBC decryption with a zero IV; `data` is a whole number of blocks.
std::vector<unsigned char> aesCbcDecrypt(const std::vector<unsigned char>& key, std::vector<unsigned char> data);

}  // namespace testsupport
