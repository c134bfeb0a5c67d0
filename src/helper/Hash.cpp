/*
 * Wraps an mbedtls SHA-256 context, held by a unique_ptr with a freeing deleter, and ends the run
 * when any call fails. Besides the one-shot sha256, it can finish a copy of the running state so
 * hashing goes on. It can also export the running state as a sha256_partial_t record with a common
 * header, compare against such a record, or import one. That lets a hash begun in one pass be
 * resumed later.
 */
#include "helper/Hash.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/Texts.h"
#include "helper/CmnHdr.h"
#include "helper/Failure.h"
#include "helper/hash/MbedtlsState.h"

namespace helper {

void Hash::CtxFree::operator()(mbedtls_sha256_context* c) const
{
    // The mbedtls state is released before the object itself is deleted.
    mbedtls_sha256_free(c);
    delete c;
}

Hash::Hash() = default;
Hash::~Hash() = default;

void Hash::sha256(unsigned char out[32], const void* data, size_t len)
{
    if (mbedtls_sha256(static_cast<const unsigned char*>(data), len, out, 0) != 0) {
        std::fflush(stdout);
        std::fputs("ERROR: fail when computing SHA256\n", stderr);
        helper::Failure::exitRun();
    }
}

void Hash::init()
{
    // An existing context is reused; init and starts reset it to an empty hash.
    if (!ctx_) ctx_.reset(new mbedtls_sha256_context);
    mbedtls_sha256_init(ctx_.get());
    if (mbedtls_sha256_starts(ctx_.get(), 0) != 0) Failure::fatal("fail on sha256 init");
}

void Hash::update(const void* data, size_t len)
{
    if (!ctx_) Failure::fatal("NULL sha256 context");
    if (mbedtls_sha256_update(ctx_.get(), static_cast<const unsigned char*>(data), len) != 0) {
        Failure::fatal("fail on sha256 update");
    }
}

void Hash::finish(unsigned char out[32])
{
    if (!ctx_) Failure::fatal("NULL sha256 context");
    if (mbedtls_sha256_finish(ctx_.get(), out) != 0) Failure::fatal("fail on sha256 finish");
}

void Hash::finishCopy(unsigned char out[32]) const
{
    if (!ctx_) Failure::fatal("NULL sha256 context");
    mbedtls_sha256_context copy;
    mbedtls_sha256_init(&copy);
    mbedtls_sha256_clone(&copy, ctx_.get());  // returns nothing: a plain copy of the state cannot fail
    const int r = mbedtls_sha256_finish(&copy, out);
    mbedtls_sha256_free(&copy);
    if (r != 0) Failure::fatal("fail on sha256 finish");
}

void Hash::exportPartial(sha256_partial_t* rec) const
{
    if (!ctx_) Failure::fatal("NULL sha256 context");
    hash::state::Sha256State st;
    hash::state::get(*ctx_, st);

    // The record is zeroed first, so the unused tail of its buffer is all zeros.
    std::memset(rec, 0, sizeof *rec);
    CmnHdr::write(&rec->hdr, texts::LABEL_SHA256_PARTIAL);
    rec->hdr.size.set(sizeof(sha256_partial_t));
    rec->total_lo.set(st.total[0]);
    rec->total_hi.set(st.total[1]);
    for (int i = 0; i < 8; ++i) rec->state[i].set(st.words[i]);
    // Only the bytes not yet compressed belong to the state; the context may still hold
    // bytes of earlier blocks behind them.
    std::memcpy(rec->buffer, st.block, st.total[0] % 64);
}

bool Hash::resumesTo(const sha256_partial_t& rec) const
{
    sha256_partial_t own;
    exportPartial(&own);
    // Only pending buffer bytes count: total_lo 200 leaves 200 % 64 = 8 pending, so bytes 8 to 63
    // are not compared.
    const size_t pending = own.total_lo.get() % 64;
    return std::memcmp(&own.hdr, &rec.hdr, 8) == 0 && own.total_lo.get() == rec.total_lo.get() &&
           own.total_hi.get() == rec.total_hi.get() && std::memcmp(own.state, rec.state, sizeof own.state) == 0 &&
           std::memcmp(own.buffer, rec.buffer, pending) == 0;
}

void Hash::importPartial(const sha256_partial_t* rec)
{
    if (!ctx_) Failure::fatal("NULL sha256 context");
    if (rec == nullptr) Failure::fatal("NULL pointer of sha256_partial_t");
    unsigned char expect[8];
    CmnHdr::write(expect, texts::LABEL_SHA256_PARTIAL);
    // Only the first 8 bytes, the header built from the label, are checked; any mismatch ends the
    // run.
    if (std::memcmp(expect, rec, sizeof expect) != 0) Failure::fatal("invalid SHA256 partial result");

    hash::state::Sha256State st;
    st.total[0] = rec->total_lo.get();
    st.total[1] = rec->total_hi.get();
    for (int i = 0; i < 8; ++i) st.words[i] = rec->state[i].get();
    // The whole block is copied, but only the first total % 64 bytes are pending; SHA-256
    // overwrites the rest before it compresses.
    std::memcpy(st.block, rec->buffer, sizeof st.block);
    // importPartial needs an existing context, so init must come first, as signSecond does.
    hash::state::set(*ctx_, st);
}

}  // namespace helper
