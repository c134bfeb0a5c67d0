/*
 * Wraps an mbedTLS SHA3-512 context for streaming hashing whose mid-stream state can be saved to a
 * __sha3_512_partial record and restored from one. The context is heap-allocated and zeroed, owned
 * by a shared_ptr whose deleter frees it, and started in the constructor, so update() can be
 * called at once. exportPartial reads the sponge through the state helpers and writes it after a
 * header. importPartial checks a record against the running context and writes back only the words
 * and the index. Every failure ends the run through Failure::fatal.
 */
#include "helper/hash/SHA3_512.h"

#include <cstring>

#include "data/Texts.h"
#include "helper/CmnHdr.h"
#include "helper/Failure.h"
#include "helper/hash/MbedtlsState.h"

namespace helper::hash {

SHA3_512::SHA3_512()
{
    auto* c = new mbedtls_sha3_context;
    std::memset(c, 0, sizeof *c);
    ctx_.reset(c, [](mbedtls_sha3_context* p) {
        mbedtls_sha3_free(p);
        delete p;
    });
    mbedtls_sha3_init(ctx_.get());
    if (mbedtls_sha3_starts(ctx_.get(), MBEDTLS_SHA3_512) != 0) Failure::fatal("fail on SHA3-512 init");
}

SHA3_512::~SHA3_512() = default;

void SHA3_512::update(const void* data, size_t len)
{
    if (!ctx_) Failure::fatal("SHA3-512 context is NULL");
    if (mbedtls_sha3_update(ctx_.get(), static_cast<const uint8_t*>(data), len) != 0) {
        Failure::fatal("fail on SHA3-512 update");
    }
}

void SHA3_512::finish(data::Buffer& out)
{
    if (!ctx_) Failure::fatal("SHA3-512 context is NULL");
    out.resize(kDigestSize);
    if (mbedtls_sha3_finish(ctx_.get(), out.data(), kDigestSize) != 0) Failure::fatal("fail on SHA3-512 finish");
}

void SHA3_512::finishCopy(data::Buffer& out) const
{
    if (!ctx_) Failure::fatal("SHA3-512 context is NULL");
    // A local clone is finished, so the running context can keep absorbing; the clone is freed
    // before any failure is reported.
    mbedtls_sha3_context copy;
    mbedtls_sha3_init(&copy);
    mbedtls_sha3_clone(&copy, ctx_.get());  // returns nothing: a plain copy of the state cannot fail
    out.resize(kDigestSize);
    const int r = mbedtls_sha3_finish(&copy, out.data(), kDigestSize);
    mbedtls_sha3_free(&copy);
    if (r != 0) Failure::fatal("fail on SHA3-512 finish");
}

void SHA3_512::exportPartial(__sha3_512_partial* rec) const
{
    if (!ctx_) Failure::fatal("SHA3-512 context is NULL");
    state::Sha3State st;
    state::get(*ctx_, st);

    // Zeroing first makes unused bytes deterministic, so records from equal states compare equal
    // byte for byte.
    std::memset(rec, 0, sizeof *rec);
    CmnHdr::write(&rec->hdr, texts::LABEL_SHA3_512_PARTIAL);
    rec->hdr.size.set(sizeof(__sha3_512_partial));
    for (int i = 0; i < 25; ++i) rec->state[i].set(st.words[i]);
    rec->index.set(st.index);
    rec->olen.set(st.olen);
    rec->max_block_size.set(st.blockSize);
}

bool SHA3_512::resumesTo(const __sha3_512_partial& rec) const
{
    __sha3_512_partial own;
    exportPartial(&own);
    // Only the first 8 header bytes are compared, the same span importPartial checks, so the
    // header's size field plays no part.
    return std::memcmp(&own.hdr, &rec.hdr, 8) == 0 && std::memcmp(own.state, rec.state, sizeof own.state) == 0 &&
           own.index.get() == rec.index.get() && own.olen.get() == rec.olen.get() &&
           own.max_block_size.get() == rec.max_block_size.get();
}

void SHA3_512::importPartial(const __sha3_512_partial* rec)
{
    if (!ctx_) Failure::fatal("SHA3-512 context is NULL");
    if (rec == nullptr) Failure::fatal("invalid SHA3-512 partial result");
    unsigned char expect[8];
    // expect holds the 8 header bytes that a matching record must open with.
    CmnHdr::write(expect, texts::LABEL_SHA3_512_PARTIAL);

    state::Sha3State cur;
    state::get(*ctx_, cur);
    // The index comes from outside input: mbedTLS absorbs at state byte `index`, so anything
    // outside the rate block would be written beyond the sponge.
    if (std::memcmp(expect, rec, sizeof expect) != 0 || rec->olen.get() != cur.olen ||
        rec->max_block_size.get() != cur.blockSize || rec->index.get() >= cur.blockSize) {
        Failure::fatal("invalid SHA3-512 partial result");
    }

    // Starting from cur keeps the running context's olen and blockSize; only the words and the
    // index come from the record.
    state::Sha3State st = cur;
    for (int i = 0; i < 25; ++i) st.words[i] = rec->state[i].get();
    st.index = rec->index.get();
    state::set(*ctx_, st);
}

}  // namespace helper::hash
