// The one file that reads and writes private fields of mbedTLS contexts. The layouts below are
// those of mbedTLS 3.6; the checks make a different version or configuration fail to compile
// instead of silently writing wrong partial records.
#define MBEDTLS_ALLOW_PRIVATE_ACCESS

#include "helper/hash/MbedtlsState.h"

#include <mbedtls/build_info.h>

#include <cstring>

#if MBEDTLS_VERSION_NUMBER < 0x03060000 || MBEDTLS_VERSION_NUMBER >= 0x03070000
#error "partial hash states are written for the context layout of mbedTLS 3.6"
#endif
#if defined(MBEDTLS_SHA256_ALT) || defined(MBEDTLS_SHA3_ALT)
#error "partial hash states need the built-in mbedTLS SHA-256 and SHA-3 contexts"
#endif
#if !defined(MBEDTLS_SHA3_C)
#error "SHA3-512 is required"
#endif

namespace helper::hash::state {

using s256 = mbedtls_sha256_context;
using s3 = mbedtls_sha3_context;
// Each assertion ties a context field to its counterpart in the state structs, so the copies below
// move exactly the context's bytes; a layout change stops the build.
static_assert(sizeof(s256::MBEDTLS_PRIVATE(buffer)) == sizeof(Sha256State::block));
static_assert(sizeof(s256::MBEDTLS_PRIVATE(total)) == sizeof(Sha256State::total));
static_assert(sizeof(s256::MBEDTLS_PRIVATE(state)) == sizeof(Sha256State::words));
static_assert(sizeof(s3::MBEDTLS_PRIVATE(state)) == sizeof(Sha3State::words));
static_assert(sizeof(s3::MBEDTLS_PRIVATE(index)) == sizeof(Sha3State::index));
static_assert(sizeof(s3::MBEDTLS_PRIVATE(olen)) == sizeof(Sha3State::olen));
static_assert(sizeof(s3::MBEDTLS_PRIVATE(max_block_size)) == sizeof(Sha3State::blockSize));

void get(const mbedtls_sha256_context& ctx, Sha256State& out)
{
    // Count, chaining words and pending block are copied as raw bytes, with no conversion.
    std::memcpy(out.total, ctx.MBEDTLS_PRIVATE(total), sizeof out.total);
    std::memcpy(out.words, ctx.MBEDTLS_PRIVATE(state), sizeof out.words);
    std::memcpy(out.block, ctx.MBEDTLS_PRIVATE(buffer), sizeof out.block);
}

void set(mbedtls_sha256_context& ctx, const Sha256State& in)
{
    std::memcpy(ctx.MBEDTLS_PRIVATE(total), in.total, sizeof in.total);
    std::memcpy(ctx.MBEDTLS_PRIVATE(state), in.words, sizeof in.words);
    std::memcpy(ctx.MBEDTLS_PRIVATE(buffer), in.block, sizeof in.block);
#if defined(MBEDTLS_SHA224_C)
    // Without this, a context started for SHA-224 would finish with SHA-224 output for the
    // imported SHA-256 state.
    ctx.MBEDTLS_PRIVATE(is224) = 0;
#endif
}

void get(const mbedtls_sha3_context& ctx, Sha3State& out)
{
    std::memcpy(out.words, ctx.MBEDTLS_PRIVATE(state), sizeof out.words);
    // Plain assignments; the assertions above guarantee the field sizes agree.
    out.index = ctx.MBEDTLS_PRIVATE(index);
    out.olen = ctx.MBEDTLS_PRIVATE(olen);
    out.blockSize = ctx.MBEDTLS_PRIVATE(max_block_size);
}

void set(mbedtls_sha3_context& ctx, const Sha3State& in)
{
    // Only the sponge words and the index are written. The output length and block size stay as
    // mbedtls_sha3_starts set them, so a caller must check those first, as importPartial does.
    std::memcpy(ctx.MBEDTLS_PRIVATE(state), in.words, sizeof in.words);
    ctx.MBEDTLS_PRIVATE(index) = in.index;
}

}  // namespace helper::hash::state
