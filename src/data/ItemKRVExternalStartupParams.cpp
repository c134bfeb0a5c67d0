/*
 * Builds the external start-up parameters from a scheme pair and a family size table. It also
 * holds the table that maps a scheme pair to the padding gral uses in place of the DDR-firmware
 * sub-image. The base constructor adds every field in layout order. A family's make() then runs
 * adjustLayout while the item is still detached. For gral, that step marks ddr_fwdata absent and
 * sizes padding through ddrFwPaddingSize.
 */
#include "data/ItemKRVExternalStartupParams.h"

namespace data {

namespace {

// Both halves get id 0 and take their first and second algorithm from the arguments.
KRVScheme pairOf(AuthAlgo c1, AuthAlgo c2, AuthAlgo d1, AuthAlgo d2)
{
    KRVScheme s;
    s.chipset = AuthScheme{0, c1, c2};
    s.device = AuthScheme{0, d1, d2};
    return s;
}

}  // namespace

// Rows are tried in order. For example, chipset "rsa,none" with device "rsa,mldsa-draft1" gives
// 0x120 bytes of padding. When both halves carry ML-DSA the padding is 0.
const std::vector<DDRFwSchemeSize> ddrFwSchemeSizes = {
    {0x20, pairOf(AUTH_ALGO_RSA, AUTH_ALGO_NONE, AUTH_ALGO_RSA, AUTH_ALGO_NONE)},
    {0x120, pairOf(AUTH_ALGO_RSA, AUTH_ALGO_NONE, AUTH_ALGO_RSA, AUTH_ALGO_MLDSA_DRAFT1)},
    {0x300, pairOf(AUTH_ALGO_RSA, AUTH_ALGO_MLDSA_DRAFT1, AUTH_ALGO_RSA, AUTH_ALGO_NONE)},
    {0, pairOf(AUTH_ALGO_RSA, AUTH_ALGO_MLDSA_DRAFT1, AUTH_ALGO_RSA, AUTH_ALGO_MLDSA_DRAFT1)},
};

std::optional<uint32_t> ddrFwPaddingSize(const KRVScheme& scheme)
{
    for (const auto& row : ddrFwSchemeSizes) {
        // The first row wins, and both halves must match. A pair that matches a row on one half
        // only finds nothing.
        if (row.scheme.chipset == scheme.chipset && row.scheme.device == scheme.device) return row.size;
    }
    return std::nullopt;
}

ItemKRVExternalStartupParamsBase::ItemKRVExternalStartupParamsBase(const KRVScheme& scheme,
                                                                   const profile::FamilyProfile& sizes)
    : KRVSchemeItem(scheme)
{
    // buildFields returns true on every path shown; the invariant stops construction should it
    // ever return false.
    const bool built = buildFields(sizes);
    VORN_INVARIANT(built);
}

bool ItemKRVExternalStartupParamsBase::buildFields(const profile::FamilyProfile& sizes)
{
    // Fields are added in the order they sit in the image, and each fixed leaf is one element.
    fields_.cmn_hdr = addField<Pointer<__krv_cmn_hdr>>("cmn_hdr", true, 1);
    fields_.feature_flags = addField<Pointer<unsigned char[16]>>("feature_flags", true, 1);
    fields_.prot_fpk = addField<Pointer<__krv_uint128>>("prot_fpk", true, 1);
    fields_.sizes_krv_total_area_d = addField<Pointer<le32[4]>>("sizes_krv_total_area.d", true, 1);
    fields_.sz_krv_total_area = addField<Pointer<le32>>("sz_krv_total_area", true, 1);
    fields_.sz_bl2 = addField<Pointer<le32>>("sz_bl2", true, 1);
    fields_.szmin_default_areas = addField<Pointer<le32>>("szmin_default_areas", true, 1);
    // Reserved areas and sub-image sizes come from the family table, so the offsets of later
    // fields differ between families.
    fields_.rsvd_1 = addField<Pointer<unsigned char>>("rsvd_1", true, sizes.rsvd1Size);
    fields_.dv_lvl2_cert = addField<ItemKRVLvlXCertNoSig>("dv_lvl2_cert", true, scheme_.device);
    fields_.device_init_params = addField<ItemDeviceInitParams>("device_init_params", true, sizes.deviceInitSize);
    fields_.rsvd_2 = addField<Pointer<unsigned char>>("rsvd_2", true, sizes.rsvd2Size);
    fields_.chipset_init_params =
        addField<ItemChipsetInitParams>("chipset_init_params", true, scheme_.chipset, sizes.chipsetInitPayloadSize);
    fields_.ddr_fwdata = addField<ItemDDRFwData>("ddr_fwdata", true, scheme_.chipset, sizes.ddrFwPayloadSize);
    // Padding starts with count 0, which is zero bytes. Only gral's adjustLayout gives it a size,
    // so for other families auth_sgl follows ddr_fwdata directly.
    fields_.padding = addField<Pointer<unsigned char>>("padding", true, 0);
    // The trailer and the level-2 certificate use the device half. The init and DDR sub-images use
    // the chipset half.
    fields_.auth_sgl = addField<ItemKRVDblkAuthSgl>("auth_sgl", true, scheme_.device);
    return true;
}

template <>
void ItemKRVExternalStartupParams<profile::KRVFamilyGral>::adjustLayout()
{
    // ddr_fwdata is marked absent, and padding takes the table's size in its place.
    field("ddr_fwdata").present = false;
    const std::optional<uint32_t> padding = ddrFwPaddingSize(scheme_);
    // A pair with no row stops here, which is why callers check the pair first.
    VORN_INVARIANT(padding.has_value());
    // resize throws once the leaf is attached, so this must run before attaching; make() calls it
    // right after construction.
    fields_.padding->resize(*padding);
}

}  // namespace data
