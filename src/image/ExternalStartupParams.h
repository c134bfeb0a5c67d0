#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "data/AuthScheme.h"
#include "data/Buffer.h"
#include "data/Endian.h"
#include "data/ItemDDRFwData.h"
#include "data/ItemKRVExternalStartupParams.h"
#include "data/ItemKRVLvlXCertNoSig.h"
#include "data/Records.h"
#include "image/Base.h"
#include "image/ChipsetInitParams.h"
#include "image/DDRFwData.h"
#include "image/DeviceInitParams.h"
#include "image/profile/KRVFamily.h"

namespace image {

// External start-up parameters: the block of the first boot blob between the device level-1
// certificate and the BL2 core blob. Besides laying the block out, the image computes the sizes
// the driver sizes and checks its BL2E and BL2X buffers and files with, and the total-area values
// written into the block. Item-backed families (belm, fenn, elvo, gral) lay it out with
// data::ItemKRVExternalStartupParams under the run's scheme; ardo, corv and dask with constants made
// for "rsa,none" on both chains (ExternalStartupParamsFixed).
class ExternalStartupParamsBase : public Base {
public:
    // Attaches the block, its three sub-images and the device level-2 certificate item.
    void setDataBuffer(unsigned char* p, uint64_t n) override;
    uint64_t size() const override;

    // Writes the four total-area sizes, "sz_krv_total_area" (entry 0) and "sz_bl2"; after the attach.
    virtual void updateTotalAreaSizes() = 0;

    // Feature bits: each ORs its bit into "feature_flags" (bit n: byte n / 8, mask 1 << n % 8) and
    // returns the field's address.
    unsigned char* setFeatureBit127() { return setFeatureBit(127); }
    unsigned char* setFeatureBit126() { return setFeatureBit(126); }
    unsigned char* setFeatureBit1() { return setFeatureBit(1); }
    unsigned char* setFeatureBit0() { return setFeatureBit(0); }

    // Field addresses inside the attached bytes.
    __krv_cmn_hdr* cmnHdr() const;
    __krv_uint128* protFpk() const;
    // Entry `index` (0 to 3) of "sizes_krv_total_area.d"; another index ends the run through the
    // fatal routine.
    data::le32* sizesTotalArea(int32_t index) const;
    data::le32* szTotalArea() const;
    data::le32* szBl2() const;
    data::le32* szminDefaultAreas() const;

    // The device level-2 certificate item, attached to "dv_lvl2_cert" by setDataBuffer.
    std::shared_ptr<data::ItemKRVLvlXCertNoSig> deviceLvl2Cert() const { return deviceLvl2CertA; }

    // Reference sizes, set when the image is built.
    uint32_t bl2eBlobSizeFull() const { return bl2eBlobSizeFull_; }  // under "rsa,mldsa-draft1" on both chains
    uint32_t bl2eBlobSize() const { return bl2eBlobSize_; }          // under the image's scheme
    // Allowed BL2E payload size `index` (0 to 3); entry 0 applies when no BL2E payload is given.
    uint32_t bl2ePayloadSize(uint32_t index) const;
    uint32_t bl2xBlobSize() const { return bl2xBlobSize_; }
    uint32_t bl2xPayloadSize() const { return bl2xPayloadSize_; }

    DeviceInitParamsBase& deviceInitParams() const { return *deviceInit_; }
    ChipsetInitParamsBase& chipsetInitParams() const { return *chipsetInit_; }
    DDRFwDataBase& ddrFwData() const { return *ddrFw_; }
    // Whether the DDR-firmware sub-image lies inside these parameters (not so where the family
    // carries padding instead, see ddrFwBuffer).
    bool holdsDDRFwData() const { return ddrFw_->data() >= data() && ddrFw_->data() < data() + size(); }

    // The layout item; null for the fixed families.
    std::shared_ptr<data::ItemKRVExternalStartupParamsBase> item;
    // The scheme pair the image was built with.
    data::KRVScheme scheme;
    std::shared_ptr<data::ItemKRVLvlXCertNoSig> deviceLvl2CertA;
    // gral: the DDR-firmware sub-image lies outside the block, in these zeroed bytes.
    data::Buffer ddrFwBuffer;
    std::shared_ptr<data::ItemDDRFwData> ddrFwItem;

protected:
    explicit ExternalStartupParamsBase(const data::KRVScheme& runScheme);

    // The fixed-offset fields of the block's head.
    enum class HeadField { CmnHdr, FeatureFlags, ProtFpk, SizesTotalArea, SzTotalArea, SzBl2, SzminDefaultAreas };
    // Address of a head field; the item's field unless a family lays the block out itself.
    virtual unsigned char* headField(HeadField which) const;

