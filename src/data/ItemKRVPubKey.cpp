/*
 * Lays out a key's RSA and ML-DSA blocks, each present only when the scheme has that kind of
 * algorithm. Once attached, the item can overwrite the block bodies with 0xFF while keeping each
 * 16-byte header.
 */
#include "data/ItemKRVPubKey.h"

#include <cstring>

namespace data {

ItemKRVPubKey::ItemKRVPubKey(const AuthScheme& scheme) : AuthSchemeItem(scheme) { buildFields(); }

void ItemKRVPubKey::buildFields()
{
    fields_.rsa = addField<Pointer<__krv_pubrsa_key>>("rsa", scheme_.hasClassic());
    fields_.pqc = addField<Pointer<__krv_pubpqc_key>>("pqc", scheme_.hasPQC());
}

namespace {

template <typename Block>
void eraseBody(Pointer<Block>& leaf)
{
    Block& block = leaf.ref();  // throws on a detached leaf
    auto* bytes = reinterpret_cast<unsigned char*>(&block);
    // For example, an RSA block is 1072 bytes, so the 1056 bytes from offset 16 are set. An ML-DSA
    // block sets 2608 of its 2624 bytes.
    std::memset(bytes + sizeof(__krv_cmn_hdr), 0xFF, sizeof(Block) - sizeof(__krv_cmn_hdr));
}

}  // namespace

void ItemKRVPubKey::fillKeys()
{
    // Only blocks the scheme has are touched; an absent block is never attached, and ref() on it
    // would throw.
    if (scheme_.hasClassic()) eraseBody(*fields_.rsa);
    if (scheme_.hasPQC()) eraseBody(*fields_.pqc);
}

}  // namespace data
