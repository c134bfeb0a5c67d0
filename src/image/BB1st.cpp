/*
 * Builds the first boot blob's tree of items and lays it over one flat buffer. The constructor
 * picks the family's startup-parameter and BL2-core types and creates the five certificate items
 * from the scheme halves. size() sums the parts plus the checksum, and setDataBuffer must then get
 * a buffer of exactly that size, attaching each part in the same order. The accessors hand out
 * pointers into the attached bytes. For a family whose chipset level-2 certificate is kept outside
 * the blob, that certificate gets its own buffer and is left out of size().
 */
#include "image/BB1st.h"

#include "data/Invariant.h"
#include "helper/Failure.h"
#include "image/Families.h"

namespace image {

namespace {

template <typename E, typename C>
void makeImages(const data::KRVScheme& s, std::shared_ptr<ExternalStartupParamsBase>& esp,
                std::shared_ptr<BlobBL2CoreBase>& core)
{
    // Both parts are built from the same scheme pair; the caller's template arguments select the
    // family's concrete types.
    esp = std::make_shared<E>(s);
    core = std::make_shared<C>(s);
}

// A root certificate records its scheme id; a half without one cannot be laid out.
void requireRootCertScheme(const char* chain, const data::AuthScheme& half)
{
    if (half.hasId()) return;
    helper::Failure::fatal("the %s root certificate cannot be laid out under the scheme \"%s\": it has no scheme id",
                           chain, data::toString(half).c_str());
}

template <typename Item>
void attachAt(Item& item, unsigned char* start, uint64_t& offset)
{
    // Each item is placed directly after the previous one. Example: a 100-byte item attached at
    // offset 0 leaves offset at 100.
    const uint64_t n = item.size();
    item.attach(start + offset, n);
    offset += n;
}

}  // namespace

BB1st::BB1st(int32_t family, const data::KRVScheme& runScheme) : Base(family), scheme(runScheme)
{
    // The unsigned cast folds negative families into the same check, since -1 becomes a huge value
    // and fails.
    if (static_cast<uint32_t>(family) >= static_cast<uint32_t>(profile::KRV_FAMILY_COUNT)) {
        helper::Failure::fatal("invalid KRV family\n");
    }
    switch (family) {
    case profile::KRV_FAMILY_ARDO:
        makeImages<ExternalStartupParamsFamilyArdo, BlobBL2CoreFamilyArdo>(scheme, esp, bl2Core);
        break;
    case profile::KRV_FAMILY_BELM:
        makeImages<ExternalStartupParamsFamilyBelm, BlobBL2CoreFamilyBelm>(scheme, esp, bl2Core);
        break;
    case profile::KRV_FAMILY_CORV:
        makeImages<ExternalStartupParamsFamilyCorv, BlobBL2CoreFamilyCorv>(scheme, esp, bl2Core);
        break;
    case profile::KRV_FAMILY_DASK:
        makeImages<ExternalStartupParamsFamilyDask, BlobBL2CoreFamilyDask>(scheme, esp, bl2Core);
        break;
    case profile::KRV_FAMILY_FENN:
        makeImages<ExternalStartupParamsFamilyFenn, BlobBL2CoreFamilyFenn>(scheme, esp, bl2Core);
        break;
    case profile::KRV_FAMILY_ELVO:
        makeImages<ExternalStartupParamsFamilyElvo, BlobBL2CoreFamilyElvo>(scheme, esp, bl2Core);
        break;
    // Any other index below the family count gets the general types.
    default:
        makeImages<ExternalStartupParamsFamilyGral, BlobBL2CoreFamilyGral>(scheme, esp, bl2Core);
        break;
    }
    // Checked before the certificate items are made, since each root certificate item is built
    // from its half.
    requireRootCertScheme("chipset", scheme.chipset);
    requireRootCertScheme("device", scheme.device);
    chipsetRootCert = std::make_shared<data::ItemKRVRootCert>(scheme.chipset);
    chipsetLvl1Cert = std::make_shared<data::ItemKRVLvlXCert>(scheme.chipset);
    chipsetLvl2Cert = std::make_shared<data::ItemKRVLvlXCert>(scheme.chipset);
    deviceRootCert = std::make_shared<data::ItemKRVRootCert>(scheme.device);
    deviceLvl1Cert = std::make_shared<data::ItemKRVLvlXCert>(scheme.device);
}

uint64_t BB1st::size() const
{
    // These terms must match the parts setDataBuffer attaches, or its invariant fails.
    return chipsetRootCert->size() + chipsetLvl1Cert->size() + (chipsetLvl2InBlob() ? chipsetLvl2Cert->size() : 0) +
           deviceRootCert->size() + deviceLvl1Cert->size() + esp->size() + bl2Core->size() + checksumSize;
}

void BB1st::setDataBuffer(unsigned char* p, uint64_t n)
{
    Base::setDataBuffer(p, n);
    uint64_t offset = 0;
    attachAt(*chipsetRootCert, p, offset);
    attachAt(*chipsetLvl1Cert, p, offset);
    if (chipsetLvl2InBlob()) {
        attachAt(*chipsetLvl2Cert, p, offset);
    } else {
        // A certificate kept outside the blob still needs storage for its fields, so it gets a
        // buffer of its own size.
        chipsetLvl2Buffer.resize(chipsetLvl2Cert->size());
        chipsetLvl2Cert->attach(chipsetLvl2Buffer.data(), chipsetLvl2Buffer.size());
    }
    attachAt(*deviceRootCert, p, offset);
    attachAt(*deviceLvl1Cert, p, offset);
    const uint64_t espSize = esp->size();
    esp->setDataBuffer(p + offset, espSize);
    offset += espSize;
    const uint64_t coreSize = bl2Core->size();
    bl2Core->setDataBuffer(p + offset, coreSize);
    offset += coreSize;
    // The parts plus the 32-byte checksum must fill n exactly; a buffer not sized by size() stops
    // here.
    VORN_INVARIANT(offset + checksumSize == n);
    // tail marks where the checksum of all preceding bytes is written.
    tail = p + offset;
}

std::array<unsigned char*, 9> BB1st::nonceFields() const
{
    // The device level-2 certificate lies inside the startup parameters, so its nonce is reached
    // through esp.
    const auto lvl2 = esp->deviceLvl2Cert();
    // The order is the one templates draw nonces in; reordering changes which field each nonce
    // lands in.
    return {
        chipsetRootCert->fields().root_pubkey_data->fields().random_nonce->ref(),
        chipsetLvl1Cert->fields().cmn->fields().random_nonce->ref(),
        chipsetLvl2Cert->fields().cmn->fields().random_nonce->ref(),
        deviceRootCert->fields().root_pubkey_data->fields().random_nonce->ref(),
        deviceLvl1Cert->fields().cmn->fields().random_nonce->ref(),
        lvl2->fields().cmn->fields().random_nonce->ref(),
        esp->chipsetInitParams().randomNonce(),
        esp->ddrFwData().randomNonce(),
        bl2Core->randomNonce(),
    };
}

void BB1st::fillPublicKeyAreas() const
{
    // Six areas in all: the five certificate items here plus the device level-2 certificate inside
    // esp.
    chipsetRootCert->fields().root_pubkey_data->fields().root_pubkey->fillKeys();
    chipsetLvl1Cert->fields().cmn->fields().cert_pubkey->fillKeys();
    chipsetLvl2Cert->fields().cmn->fields().cert_pubkey->fillKeys();
    deviceRootCert->fields().root_pubkey_data->fields().root_pubkey->fillKeys();
    deviceLvl1Cert->fields().cmn->fields().cert_pubkey->fillKeys();
    esp->deviceLvl2Cert()->fields().cmn->fields().cert_pubkey->fillKeys();
}

std::array<__krv_sigctl*, 3> BB1st::levelCertControls() const
{
    // These are pointers into the attached bytes, so writes through them change the blob; for a
    // family that keeps it outside the blob, the chipset level-2 entry points into
    // chipsetLvl2Buffer.
    return {&chipsetLvl1Cert->fields().auth_sgl->fields().sig->fields().ctrl_data->ref(),
            &chipsetLvl2Cert->fields().auth_sgl->fields().sig->fields().ctrl_data->ref(),
            &deviceLvl1Cert->fields().auth_sgl->fields().sig->fields().ctrl_data->ref()};
}

const unsigned char* BB1st::chipsetLvl1EPK() const { return chipsetLvl1Cert->fields().cmn->fields().epk->data(); }

const unsigned char* BB1st::chipsetLvl2EPK() const { return chipsetLvl2Cert->fields().cmn->fields().epk->data(); }

}  // namespace image
