#pragma once

// The plain binary records of the images. Every record is made of little-endian number fields and
// byte arrays only: alignment 1, no padding, sizes and offsets pinned below.

#include <cstddef>
#include <cstdint>

#include "data/Endian.h"

// Common header at the start of key blocks, certificate parts and partial-hash records.
struct __krv_cmn_hdr {
    data::le32 magic;    // "#QZR"
    data::le32 type_id;  // first 4 bytes of SHA-256 of the structure's label
    data::le32 zero;
    data::le32 size;     // total size of the structure the header opens
};

struct __krv_uint128 {
    unsigned char b[16];
};

struct __krv_uint256 {
    unsigned char b[32];
};

// Signature control: segment id, 0xFFFFFFFF, version, version mask.
struct __krv_sigctl {
    data::le32 segid;
    data::le32 ones;
    data::le32 version;
    data::le32 version_mask;
};

// RSA public-key block carried by certificates.
struct __krv_pubrsa_key {
    __krv_cmn_hdr hdr;
    data::le32 n_words;  // modulus length in 32-bit words
    data::le32 e;
    unsigned char zero[8];
    unsigned char n[512];   // least significant byte first
    unsigned char rr[512];  // least significant byte first
    unsigned char np[16];   // least significant byte first
};

// ML-DSA public-key block carried by certificates.
struct __krv_pubpqc_key {
    __krv_cmn_hdr hdr;
    unsigned char level;
    unsigned char zero[15];
    unsigned char key[2592];
};

// Root certificate metadata: header, hashes of the four root key slots, EPK pair, scheme id
// (one copy per byte) and the certificate's own DUID.
struct __krv_rootcert_meta {
    __krv_cmn_hdr hdr;
    __krv_uint256 key_hash[4];
    __krv_uint256 epk[2];
    unsigned char rsvd_00d0[4];
    unsigned char scheme_id[4];
    unsigned char rsvd_00d8[40];
    unsigned char duid[16];
};

// Level certificate data: sixteen 32-bit words whose meaning depends on the certificate.
struct __krv_lvlx_cert_cmn_data {
    data::le32 word[16];
};

// Resumable SHA-256 state.
struct sha256_partial_t {
    __krv_cmn_hdr hdr;
    data::le32 total_lo;
    data::le32 total_hi;
    data::le32 state[8];
    unsigned char buffer[64];
    unsigned char zero[8];
};

// Resumable SHA3-512 state.
struct __sha3_512_partial {
    __krv_cmn_hdr hdr;
    data::le64 state[25];
    data::le32 index;
    data::le16 olen;
    data::le16 max_block_size;
    unsigned char zero[32];
};

static_assert(sizeof(__krv_cmn_hdr) == 16 && alignof(__krv_cmn_hdr) == 1);
static_assert(offsetof(__krv_cmn_hdr, type_id) == 4 && offsetof(__krv_cmn_hdr, size) == 12);
static_assert(sizeof(__krv_uint128) == 16 && sizeof(__krv_uint256) == 32);
static_assert(sizeof(__krv_sigctl) == 16 && alignof(__krv_sigctl) == 1);
static_assert(sizeof(__krv_pubrsa_key) == 1072 && alignof(__krv_pubrsa_key) == 1);
static_assert(offsetof(__krv_pubrsa_key, n_words) == 16 && offsetof(__krv_pubrsa_key, e) == 20);
static_assert(offsetof(__krv_pubrsa_key, n) == 32 && offsetof(__krv_pubrsa_key, rr) == 544);
static_assert(offsetof(__krv_pubrsa_key, np) == 1056);
static_assert(sizeof(__krv_pubpqc_key) == 2624 && alignof(__krv_pubpqc_key) == 1);
static_assert(offsetof(__krv_pubpqc_key, level) == 16 && offsetof(__krv_pubpqc_key, key) == 32);
static_assert(sizeof(sha256_partial_t) == 128 && alignof(sha256_partial_t) == 1);
static_assert(offsetof(sha256_partial_t, total_lo) == 16 && offsetof(sha256_partial_t, state) == 24);
static_assert(offsetof(sha256_partial_t, buffer) == 56 && offsetof(sha256_partial_t, zero) == 120);
static_assert(sizeof(__sha3_512_partial) == 256 && alignof(__sha3_512_partial) == 1);
static_assert(offsetof(__sha3_512_partial, state) == 16 && offsetof(__sha3_512_partial, index) == 216);
static_assert(offsetof(__sha3_512_partial, olen) == 220 && offsetof(__sha3_512_partial, max_block_size) == 222);
static_assert(offsetof(__sha3_512_partial, zero) == 224);
static_assert(sizeof(__krv_rootcert_meta) == 272 && alignof(__krv_rootcert_meta) == 1);
static_assert(offsetof(__krv_rootcert_meta, key_hash) == 16 && offsetof(__krv_rootcert_meta, epk) == 144);
static_assert(offsetof(__krv_rootcert_meta, scheme_id) == 212 && offsetof(__krv_rootcert_meta, duid) == 256);
static_assert(sizeof(__krv_lvlx_cert_cmn_data) == 64 && alignof(__krv_lvlx_cert_cmn_data) == 1);
