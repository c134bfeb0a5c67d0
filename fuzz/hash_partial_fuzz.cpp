// SHA-256 and SHA3-512 partial-state records as a second signer takes them up: first byte bit 0
// chooses SHA3-512 (1) or SHA-256 (0); the next bytes are the record (zero-filled when short), the
// rest is data hashed after it. An accepted record exports as the same bytes in every field the
// record carries (the fields that import ignores come out as export writes them), and the
// digest after resuming from that export equals the digest after resuming from the input.

#include <algorithm>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "data/Buffer.h"
#include "data/Records.h"
#include "helper/Hash.h"
#include "helper/hash/SHA3_512.h"

namespace {

template <typename Rec>
Rec recordOf(const uint8_t* data, size_t size)
{
    Rec rec;
    std::memset(&rec, 0, sizeof rec);
    std::memcpy(&rec, data, std::min(size, sizeof rec));
    return rec;
}

void sha256Case(const uint8_t* data, size_t size)
{
    const sha256_partial_t in = recordOf<sha256_partial_t>(data, size);
    const size_t used = std::min(size, sizeof in);
    const uint8_t* tail = data + used;
    const size_t tailLen = size - used;

    helper::Hash h;
    h.init();
    h.importPartial(&in);
    sha256_partial_t out;
    std::memset(&out, 0, sizeof out);
    h.exportPartial(&out);

    // What export writes: the header with size 128, count, words, the pending bytes only.
    sha256_partial_t expect = in;
    expect.hdr.zero.set(0);
    expect.hdr.size.set(sizeof(sha256_partial_t));
    const size_t pending = in.total_lo.get() % 64;
    std::memset(expect.buffer + pending, 0, sizeof expect.buffer - pending);
    std::memset(expect.zero, 0, sizeof expect.zero);
    if (std::memcmp(&out, &expect, sizeof out) != 0) fuzzsupport::meaningBroken("SHA-256 record does not export as imported");

    helper::Hash again;
    again.init();
    again.importPartial(&out);
    unsigned char d1[32], d2[32];
    h.update(tail, tailLen);
    h.finish(d1);
    again.update(tail, tailLen);
    again.finish(d2);
    if (std::memcmp(d1, d2, sizeof d1) != 0) fuzzsupport::meaningBroken("SHA-256 resumed digests differ");
}

void sha3Case(const uint8_t* data, size_t size)
{
    const __sha3_512_partial in = recordOf<__sha3_512_partial>(data, size);
    const size_t used = std::min(size, sizeof in);
    const uint8_t* tail = data + used;
    const size_t tailLen = size - used;

    helper::hash::SHA3_512 h;
    h.importPartial(&in);
    __sha3_512_partial out;
    h.exportPartial(&out);

    __sha3_512_partial expect = in;
    expect.hdr.zero.set(0);
    expect.hdr.size.set(sizeof(__sha3_512_partial));
    std::memset(expect.zero, 0, sizeof expect.zero);
    if (std::memcmp(&out, &expect, sizeof out) != 0) fuzzsupport::meaningBroken("SHA3-512 record does not export as imported");

    helper::hash::SHA3_512 again;
    again.importPartial(&out);
    data::Buffer d1, d2;
    h.update(tail, tailLen);
    h.finish(d1);
    again.update(tail, tailLen);
    again.finish(d2);
    if (d1.size() != 64 || d2.size() != 64 || std::memcmp(d1.data(), d2.data(), 64) != 0) {
        fuzzsupport::meaningBroken("SHA3-512 resumed digests differ");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::init();
    if (size < 1) return 0;
    try {
        if (data[0] & 1) {
            sha3Case(data + 1, size - 1);
        } else {
            sha256Case(data + 1, size - 1);
        }
    } catch (const fuzzsupport::RunEnded&) {
    }
    return 0;
}