    // Writes the total-area entries, "sz_krv_total_area" := entries[0], and "sz_bl2".
    void writeTotalAreaSizes(const std::array<uint32_t, 4>& entries, uint32_t szBl2Value);

    std::shared_ptr<DeviceInitParamsBase> deviceInit_;
    std::shared_ptr<ChipsetInitParamsBase> chipsetInit_;
    std::shared_ptr<DDRFwDataBase> ddrFw_;
    uint32_t bl2eBlobSizeFull_ = 0;
    uint32_t bl2eBlobSize_ = 0;
    std::array<uint32_t, 4> bl2ePayloadSizes_{};
    uint32_t bl2xBlobSize_ = 0;
    uint32_t bl2xPayloadSize_ = 0;

private:
    unsigned char* setFeatureBit(unsigned bit);
};

// ---- fixed layouts: ardo, corv, dask ----------------------------------------------------------

class ExternalStartupParamsFixed : public ExternalStartupParamsBase {
public:
    // Records the bytes and attaches the sub-images and the device level-2 certificate item at
    // their fixed offsets.
    void setDataBuffer(unsigned char* p, uint64_t n) override;
    uint64_t size() const override { return row_.fixed.espSize; }
    // Entry i: size() + the family's base i; "sz_bl2": the fixed BL2 core size.
    void updateTotalAreaSizes() override;

    // Where the device level-2 certificate lies (0x80).
    static constexpr uint64_t deviceLvl2CertOffset = 0x80;

protected:
    // Ends the run through the fatal routine unless both halves are "rsa,none"; then builds the
    // family's fixed sub-images (D, C, R) and checks that the offsets and sizes of its row add up.
    template <typename D, typename C, typename R>
    ExternalStartupParamsFixed(int32_t family, const data::KRVScheme& runScheme, D*, C*, R*)
        : ExternalStartupParamsFixed(family, runScheme)
    {
        deviceInit_ = std::make_shared<D>();
        chipsetInit_ = std::make_shared<C>(scheme.chipset);
        ddrFw_ = std::make_shared<R>(scheme.chipset);
        checkLayout();
    }

    unsigned char* headField(HeadField which) const override;

private:
    ExternalStartupParamsFixed(int32_t family, const data::KRVScheme& runScheme);
    void checkLayout() const;

    const profile::KRVFamilyRow& row_;
};

class ExternalStartupParamsFamilyArdo : public ExternalStartupParamsFixed {
public:
    explicit ExternalStartupParamsFamilyArdo(const data::KRVScheme& runScheme);
};

class ExternalStartupParamsFamilyCorv : public ExternalStartupParamsFixed {
public:
    explicit ExternalStartupParamsFamilyCorv(const data::KRVScheme& runScheme);
};

class ExternalStartupParamsFamilyDask : public ExternalStartupParamsFixed {
public:
    explicit ExternalStartupParamsFamilyDask(const data::KRVScheme& runScheme);
    // Attached address + 0x80 ("dv_lvl2_cert").
    unsigned char* dvLvl2CertData() const;
};

// ---- item-backed families ---------------------------------------------------------------------

class ExternalStartupParamsFamilyBelm : public ExternalStartupParamsBase {
public:
    explicit ExternalStartupParamsFamilyBelm(const data::KRVScheme& runScheme);
    // Entry 0 counts the five certificates under "rsa,none" and ardo's block and BL2 core sizes
    // under the image's scheme; entries 1 to 3 add the fixed increments.
    void updateTotalAreaSizes() override;
};

// Template layer of fenn, elvo and gral over their profile.
template <typename P>
class ExternalStartupParams : public ExternalStartupParamsBase {
public:
    explicit ExternalStartupParams(const data::KRVScheme& runScheme);
    void updateTotalAreaSizes() override;

protected:
    // The item with the image's scheme and the family's layout step. gral refuses (fatal routine)
    // a scheme pair for which the DDR-firmware scheme table has no padding.
    void makeItem();
    // makeItem, then the BL2E and BL2X reference sizes and the allowed BL2E payload sizes.
    void makeBlobSizes();
};

extern template class ExternalStartupParams<profile::KRVFamilyFenn>;
extern template class ExternalStartupParams<profile::KRVFamilyElvo>;
extern template class ExternalStartupParams<profile::KRVFamilyGral>;

class ExternalStartupParamsFamilyFenn : public ExternalStartupParams<profile::KRVFamilyFenn> {
public:
    using ExternalStartupParams::ExternalStartupParams;
};

class ExternalStartupParamsFamilyElvo : public ExternalStartupParams<profile::KRVFamilyElvo> {
public:
    using ExternalStartupParams::ExternalStartupParams;
};

class ExternalStartupParamsFamilyGral : public ExternalStartupParams<profile::KRVFamilyGral> {
public:
    using ExternalStartupParams::ExternalStartupParams;
};

}  // namespace image
