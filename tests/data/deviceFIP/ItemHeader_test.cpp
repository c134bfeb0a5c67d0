/*
 * Checks the byte sizes and field offsets of the device FIP items built from a chipset/device
 * scheme pair: the certificate pair, the full header payload and the mini-layout header. Each test
 * builds an item from schemePair, attaches it to a zeroed vector of exactly its reported size, and
 * measures every field with offsetIn against the vector start. The mini-header tests also show
 * that the certificate fields live outside the 8192 header bytes, and that the padding length is
 * frozen once the header is attached.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/AuthScheme.h"
#include "data/deviceFIP/ItemFIPCert.h"
#include "data/deviceFIP/ItemHeader.h"
#include "data/deviceFIP/ItemHeaderPayload.h"
#include "support/Offsets.h"
#include "support/Schemes.h"

namespace {

using data::parseAuthScheme;
using MiniHeader = data::deviceFIP::ItemHeader<data::deviceFIP::LayoutMini>;

using testsupport::kSchemes;
// Size of one level-3 certificate for each kSchemes entry, by the same index; a pair adds the
// chipset and device sizes, e.g. indexes 0 and 1 give 1792 + 9056 = 10848.
const uint64_t kLvlCertSize[] = {1792, 9056, 7472};
// Prefixes of the seven certificate names; the mini-layout test appends _cert_entry and _cert to
// look up payload fields by name.
const char* const kCertNames[] = {"bl30", "bl40", "bl31", "bl32", "bl33", "blxx", "krnl"};

using testsupport::schemePair;

using testsupport::offsetIn;

TEST(DeviceFIPItemTest, CertificatePairAndFullPayloadSizes)
{
    for (int c = 0; c < 3; ++c) {
        for (int d = 0; d < 3; ++d) {
            SCOPED_TRACE(std::string(kSchemes[c]) + " / " + kSchemes[d]);
            // The chipset certificate comes first, then the device one, so the device certificate
            // starts at kLvlCertSize[c], as the offset checks below expect.
            const uint64_t pairSize = kLvlCertSize[c] + kLvlCertSize[d];
            auto cert = std::make_shared<data::deviceFIP::ItemFIPCert>(schemePair(kSchemes[c], kSchemes[d]));
            ASSERT_EQ(cert->size(), pairSize);
            std::vector<unsigned char> bytes(pairSize);
            ASSERT_TRUE(cert->attach(bytes.data(), bytes.size()));
            EXPECT_EQ(offsetIn(*cert->fields().chipset_lvl3cert, bytes.data()), 0);
            EXPECT_EQ(offsetIn(*cert->fields().device_lvl3cert, bytes.data()), static_cast<int64_t>(kLvlCertSize[c]));

            // Every field present: the table of contents (504 bytes) and seven pairs.
            auto payload = std::make_shared<data::deviceFIP::ItemHeaderPayload>(schemePair(kSchemes[c], kSchemes[d]));
            // All 22 fields are listed when the payload is built with every field present.
            EXPECT_EQ(payload->list().size(), 22u);
            // For c = 0 and d = 1 the pair is 10848 bytes, so the payload is 504 + 7 × 10848 =
            // 76440.
            EXPECT_EQ(payload->size(), 504 + 7 * pairSize);
        }
    }
    // Both halves rsa,none: 2 × 1792 = 3584 = 0xE00.
    EXPECT_EQ(std::make_shared<data::deviceFIP::ItemFIPCert>(schemePair("rsa,none", "rsa,none"))->size(), 0xE00u);
}

TEST(DeviceFIPItemTest, MiniHeaderByteMapPerDeviceScheme)
{
    // One row per device scheme: the expected padding length and where the single-signature
    // trailer, its RSA area and its ML-DSA area start.
    struct Case {
        const char* device;
        uint64_t padding;
        int64_t authAt, rsaAt, pqcAt;  // -1: absent
    };
    // For rsa,none: 240 + 7360 = 7600 for the trailer; end marker and DUID take 32, the control
    // 16, so RSA starts at 7648 and runs 512 bytes to 8160, where the 32-byte checksum ends the
    // 8192 bytes.
    const Case cases[] = {
        {"rsa,none", 7360, 7600, 7648, -1},
        {"rsa,mldsa-draft1", 2720, 2960, 3008, 3520},
        {"none,mldsa-draft1", 3232, 3472, -1, 3520},
    };
    for (const auto& c : cases) {
        for (const char* chipset : kSchemes) {  // the chipset half sizes only the pairs
            SCOPED_TRACE(std::string(chipset) + " / " + c.device);
            auto hdr = std::make_shared<MiniHeader>(schemePair(chipset, c.device));
            // The header is 8192 bytes whatever the scheme; the padding takes up the difference,
            // e.g. 7360 - 2720 = 4640 for the ML-DSA area and 3232 - 2720 = 512 for the RSA area.
            ASSERT_EQ(hdr->size(), 8192u);
            ASSERT_EQ(hdr->fields().padding->size(), c.padding);
            ASSERT_EQ(hdr->fields().payload->size(), 224u);

            std::vector<unsigned char> bytes(8192);
            ASSERT_TRUE(hdr->attach(bytes.data(), bytes.size()));
            const auto& f = hdr->fields();
            const auto& p = f.payload->fields();
            const auto* b = bytes.data();
            // A 16-byte nonce, then the 224-byte payload: 16-byte TOC header, five 40-byte entries
            // from 32 to 232, and 8 bytes of pad up to 240.
            EXPECT_EQ(offsetIn(*f.nonce, b), 0);
            EXPECT_EQ(offsetIn(*p.toc_hdr, b), 16);
            EXPECT_EQ(offsetIn(*p.bl30_entry, b), 32);
            EXPECT_EQ(offsetIn(*p.bl40_entry, b), 72);
            EXPECT_EQ(offsetIn(*p.bl31_entry, b), 112);
            EXPECT_EQ(offsetIn(*p.bl32_entry, b), 152);
            EXPECT_EQ(offsetIn(*p.bl33_entry, b), 192);
            EXPECT_EQ(offsetIn(*p.pad_toc_end, b), 232);
            EXPECT_EQ(offsetIn(*f.padding, b), 240);
            EXPECT_EQ(offsetIn(*f.auth_sgl, b), c.authAt);
            const auto& sig = f.auth_sgl->fields().sig->fields();
            EXPECT_EQ(offsetIn(*sig.ctrl_data, b), c.authAt + 32);
            EXPECT_EQ(offsetIn(*sig.sigrsa, b), c.rsaAt);
            // With no ML-DSA area the expected value is -1, the case table's mark for an absent
            // area.
            EXPECT_EQ(offsetIn(*sig.sigpqc, b), c.pqcAt);
            // 8192 - 32: the checksum ends the header for every device scheme.
            EXPECT_EQ(offsetIn(*f.chksum, b), 8160);
        }
    }
}

TEST(DeviceFIPItemTest, MiniLayoutMovesCertificatesOutOfTheHeader)
{
    // Chipset half rsa,mldsa-draft1 and device half rsa,none give each certificate pair 9056 +
    // 1792 bytes.
    const data::KRVScheme scheme = schemePair("rsa,mldsa-draft1", "rsa,none");
    auto hdr = std::make_shared<MiniHeader>(scheme);
    std::vector<unsigned char> bytes(hdr->size());
    ASSERT_TRUE(hdr->attach(bytes.data(), bytes.size()));
    auto& payload = *hdr->fields().payload;

    for (const char* name : kCertNames) {
        SCOPED_TRACE(name);
        const auto& entry = payload.field(std::string(name) + "_cert_entry");
        // The mini layout leaves every certificate entry out: not present and not attached to any
        // bytes.
        EXPECT_FALSE(entry.present);
        EXPECT_FALSE(entry.item->attached());

        // Each pair lives in zeroed storage of its own, outside the header bytes.
        const auto& cert = payload.field(std::string(name) + "_cert");
        EXPECT_FALSE(cert.present);
        // The pair itself is not part of the header bytes yet still has storage, so its fields can
        // be filled.
        ASSERT_TRUE(cert.item->attached());
        EXPECT_EQ(cert.item->size(), 9056u + 1792u);
        const unsigned char* at = cert.item->address();
        // The pair lies wholly before or wholly after the header vector, so writing a certificate
        // cannot overwrite header bytes.
        EXPECT_TRUE(at + cert.item->size() <= bytes.data() || at >= bytes.data() + bytes.size());
        for (uint64_t i = 0; i < cert.item->size(); ++i) ASSERT_EQ(at[i], 0) << i;
    }
    // The device half is rsa,none, so its level-3 certificate is 1792 bytes.
    EXPECT_EQ(payload.fields().bl31_cert->fields().device_lvl3cert->size(), 1792u);
    EXPECT_EQ(payload.fields().reserved->size(), 0u);

    // A left-out entry has no bytes to reference.
    try {
        // ref() on an entry with no bytes throws std::runtime_error, caught below to check its
        // exact message.
        payload.fields().krnl_cert_entry->ref();
        FAIL() << "reference to a left-out entry";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "ERROR: nullptr");
    }
    // Attached: the padding length can no longer change.
    EXPECT_THROW(hdr->fields().padding->resize(1), std::runtime_error);
}

}  // namespace
