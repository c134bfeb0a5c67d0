#pragma once

// The plain binary records of the images. Every record is made of little-endian number fields and
// byte arrays only: alignment 1, no padding, sizes and offsets pinned below.

#include <cstddef>
#include <cstdint>

#include "data/Endian.h"

namespace data {

// Sizes every layer shares: a random nonce, an EPK pair (two 256-bit halves), a SHA-256 digest,
// and a DUID (the first 16 bytes of the SHA-256 of a label).
inline constexpr uint64_t kNonceSize = 16;
inline constexpr uint64_t kEPKSize = 64;
inline constexpr uint64_t kHashSize = 32;
inline constexpr uint64_t kDUIDSize = 16;

}  // namespace data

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

// Firmware image package table of contents: header (name, serial number, flags = header layout).
struct fip_toc_header_s {
    data::le32 name;
    data::le32 serial_number;
    data::le64 flags;
};

// One table-of-contents entry: UUID (stored bytes), offset, size and flags of an image or certificate.
struct fip_toc_entry_s {
    unsigned char uuid[16];
    data::le64 offset_address;
    data::le64 size;
    data::le64 flags;
};

// One certificate slot of the full and compact device FIP headers: the chipset and the device
// level-3 certificate, each sized for "rsa,none".
struct __fip_cert {
    unsigned char chipset_lvl3cert[0x700];
    unsigned char device_lvl3cert[0x700];
};

// Device FIP header, full layout (0x8000 bytes): ToC with five image and six certificate entries
// (bl30, bl40, bl31, bl32, bl33, krnl), six certificate slots, then the rest up to the checksum.
struct __device_fip_header_full {
    unsigned char nonce[16];
    fip_toc_header_s toc_hdr;
    fip_toc_entry_s image_entry[5];
    fip_toc_entry_s cert_entry[6];
    unsigned char pad_toc_end[8];
    __fip_cert cert[6];
    unsigned char rest[0x7FE0 - 0x55E0];
    unsigned char chksum[32];
};

// Device FIP header, compact layout (0x2000 bytes): ToC with five image and two certificate
// entries (blxx, krnl), two certificate slots, then the rest up to the checksum.
struct __device_fip_header_compact {
    unsigned char nonce[16];
    fip_toc_header_s toc_hdr;
    fip_toc_entry_s image_entry[5];
    fip_toc_entry_s cert_entry[2];
    unsigned char pad_toc_end[8];
    __fip_cert cert[2];
    unsigned char rest[0x1FE0 - 0x1D40];
    unsigned char chksum[32];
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
static_assert(sizeof(fip_toc_header_s) == 16 && alignof(fip_toc_header_s) == 1);
static_assert(offsetof(fip_toc_header_s, serial_number) == 4 && offsetof(fip_toc_header_s, flags) == 8);
static_assert(sizeof(fip_toc_entry_s) == 40 && alignof(fip_toc_entry_s) == 1);
static_assert(offsetof(fip_toc_entry_s, offset_address) == 16 && offsetof(fip_toc_entry_s, size) == 24);
static_assert(offsetof(fip_toc_entry_s, flags) == 32);
static_assert(sizeof(__fip_cert) == 0xE00 && alignof(__fip_cert) == 1);
static_assert(offsetof(__fip_cert, device_lvl3cert) == 0x700);
static_assert(sizeof(__device_fip_header_full) == 0x8000 && alignof(__device_fip_header_full) == 1);
static_assert(offsetof(__device_fip_header_full, toc_hdr) == 0x10);
static_assert(offsetof(__device_fip_header_full, image_entry) == 0x20);
static_assert(offsetof(__device_fip_header_full, cert_entry) == 0xE8);
static_assert(offsetof(__device_fip_header_full, pad_toc_end) == 0x1D8);
static_assert(offsetof(__device_fip_header_full, cert) == 0x1E0);
static_assert(offsetof(__device_fip_header_full, rest) == 0x55E0);
static_assert(offsetof(__device_fip_header_full, chksum) == 0x7FE0);
static_assert(sizeof(__device_fip_header_compact) == 0x2000 && alignof(__device_fip_header_compact) == 1);
static_assert(offsetof(__device_fip_header_compact, toc_hdr) == 0x10);
static_assert(offsetof(__device_fip_header_compact, image_entry) == 0x20);
static_assert(offsetof(__device_fip_header_compact, cert_entry) == 0xE8);
static_assert(offsetof(__device_fip_header_compact, pad_toc_end) == 0x138);
static_assert(offsetof(__device_fip_header_compact, cert) == 0x140);
static_assert(offsetof(__device_fip_header_compact, rest) == 0x1D40);
static_assert(offsetof(__device_fip_header_compact, chksum) == 0x1FE0);
