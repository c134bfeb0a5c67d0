#include "helper/RSAKey.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <mbedtls/bignum.h>
#include <mbedtls/platform_util.h>
#include <mbedtls/rsa.h>
#include <mbedtls/sha256.h>
#include <psa/crypto.h>

#include "data/Texts.h"
#include "helper/Failure.h"
#include "helper/mbedtls/PK.h"

namespace helper {

namespace {

[[noreturn]] void reportAndExit(const char* format, ...) __attribute__((format(printf, 1, 2)));

void reportAndExit(const char* format, ...)
{
    std::fflush(stdout);
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stderr, format, ap);
    va_end(ap);
    Failure::exitRun();
}

// A big number that is freed (and wiped by mbedTLS) when it goes out of scope.
class Mpi {
public:
    Mpi() { mbedtls_mpi_init(&v_); }
    ~Mpi() { mbedtls_mpi_free(&v_); }
    Mpi(const Mpi&) = delete;
    Mpi& operator=(const Mpi&) = delete;
    mbedtls_mpi* get() { return &v_; }

private:
    mbedtls_mpi v_;
};

// Writes x least significant byte first over the whole field.
void storeLE(const mbedtls_mpi* x, unsigned char* field, size_t width)
{
    if (mbedtls_mpi_size(x) > width) Failure::fatal("MPI size is larger than buffer length");
    if (mbedtls_mpi_write_binary_le(x, field, width) != 0) Failure::fatal("mbedtls_mpi_write_binary");
}

// PSA must be up before the first signature; once per process is enough.
int psaReady()
{
    static const int status = psa_crypto_init();
    return status;
}

}  // namespace

RSAKey::RSAKey()
{
    mbedtls_pk_init(&pk_);
    mbedtls_entropy_init(&entropy_);
    mbedtls_ctr_drbg_init(&drbg_);
    const char* label = texts::RNG_RSAKEY;
    int r = mbedtls_ctr_drbg_seed(&drbg_, mbedtls_entropy_func, &entropy_,
                                  reinterpret_cast<const unsigned char*>(label), std::strlen(label));
    if (r != 0) reportAndExit("ERROR: failed when seeding(-0x%x)\n", static_cast<unsigned>(-r));
}

RSAKey::~RSAKey()
{
    mbedtls_pk_free(&pk_);
    mbedtls_ctr_drbg_free(&drbg_);
    mbedtls_entropy_free(&entropy_);
}

int RSAKey::load(const char* path, bool isPublic)
{
    if (path == nullptr) return -1;
    (void)psaReady();

    mbedtls_pk_free(&pk_);
    mbedtls_pk_init(&pk_);
    keyLen_ = 0;
    int r = -1;
    {
        // A bounded read of a regular file, then the library's parser over the bytes.
        mbedtls::PK file;
        if (file.load(path) == 0) {
            r = isPublic ? mbedtls_pk_parse_public_key(&pk_, file.buffer(), file.length())
                         : mbedtls_pk_parse_key(&pk_, file.buffer(), file.length(), nullptr, 0, mbedtls_ctr_drbg_random,
                                                &drbg_);
        }
    }  // the file bytes are wiped here
    if (r != 0) reportAndExit("ERROR: failed when loading '%s'\n", path);
    if (mbedtls_pk_get_type(&pk_) != MBEDTLS_PK_RSA) reportAndExit("ERROR: cannot find RSA key in '%s'\n", path);

    const mbedtls_rsa_context* rsa = mbedtls_pk_rsa(pk_);
    Mpi n, e;
    if (isPublic) {
        if (mbedtls_rsa_export(rsa, n.get(), nullptr, nullptr, nullptr, e.get()) != 0) {
            reportAndExit("ERROR: could export RSA parameters from '%s'\n", path);
        }
    } else {
        // The private numbers are only checked for completeness here; they are wiped right away
        // and signing uses those inside the context.
        Mpi p, q, d, dp, dq, qp;
        if (mbedtls_rsa_export(rsa, n.get(), p.get(), q.get(), d.get(), e.get()) != 0 ||
            mbedtls_rsa_export_crt(rsa, dp.get(), dq.get(), qp.get()) != 0) {
            Failure::fatal("could export RSA parameters from '%s'", path);
        }
    }

    size_t len = mbedtls_rsa_get_len(rsa);
    if (len != 256 && len != 512) Failure::fatal("unsupported key length (%ld)", static_cast<long>(len));

    // RR = R^2 mod N with R = 2^(key bits).
    Mpi rr, b, c, dInv;
    if (mbedtls_mpi_lset(rr.get(), 1) != 0 || mbedtls_mpi_shift_l(rr.get(), 16 * len) != 0 ||
        mbedtls_mpi_mod_mpi(rr.get(), rr.get(), n.get()) != 0) {
        Failure::fatal("MBEDTLS API");
    }
    // NP = -N^-1 mod 2^128.
    if (mbedtls_mpi_lset(b.get(), 1) != 0 || mbedtls_mpi_shift_l(b.get(), 128) != 0 ||
        mbedtls_mpi_mod_mpi(c.get(), n.get(), b.get()) != 0 || mbedtls_mpi_inv_mod(dInv.get(), c.get(), b.get()) != 0 ||
        mbedtls_mpi_sub_mpi(dInv.get(), b.get(), dInv.get()) != 0 ||
        mbedtls_mpi_mod_mpi(dInv.get(), dInv.get(), b.get()) != 0) {
        Failure::fatal("MBEDTLS API");
    }

    storeLE(n.get(), n_, sizeof n_);
    storeLE(rr.get(), rr_, sizeof rr_);
    storeLE(dInv.get(), np_, sizeof np_);
    storeLE(e.get(), e_, sizeof e_);
    keyLen_ = len;
    return 0;
}

int RSAKey::signHash(unsigned char* sig, uint64_t* sigLen, const unsigned char digest[32])
{
    int r = psaReady();
    if (r != PSA_SUCCESS) reportAndExit(texts::MSG_RSA_SIGN_FAILED, static_cast<unsigned>(-r));
    if (mbedtls_pk_get_type(&pk_) != MBEDTLS_PK_RSA) {
        // Nothing loaded: the library refuses to sign with an empty context.
        reportAndExit(texts::MSG_RSA_SIGN_FAILED, static_cast<unsigned>(-MBEDTLS_ERR_PK_BAD_INPUT_DATA));
    }
    r = mbedtls_rsa_set_padding(mbedtls_pk_rsa(pk_), MBEDTLS_RSA_PKCS_V21, MBEDTLS_MD_SHA256);
    unsigned char scratch[kSignatureCapacity];
    size_t len = 0;
    if (r == 0) {
        r = mbedtls_pk_sign(&pk_, MBEDTLS_MD_SHA256, digest, 32, scratch, sizeof scratch, &len,
                            mbedtls_ctr_drbg_random, &drbg_);
    }
    if (r != 0) reportAndExit(texts::MSG_RSA_SIGN_FAILED, static_cast<unsigned>(-r));
    std::memcpy(sig, scratch, len);
    *sigLen = len;
    return 0;
}

int RSAKey::signData(unsigned char* sig, uint64_t* sigLen, const unsigned char* data, uint64_t len)
{
    unsigned char digest[32];
    if (mbedtls_sha256(data, len, digest, 0) != 0) reportAndExit("%s", texts::MSG_RSA_SHA256_FAILED);
    return signHash(sig, sigLen, digest);
}

}  // namespace helper
