/*
 * Writes the public numbers held by an RSABase into caller buffers and assembles the public-key
 * block from them. exportN and exportRR zero the whole destination before copying keyLen_ bytes,
 * so bytes past the key length are always zero. exportPublicKey fills the block's header, word
 * count, E, N, RR and NP through these helpers.
 */
#include "helper/RSABase.h"

#include <cstring>

#include "data/Invariant.h"
#include "data/Records.h"
#include "data/Texts.h"
#include "helper/CmnHdr.h"
#include "helper/Failure.h"

namespace helper {

void RSABase::exportN(unsigned char* dst, size_t capacity) const
{
    if (capacity < keyLen_) Failure::fatal("buffer for N is too small");
    std::memset(dst, 0, capacity);
    std::memcpy(dst, n_, keyLen_);
}

void RSABase::exportRR(unsigned char* dst, size_t capacity) const
{
    if (capacity < keyLen_) Failure::fatal("buffer for RR is too small");
    std::memset(dst, 0, capacity);
    std::memcpy(dst, rr_, keyLen_);
}

void RSABase::exportNP(unsigned char dst[16]) const { std::memcpy(dst, np_, sizeof np_); }

void RSABase::exportE(uint32_t* dst) const { *dst = data::loadLE32(e_); }

void RSABase::exportPublicKey(__krv_pubrsa_key* dst) const
{
    // Only a signer holding a key has a block to give; callers check that the key was loaded.
    VORN_INVARIANT(keyLen_ == 256 || keyLen_ == 512);
    std::memset(dst, 0, sizeof *dst);
    CmnHdr::write(&dst->hdr, texts::LABEL_PUBRSA_KEY);
    dst->hdr.size.set(sizeof(__krv_pubrsa_key));
    // The count rounds up to 32-bit words: 256 bytes give 64 and 512 give 128.
    dst->n_words.set(static_cast<uint32_t>((keyLen_ + 3) / 4));
    uint32_t e = 0;
    exportE(&e);
    dst->e.set(e);
    exportN(dst->n, sizeof dst->n);
    exportRR(dst->rr, sizeof dst->rr);
    exportNP(dst->np);
}

}  // namespace helper
