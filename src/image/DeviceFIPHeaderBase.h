#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "data/AuthScheme.h"
#include "data/Buffer.h"
#include "data/Records.h"
#include "data/deviceFIP/ItemFIPCert.h"
#include "data/deviceFIP/ItemHeader.h"

namespace image {

// Table-of-contents constants of the device FIP header.
namespace deviceFIPToc {
inline constexpr uint32_t NAME = 0xAA640001;
inline constexpr uint32_t SERIAL_NUMBER = 0x00000100;
// fip_toc_header_s flags: the header layout.
inline constexpr uint64_t FLAGS_FULL = 0;
inline constexpr uint64_t FLAGS_COMPACT = 1;
inline constexpr uint64_t FLAGS_MINI = 2;

using UUID = unsigned char[16];
// Image and certificate UUIDs, as stored.
inline constexpr UUID UUID_BL30 = {0x97, 0x66, 0xFD, 0x3D, 0x89, 0xBE, 0xE8, 0x49,
                                   0xAE, 0x5D, 0x78, 0xA1, 0x40, 0x60, 0x82, 0x13};
inline constexpr UUID UUID_BL40 = {0x8A, 0x52, 0x12, 0x7A, 0x4A, 0x35, 0xA3, 0x44,
                                   0xBE, 0x31, 0x6A, 0x20, 0x93, 0xF3, 0x28, 0x7C};
inline constexpr UUID UUID_BL31 = {0x47, 0xD4, 0x08, 0x6D, 0x4C, 0xFE, 0x98, 0x46,
                                   0x9B, 0x95, 0x29, 0x50, 0xCB, 0xBD, 0x5A, 0x00};
inline constexpr UUID UUID_BL32 = {0x05, 0xD0, 0xE1, 0x89, 0x53, 0xDC, 0x13, 0x47,
                                   0x8D, 0x2B, 0x50, 0x0A, 0x4B, 0x7A, 0x3E, 0x38};
inline constexpr UUID UUID_BL33 = {0xD6, 0xD0, 0xEE, 0xA7, 0xFC, 0xEA, 0xD5, 0x4B,
                                   0x97, 0x82, 0x99, 0x34, 0xF2, 0x34, 0xB6, 0xE4};
inline constexpr UUID UUID_BL30_CERT = {0xA3, 0x9F, 0xAC, 0x27, 0x37, 0xDB, 0x46, 0x47,
                                        0xA6, 0x99, 0x78, 0xE3, 0x5D, 0x97, 0xAC, 0xA9};
inline constexpr UUID UUID_BL40_CERT = {0x37, 0xF3, 0xF6, 0x7A, 0xFC, 0x84, 0x39, 0x4E,
                                        0x97, 0xBA, 0xF9, 0xAA, 0x0D, 0x76, 0x8B, 0x7A};
inline constexpr UUID UUID_BL31_CERT = {0x11, 0x60, 0x5B, 0x70, 0x63, 0xCE, 0xDD, 0x4D,
                                        0x8A, 0x0C, 0xF5, 0x86, 0x8B, 0x87, 0xA5, 0x68};
inline constexpr UUID UUID_BL32_CERT = {0x52, 0xE9, 0x47, 0xC6, 0x5A, 0x82, 0x80, 0x49,
                                        0x83, 0x2C, 0x14, 0xD7, 0xF9, 0xD1, 0x0C, 0xAE};
inline constexpr UUID UUID_BL33_CERT = {0x70, 0x44, 0x79, 0xE9, 0x20, 0xBE, 0xF1, 0x4F,
                                        0x9E, 0x3A, 0xC8, 0x35, 0xC6, 0x09, 0xFE, 0x9F};
inline constexpr UUID UUID_BLXX_CERT = {0xD1, 0xFB, 0x6A, 0x22, 0x78, 0x1E, 0xCE, 0x44,
                                        0x80, 0x17, 0x1F, 0xED, 0x02, 0x2E, 0x7A, 0xED};
inline constexpr UUID UUID_KRNL_CERT = {0x57, 0x5B, 0x4B, 0x6F, 0xDB, 0xB4, 0x60, 0x41,
                                        0x81, 0xBE, 0x6A, 0x25, 0x3C, 0x84, 0x4C, 0xBD};

// The five image UUIDs in entry order: bl30, bl40, bl31, bl32, bl33.
inline constexpr const UUID* IMAGE_UUIDS[5] = {&UUID_BL30, &UUID_BL40, &UUID_BL31, &UUID_BL32, &UUID_BL33};

// Writes the ToC header (name, serial number, layout flags).
void writeTocHeader(fip_toc_header_s& hdr, uint64_t flags);
}  // namespace deviceFIPToc

// The device FIP header in one of its layouts (full, compact, mini). The header owns its bytes;
// every address it hands out points into them and stays valid while the header lives. The
// header computes nothing: the driver fills, signs and checksums it in place.
class DeviceFIPHeaderBase {
public:
    using MiniItem = data::deviceFIP::ItemHeader<data::deviceFIP::LayoutMini>;
    using CertPair = std::shared_ptr<data::deviceFIP::ItemFIPCert>;

    DeviceFIPHeaderBase(const data::KRVScheme& scheme, const data::KRVScheme& schemeBlobIn);
    virtual ~DeviceFIPHeaderBase();
    DeviceFIPHeaderBase(const DeviceFIPHeaderBase&) = delete;
    DeviceFIPHeaderBase& operator=(const DeviceFIPHeaderBase&) = delete;

    virtual uint64_t size() const = 0;
    virtual unsigned char* data() = 0;
    // The run's scheme pair and the blob-input scheme pair, as copied at construction.
    virtual const data::KRVScheme& scheme() const;
    virtual const data::KRVScheme& schemeBlobIn() const;

    virtual unsigned char* nonce() = 0;
    virtual fip_toc_entry_s* bl30Entry() = 0;
    virtual fip_toc_entry_s* bl40Entry() = 0;
    virtual fip_toc_entry_s* bl31Entry() = 0;
    virtual fip_toc_entry_s* bl32Entry() = 0;
    virtual fip_toc_entry_s* bl33Entry() = 0;
    // The image entries in the order of the device FIP: bl30, bl40, bl31, bl32, bl33.
    std::array<fip_toc_entry_s*, 5> imageEntries()
    {
        return {bl30Entry(), bl40Entry(), bl31Entry(), bl32Entry(), bl33Entry()};
    }

    // Level-3 certificate pairs of the slots.
    virtual CertPair bl30Cert() = 0;
    virtual CertPair bl40Cert() = 0;
    virtual CertPair bl31Cert() = 0;
    virtual CertPair bl32Cert() = 0;
    virtual CertPair bl33Cert() = 0;
    virtual CertPair krnlCert() = 0;

    virtual unsigned char* checksum() = 0;
    virtual uint64_t checksumSize() const = 0;

    // The header item of the mini layout; empty in the other layouts.
    virtual std::shared_ptr<MiniItem> item() const;

protected:
    // Certificate accessors of a layout that holds no certificate items.
    [[noreturn]] static void refuseCertificates(const char* layout);

    data::KRVScheme scheme_;
    data::KRVScheme schemeBlobIn_;
    std::shared_ptr<MiniItem> item_;
    data::Buffer buffer_;
};

}  // namespace image
