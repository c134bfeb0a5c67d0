#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <mbedtls/sha256.h>

#include "data/Records.h"

namespace helper {

// SHA-256: one-shot, and streaming with a running state that can be written out as a
// sha256_partial_t record and taken up again later (possibly by another run).
// Order: init, update..., then finish or exportPartial; to resume: init, importPartial, update, finish.
class Hash {
public:
    Hash();
    ~Hash();
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;

    // One-shot SHA-256; a failure prints its own line and exits 255.
    static void sha256(unsigned char out[32], const void* data, size_t len);

    void init();
    void update(const void* data, size_t len);
    void finish(unsigned char out[32]);
    // The digest of the bytes so far, finished on a copy: this state can go on being updated.
    void finishCopy(unsigned char out[32]) const;
    void exportPartial(sha256_partial_t* rec) const;
    void importPartial(const sha256_partial_t* rec);
    // Whether importing the record would resume this very state: its header's magic and type, the
    // byte count, the chaining words and the pending bytes (the rest of its buffer is never read).
    bool resumesTo(const sha256_partial_t& rec) const;

private:
    struct CtxFree {
        void operator()(mbedtls_sha256_context* c) const;
    };
    std::unique_ptr<mbedtls_sha256_context, CtxFree> ctx_;
};

}  // namespace helper
