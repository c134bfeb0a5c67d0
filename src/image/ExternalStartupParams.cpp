/*
 * Lays out the external start-up parameter block and computes its reference sizes. Item-backed
 * families attach a layout item and reach every field through it. Fixed families place the same
 * fields and sub-images at constant offsets from the family row. setDataBuffer must run before any
 * head-field accessor or updateTotalAreaSizes, because each of these writes into the attached
 * bytes. Each family's constructor fixes the BL2E and BL2X sizes. updateTotalAreaSizes later
 * combines those sizes with certificate, block and BL2 core sizes into the four total-area
 * entries.
 */
#include "image/ExternalStartupParams.h"

#include <optional>

#include "data/Invariant.h"
#include "data/ItemKRVLvlXCert.h"
#include "data/ItemKRVRootCert.h"
#include "data/krvblob/ItemKRVBlobBL2Core.h"
#include "data/krvblob/ItemKRVBlobBL2ERee.h"
#include "data/krvblob/ItemKRVBlobBL2XTee.h"
#include "helper/Failure.h"
#include "image/Families.h"
#include "image/FixedLayout.h"
#include "image/ItemAccess.h"

namespace image {

namespace {

// Fixed BL2E and BL2X blob sizes of ardo, corv and dask (under "rsa,none").
constexpr uint32_t kFixedBl2eBlobSize = 0x12470;
constexpr uint32_t kFixedBl2xBlobSize = 0x10470;
// Fixed offsets of the head fields.
constexpr uint64_t kCmnHdrAt = 0x00, kFeatureFlagsAt = 0x10, kProtFpkAt = 0x20, kSizesTotalAreaAt = 0x30,
                   kSzTotalAreaAt = 0x40, kSzBl2At = 0x44, kSzminDefaultAreasAt = 0x48;
// The single-set trailer under "rsa,none".
constexpr uint64_t kFixedTrailerSize = 0x230;

// Every size written into the block is a 32-bit field. A wider value stops the run instead of
// being truncated silently.
uint32_t to32(uint64_t v)
{
    VORN_INVARIANT(v <= 0xFFFFFFFFu);
    return static_cast<uint32_t>(v);
}

std::shared_ptr<data::ItemKRVLvlXCertNoSig> makeDeviceLvl2Cert(const data::KRVScheme& s)
{
    return std::make_shared<data::ItemKRVLvlXCertNoSig>(s.device);
}

// Each of these builds a throwaway certificate item only to measure its size under the given half
// of the scheme.
uint32_t rootCertSize(const data::AuthScheme& half) { return to32(data::ItemKRVRootCert(half).size()); }
uint32_t lvlCertSize(const data::AuthScheme& half) { return to32(data::ItemKRVLvlXCert(half).size()); }

// Attaches a sub-image to the bytes of the item field it stands for.
template <typename Img>
void attachTo(Img& img, const data::ItemBase& field)
{
    VORN_INVARIANT(field.attached());
    // A size mismatch would let the sub-image read or write past its field into the neighbouring
    // field.
    VORN_INVARIANT(img.size() == field.size());
    img.setDataBuffer(field.address(), field.size());
}

}  // namespace

// ---- base ---------------------------------------------------------------------------------------

ExternalStartupParamsBase::ExternalStartupParamsBase(const data::KRVScheme& runScheme)
    : scheme(runScheme), deviceLvl2CertA(makeDeviceLvl2Cert(runScheme))
{
}

void ExternalStartupParamsBase::setDataBuffer(unsigned char* p, uint64_t n)
{
    Base::setDataBuffer(p, n);
    VORN_INVARIANT(item != nullptr);
    // The item must be attached first: field addresses, and the "present" flag checked below,
    // exist only after the attach.
    item->attach(p, n);
    const auto& f = item->fields();
    attachTo(*deviceInit_, *f.device_init_params);
    attachTo(*chipsetInit_, *f.chipset_init_params);
    // A layout without a "ddr_fwdata" field still needs a DDR-firmware sub-image. It is backed by
    // ddrFwBuffer outside the block, so holdsDDRFwData() returns false for such a layout.
    if (item->field("ddr_fwdata").present) {
        attachTo(*ddrFw_, *f.ddr_fwdata);
    } else {
        // The block carries padding instead: the sub-image gets zeroed bytes of its own.
        ddrFwItem = std::make_shared<data::ItemDDRFwData>(scheme.chipset, 0);
        ddrFwBuffer.resize(ddrFwItem->size());
        ddrFwItem->attach(ddrFwBuffer.data(), ddrFwBuffer.size());
        VORN_INVARIANT(ddrFw_->size() == ddrFwBuffer.size());
        ddrFw_->setDataBuffer(ddrFwBuffer.data(), ddrFwBuffer.size());
    }
    // The level-2 certificate item is built from the device half of the scheme, so its size must
    // agree with the field that the item's layout reserved.
    VORN_INVARIANT(deviceLvl2CertA->size() == f.dv_lvl2_cert->size());
    deviceLvl2CertA->attach(f.dv_lvl2_cert->address(), f.dv_lvl2_cert->size());
}

uint64_t ExternalStartupParamsBase::size() const
{
    VORN_INVARIANT(item != nullptr);
    return item->size();
}

unsigned char* ExternalStartupParamsBase::headField(HeadField which) const
{
    VORN_INVARIANT(item != nullptr);
    const auto& f = item->fields();
    switch (which) {
    case HeadField::CmnHdr: return attachedAddress(*f.cmn_hdr);
    case HeadField::FeatureFlags: return attachedAddress(*f.feature_flags);
    case HeadField::ProtFpk: return attachedAddress(*f.prot_fpk);
    case HeadField::SizesTotalArea: return attachedAddress(*f.sizes_krv_total_area_d);
    case HeadField::SzTotalArea: return attachedAddress(*f.sz_krv_total_area);
    case HeadField::SzBl2: return attachedAddress(*f.sz_bl2);
    case HeadField::SzminDefaultAreas: return attachedAddress(*f.szmin_default_areas);
    }
    // The switch returns for every enumerator. This line is reached only for a value outside the
    // enum.
    VORN_INVARIANT(false);
    return nullptr;
}

unsigned char* ExternalStartupParamsBase::setFeatureBit(unsigned bit)
{
    VORN_INVARIANT(bit < 128);
    unsigned char* flags = headField(HeadField::FeatureFlags);
    // Bit 127 lands in byte 15 with mask 0x80. Bit 1 lands in byte 0 with mask 0x02. Other bits in
    // the byte are kept.
    flags[bit / 8] = static_cast<unsigned char>(flags[bit / 8] | (1u << (bit % 8)));
    return flags;
}

__krv_cmn_hdr* ExternalStartupParamsBase::cmnHdr() const
{
    return reinterpret_cast<__krv_cmn_hdr*>(headField(HeadField::CmnHdr));
}

__krv_uint128* ExternalStartupParamsBase::protFpk() const
{
    return reinterpret_cast<__krv_uint128*>(headField(HeadField::ProtFpk));
}

data::le32* ExternalStartupParamsBase::sizesTotalArea(int32_t index) const
{
    // The unsigned cast turns a negative index into a large value, so -1 fails here just as 4
    // does.
    if (static_cast<uint32_t>(index) > 3) helper::Failure::fatal("invalid idx: %d", index);
    // The arithmetic is in le32 units: index 2 points 8 bytes past the start of the field.
    return reinterpret_cast<data::le32*>(headField(HeadField::SizesTotalArea)) + index;
}

data::le32* ExternalStartupParamsBase::szTotalArea() const
{
    return reinterpret_cast<data::le32*>(headField(HeadField::SzTotalArea));
}

data::le32* ExternalStartupParamsBase::szBl2() const
{
    return reinterpret_cast<data::le32*>(headField(HeadField::SzBl2));
}

data::le32* ExternalStartupParamsBase::szminDefaultAreas() const
{
    return reinterpret_cast<data::le32*>(headField(HeadField::SzminDefaultAreas));
}

uint32_t ExternalStartupParamsBase::bl2ePayloadSize(uint32_t index) const
{
    VORN_INVARIANT(index < bl2ePayloadSizes_.size());
    return bl2ePayloadSizes_[index];
}

void ExternalStartupParamsBase::writeTotalAreaSizes(const std::array<uint32_t, 4>& entries, uint32_t szBl2Value)
{
    for (int32_t i = 0; i < 4; ++i) sizesTotalArea(i)->set(entries[static_cast<size_t>(i)]);
    // "sz_krv_total_area" always repeats entry 0 of the four-entry array.
    szTotalArea()->set(entries[0]);
    szBl2()->set(szBl2Value);
}

// ---- fixed layouts ------------------------------------------------------------------------------

ExternalStartupParamsFixed::ExternalStartupParamsFixed(int32_t family, const data::KRVScheme& runScheme)
    : ExternalStartupParamsBase(
          (requireFixedScheme(krvFamily(family).word, "external start-up parameters", runScheme), runScheme)),
      row_(krvFamily(family))
{
    // The comma expression in the base initialiser runs requireFixedScheme before the base
    // constructor stores the scheme and builds the certificate item.
    VORN_INVARIANT(row_.fixedLayout);
    bl2eBlobSizeFull_ = kFixedBl2eBlobSize;
    bl2eBlobSize_ = kFixedBl2eBlobSize;
    // Fixed families keep all four allowed payload sizes. The template families replace entry 0
    // with their real payload count.
    bl2ePayloadSizes_ = allowedBl2ePayloadSizes;
    bl2xBlobSize_ = kFixedBl2xBlobSize;
    bl2xPayloadSize_ = to32(row_.bl2xPayloadSize);
}

// The constants must describe one gap-free block: head and certificate, device-init, rsvd_2,
// chipset-init, DDR firmware and the trailer, each matching its sub-image.
void ExternalStartupParamsFixed::checkLayout() const
{
    const profile::FixedLayoutSizes& f = row_.fixed;
    VORN_INVARIANT(deviceLvl2CertA->size() == 0x500);
    // The offsets must chain without gaps. With the certificate at 0x80 and 0x500 bytes long,
    // device-init must start at 0x580.
    VORN_INVARIANT(f.deviceInitAt == deviceLvl2CertOffset + deviceLvl2CertA->size());
    VORN_INVARIANT(f.chipsetInitAt == f.deviceInitAt + row_.profile.deviceInitSize + row_.profile.rsvd2Size);
    VORN_INVARIANT(f.ddrFwAt == f.chipsetInitAt + f.chipsetInitSize);
    // The block ends with the trailer. Its total size is therefore the end of the DDR firmware
    // plus 0x230.
    VORN_INVARIANT(f.espSize == f.ddrFwAt + f.ddrFwSize + kFixedTrailerSize);
    VORN_INVARIANT(deviceInit_->size() == row_.profile.deviceInitSize);
    VORN_INVARIANT(chipsetInit_->size() == f.chipsetInitSize);
    VORN_INVARIANT(ddrFw_->size() == f.ddrFwSize);
}

void ExternalStartupParamsFixed::setDataBuffer(unsigned char* p, uint64_t n)
{
    // No item exists, so Base records the bytes directly, skipping the item attach in the base
    // class. Each sub-image is then pointed at its row offset.
    Base::setDataBuffer(p, n);
    const profile::FixedLayoutSizes& f = row_.fixed;
    deviceInit_->setDataBuffer(p + f.deviceInitAt, row_.profile.deviceInitSize);
    chipsetInit_->setDataBuffer(p + f.chipsetInitAt, f.chipsetInitSize);
    ddrFw_->setDataBuffer(p + f.ddrFwAt, f.ddrFwSize);
    deviceLvl2CertA->attach(p + deviceLvl2CertOffset, deviceLvl2CertA->size());
}

unsigned char* ExternalStartupParamsFixed::headField(HeadField which) const
{
    unsigned char* const p = data();
    // Every offset is relative to the attached bytes. Before setDataBuffer there is nothing to
    // point into.
    if (p == nullptr) throw std::runtime_error("ERROR: nullptr");
    switch (which) {
    case HeadField::CmnHdr: return p + kCmnHdrAt;
    case HeadField::FeatureFlags: return p + kFeatureFlagsAt;
    case HeadField::ProtFpk: return p + kProtFpkAt;
    case HeadField::SizesTotalArea: return p + kSizesTotalAreaAt;
    case HeadField::SzTotalArea: return p + kSzTotalAreaAt;
    // "sz_bl2" sits four bytes after "sz_krv_total_area" (0x44 against 0x40). Both are single le32
    // values.
    case HeadField::SzBl2: return p + kSzBl2At;
    case HeadField::SzminDefaultAreas: return p + kSzminDefaultAreasAt;
    }
    VORN_INVARIANT(false);
    return nullptr;
}

void ExternalStartupParamsFixed::updateTotalAreaSizes()
{
    std::array<uint32_t, 4> entries{};
    const uint32_t own = to32(size());
    // Entry i is the fixed block size plus the row's allowance i. An allowance of 0 makes the
    // entry equal espSize.
    for (size_t i = 0; i < entries.size(); ++i) entries[i] = own + row_.totalArea[i];
    writeTotalAreaSizes(entries, to32(row_.fixed.bl2CoreSize));
}

ExternalStartupParamsFamilyArdo::ExternalStartupParamsFamilyArdo(const data::KRVScheme& runScheme)
    : ExternalStartupParamsFixed(profile::KRV_FAMILY_ARDO, runScheme, static_cast<DeviceInitParamsFamilyArdo*>(nullptr),
                                 static_cast<ChipsetInitParamsFamilyArdo*>(nullptr),
                                 static_cast<DDRFwDataFamilyArdo*>(nullptr))
{
}

ExternalStartupParamsFamilyCorv::ExternalStartupParamsFamilyCorv(const data::KRVScheme& runScheme)
    : ExternalStartupParamsFixed(profile::KRV_FAMILY_CORV, runScheme, static_cast<DeviceInitParamsFamilyCorv*>(nullptr),
                                 static_cast<ChipsetInitParamsFamilyCorv*>(nullptr),
                                 static_cast<DDRFwDataFamilyCorv*>(nullptr))
{
}

ExternalStartupParamsFamilyDask::ExternalStartupParamsFamilyDask(const data::KRVScheme& runScheme)
    : ExternalStartupParamsFixed(profile::KRV_FAMILY_DASK, runScheme, static_cast<DeviceInitParamsFamilyDask*>(nullptr),
                                 static_cast<ChipsetInitParamsFamilyDask*>(nullptr),
                                 static_cast<DDRFwDataFamilyDask*>(nullptr))
{
}

unsigned char* ExternalStartupParamsFamilyDask::dvLvl2CertData() const
{
    if (data() == nullptr) throw std::runtime_error("ERROR: nullptr");
    // This is the same offset that setDataBuffer uses to attach the level-2 certificate item.
    return data() + deviceLvl2CertOffset;
}

// ---- belm ---------------------------------------------------------------------------------------

ExternalStartupParamsFamilyBelm::ExternalStartupParamsFamilyBelm(const data::KRVScheme& runScheme)
    : ExternalStartupParamsBase(runScheme)
{
    using Belm = profile::KRVFamilyBelm;
    // The item is made at construction under the run's scheme, so size() is valid before any bytes
    // are attached.
    item = data::ItemKRVExternalStartupParams<Belm>::make(scheme);
    deviceInit_ = std::make_shared<DeviceInitParamsFamilyBelm>();
    chipsetInit_ = std::make_shared<ChipsetInitParamsFamilyBelm>(scheme.chipset);
    ddrFw_ = std::make_shared<DDRFwDataFamilyBelm>(scheme.chipset);
    // The full-scheme blob size is measured by building a second blob item under fullScheme() and
    // keeping only its size.
    bl2eBlobSizeFull_ = to32(data::ItemKRVBlobBL2ERee<Belm>::make(fullScheme())->size());
    bl2eBlobSize_ = to32(data::ItemKRVBlobBL2ERee<Belm>::make(scheme)->size());
    bl2ePayloadSizes_ = allowedBl2ePayloadSizes;
    const auto bl2x = data::ItemKRVBlobBL2XTee<Belm>::make(scheme);
    bl2xBlobSize_ = to32(bl2x->size());
    // The BL2X payload size is the element count of the blob's payload field, not the blob's total
    // size.
    bl2xPayloadSize_ = to32(bl2x->fields().payload->count());
}

void ExternalStartupParamsFamilyBelm::updateTotalAreaSizes()
{
    using Ardo = profile::KRVFamilyArdo;
    const data::AuthScheme rsa{};  // the five certificates are counted under "rsa,none"
    // The sum is 2 root certificates plus 3 level certificates, each under "rsa,none", plus ardo's
    // block and BL2 core sizes under this scheme, plus 32, plus belm's own BL2E blob size.
    const uint32_t x = 2 * rootCertSize(rsa) + 3 * lvlCertSize(rsa) +
                       to32(data::ItemKRVExternalStartupParams<Ardo>::make(scheme)->size()) +
                       to32(data::ItemKRVBlobBL2Core<Ardo>::make(scheme)->size()) + 32 + bl2eBlobSize_;
    std::array<uint32_t, 4> entries{};
    for (size_t i = 0; i < entries.size(); ++i) entries[i] = x + krvFamily(profile::KRV_FAMILY_BELM).totalArea[i];
    // "sz_bl2" takes belm's own BL2 core size, not ardo's.
    writeTotalAreaSizes(entries, to32(data::ItemKRVBlobBL2Core<profile::KRVFamilyBelm>::make(scheme)->size()));
}

// ---- fenn, elvo, gral ---------------------------------------------------------------------------

template <typename P>
ExternalStartupParams<P>::ExternalStartupParams(const data::KRVScheme& runScheme) : ExternalStartupParamsBase(runScheme)
{
    // makeBlobSizes also creates the item, so size() is valid for the rest of construction.
    // Sub-images get the chipset half only.
    makeBlobSizes();
    this->deviceInit_ = std::make_shared<DeviceInitParams<P>>();
    this->chipsetInit_ = std::make_shared<ChipsetInitParams<P>>(this->scheme.chipset);
    this->ddrFw_ = std::make_shared<DDRFwData<P>>(this->scheme.chipset);
}

template <typename P>
void ExternalStartupParams<P>::makeItem()
{
    if constexpr (P::index == profile::KRV_FAMILY_GRAL) {
        // gral needs a padding size from the DDR-firmware scheme table to lay out the block. A
        // pair with no entry stops the run here, before the item is made.
        if (!data::ddrFwPaddingSize(this->scheme).has_value()) {
            helper::Failure::fatal(
                "KRV family %s has no layout of its external start-up parameters for the schemes \"%s\" (chipset) "
                "and \"%s\" (device)",
                P::word, data::toString(this->scheme.chipset).c_str(), data::toString(this->scheme.device).c_str());
        }
    }
    this->item = data::ItemKRVExternalStartupParams<P>::make(this->scheme);
}

template <typename P>
void ExternalStartupParams<P>::makeBlobSizes()
{
    makeItem();
    this->bl2eBlobSizeFull_ = to32(data::ItemKRVBlobBL2ERee<P>::make(fullScheme())->size());
    const auto bl2e = data::ItemKRVBlobBL2ERee<P>::make(this->scheme);
    this->bl2eBlobSize_ = to32(bl2e->size());
    this->bl2ePayloadSizes_ = allowedBl2ePayloadSizes;
    // Entry 0 becomes the real BL2E payload count under this scheme. Entries 1 to 3 keep the
    // allowed sizes.
    this->bl2ePayloadSizes_[0] = to32(bl2e->fields().real_bl2e->fields().payload->count());

    // The full scheme adds a 512-byte RSA area and a 4640-byte ML-DSA area to each half lacking one.
    const data::KRVScheme& s = this->scheme;
    // Example: "rsa" on both halves gives missingRsa 0 and missingMldsa 2. The full blob must then
    // be 0x2440 bytes larger than this scheme's blob.
    const uint32_t missingRsa = (s.chipset.hasClassic() ? 0u : 1u) + (s.device.hasClassic() ? 0u : 1u);
    const uint32_t missingMldsa = (s.chipset.hasPQC() ? 0u : 1u) + (s.device.hasPQC() ? 0u : 1u);
    VORN_INVARIANT(this->bl2eBlobSize_ + 0x200 * missingRsa + 0x1220 * missingMldsa == this->bl2eBlobSizeFull_);

    const auto bl2x = data::ItemKRVBlobBL2XTee<P>::make(this->scheme);
    this->bl2xBlobSize_ = to32(bl2x->size());
    this->bl2xPayloadSize_ = to32(bl2x->fields().payload->count());
}

template <typename P>
void ExternalStartupParams<P>::updateTotalAreaSizes()
{
    const data::KRVScheme& s = this->scheme;
    // a0 is the payload already counted in entry 0. The other entries subtract it and add their
    // own payload size instead.
    const uint32_t a0 = this->bl2ePayloadSizes_[0];
    std::array<uint32_t, 4> entries{};
    if constexpr (P::index == profile::KRV_FAMILY_GRAL) {
        const auto& allowance = krvFamily(P::index).totalArea;
        // gral starts entry 0 from the full-scheme BL2E blob, not from the certificate chain sum.
        entries[0] = this->bl2eBlobSizeFull_ + allowance[0];
        for (size_t i = 1; i < entries.size(); ++i) entries[i] = entries[0] - a0 + allowance[i];
    } else {
        // The family's first boot blob (fenn has no chipset level-2 certificate) and its BL2E blob.
        const uint32_t chipsetLvlCerts = krvFamily(P::index).chipsetLvl2InBlob ? 2 : 1;
        const uint32_t certs = rootCertSize(s.chipset) + chipsetLvlCerts * lvlCertSize(s.chipset) +
                               rootCertSize(s.device) + lvlCertSize(s.device);
        entries[0] = certs + to32(this->size()) + to32(data::ItemKRVBlobBL2Core<P>::make(s)->size()) + 32 +
                     this->bl2eBlobSize_;
        // Example: entry 0 of 0x30000, with a0 0x8000 and allowed size 1 of 0xC000, gives entry 1
        // of 0x34000.
        for (size_t i = 1; i < entries.size(); ++i) entries[i] = entries[0] - a0 + this->bl2ePayloadSizes_[i];
    }
    this->writeTotalAreaSizes(entries, to32(data::ItemKRVBlobBL2Core<P>::make(s)->size()));
}

// These explicit instantiations match the extern declarations in the header. Other translation
// units use these definitions and do not instantiate the template themselves.
template class ExternalStartupParams<profile::KRVFamilyFenn>;
template class ExternalStartupParams<profile::KRVFamilyElvo>;
template class ExternalStartupParams<profile::KRVFamilyGral>;

}  // namespace image
