#pragma once

#include <cstddef>
#include <memory>

#include <mbedtls/sha3.h>

#include "data/Buffer.h"
#include "data/Records.h"

namespace helper::hash {

// Streaming SHA3-512, ready on construction, whose sponge state can be written out as a
// __sha3_512_partial record and taken up again later.
class SHA3_512 {
public:
    static constexpr size_t kDigestSize = 64;
    static constexpr size_t kRate = 72;

    SHA3_512();
    ~SHA3_512();
    SHA3_512(const SHA3_512&) = delete;
    SHA3_512& operator=(const SHA3_512&) = delete;

    void update(const void* data, size_t len);
    // Makes out exactly 64 bytes long and writes the digest into it.
    void finish(data::Buffer& out);
    // The digest of the bytes so far, finished on a copy: this state can go on being updated.
    void finishCopy(data::Buffer& out) const;
    void exportPartial(__sha3_512_partial* rec) const;
    void importPartial(const __sha3_512_partial* rec);
    // Whether importing the record would resume this very state: its header's magic and type, the
    // sponge words, the position in the rate block and the output and rate lengths.
    bool resumesTo(const __sha3_512_partial& rec) const;

private:
    std::shared_ptr<mbedtls_sha3_context> ctx_;
};

}  // namespace helper::hash
