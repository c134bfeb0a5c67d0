#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "data/AuthScheme.h"
#include "data/BufferedItem.h"
#include "data/Endian.h"
#include "data/ItemChipsetInitParams.h"
#include "data/ItemDDRFwData.h"
#include "data/ItemDeviceInitParams.h"
#include "data/ItemKRVDblkAuthSgl.h"
#include "data/ItemKRVLvlXCertNoSig.h"
#include "data/Pointer.h"
#include "data/Records.h"
#include "image/profile/KRVFamily.h"

namespace data {

struct KRVExternalStartupParamsFields {
    std::shared_ptr<Pointer<__krv_cmn_hdr>> cmn_hdr;
    std::shared_ptr<Pointer<unsigned char[16]>> feature_flags;
    std::shared_ptr<Pointer<__krv_uint128>> prot_fpk;
    std::shared_ptr<Pointer<le32[4]>> sizes_krv_total_area_d;
    std::shared_ptr<Pointer<le32>> sz_krv_total_area;
    std::shared_ptr<Pointer<le32>> sz_bl2;
    std::shared_ptr<Pointer<le32>> szmin_default_areas;
    std::shared_ptr<Pointer<unsigned char>> rsvd_1;
    std::shared_ptr<ItemKRVLvlXCertNoSig> dv_lvl2_cert;
    std::shared_ptr<ItemDeviceInitParams> device_init_params;
    std::shared_ptr<Pointer<unsigned char>> rsvd_2;
    std::shared_ptr<ItemChipsetInitParams> chipset_init_params;
    std::shared_ptr<ItemDDRFwData> ddr_fwdata;
    std::shared_ptr<Pointer<unsigned char>> padding;
    std::shared_ptr<ItemKRVDblkAuthSgl> auth_sgl;
};

// External start-up parameters: common header, feature bits, protected FPK, total-area sizes, the
// unsigned device level-2 certificate, the device-init, chipset-init and DDR-firmware sub-images,
// reserved areas, padding and the single-set trailer under the device half. The family's size
// table gives the reserved areas and the sub-image sizes.
class ItemKRVExternalStartupParamsBase : public KRVSchemeItem<KRVExternalStartupParamsFields> {
public:
    ItemKRVExternalStartupParamsBase(const KRVScheme& scheme, const profile::FamilyProfile& sizes);

private:
    bool buildFields(const profile::FamilyProfile& sizes);
};

// One row of the DDR-firmware scheme table: the padding that gral's external start-up parameters
// hold in place of the DDR-firmware sub-image under a scheme pair. Only the algorithms of each half
// are compared.
struct DDRFwSchemeSize {
    uint32_t size;
    KRVScheme scheme;
};

extern const std::vector<DDRFwSchemeSize> ddrFwSchemeSizes;

// The padding of the first row that matches both halves of `scheme`; none when no row does (either
// half "none,mldsa-draft1").
std::optional<uint32_t> ddrFwPaddingSize(const KRVScheme& scheme);

// The external start-up parameters of one profile family F, built from F's size table.
template <typename F>
class ItemKRVExternalStartupParams : public ItemKRVExternalStartupParamsBase {
public:
    explicit ItemKRVExternalStartupParams(const KRVScheme& scheme) : ItemKRVExternalStartupParamsBase(scheme, F::profile)
    {
    }

    // The family's layout step; only while detached. Nothing to do but for gral.
    void adjustLayout() {}

    // Builds the item and runs the layout step.
    static std::shared_ptr<ItemKRVExternalStartupParams> make(const KRVScheme& scheme)
    {
        auto item = std::make_shared<ItemKRVExternalStartupParams>(scheme);
        item->adjustLayout();
        return item;
    }
};

// gral carries no DDR-firmware sub-image: "ddr_fwdata" is marked absent and "padding" takes the
// DDR-firmware scheme table's value. The scheme pair must have a row (callers check it first).
template <>
void ItemKRVExternalStartupParams<profile::KRVFamilyGral>::adjustLayout();

}  // namespace data
