/*
 * Makes ML-DSA key pairs from a seed and encodes them by hand as DER and PEM: public keys as
 * SubjectPublicKeyInfo, private keys as PKCS#8 holding the secret key followed by the public key.
 * Every encoder ends in derTagged, which writes tag, length and content. pem then base64-encodes
 * the finished DER. The unusedBits, version and trailer parameters let callers build variant
 * files.
 */
#include "support/MLDSAKeyFiles.h"

#include <stdexcept>

#include <mbedtls/base64.h>

#include "mldsa/mldsa.h"

namespace testsupport {

MLDSATestKey makeMLDSAKey(int level, const Bytes& xi)
{
    const auto* p = mldsa_draft::params(level);
    // params returns null for an unsupported level. The seed must be exactly kSeedBytes long
    // before keygen writes into buffers sized from that level's parameters.
    if (!p || xi.size() != mldsa_draft::kSeedBytes) throw std::invalid_argument("bad ML-DSA level or seed");
    MLDSATestKey key{level, mldsaOid(level), Bytes(p->publicKeyBytes), Bytes(p->secretKeyBytes)};
    mldsa_draft::keygen(level, xi.data(), key.publicKey.data(), key.secretKey.data());
    return key;
}

std::string mldsaOid(int level)
{
    switch (level) {
    case 2: return "1.3.6.1.4.1.2.267.204.2023.8.24.4.4";
    case 3: return "1.3.6.1.4.1.2.267.204.2023.8.24.6.5";
    case 5: return "1.3.6.1.4.1.2.267.204.2023.8.24.8.7";
    default: throw std::invalid_argument("bad ML-DSA level");
    }
}

Bytes derTagged(unsigned char tag, const Bytes& content)
{
    // Short form below 0x80, else 0x81 or 0x82 and the length's one or two bytes.
    const size_t n = content.size();
    Bytes out;
    out.reserve(4 + n);
    out.push_back(tag);
    // For example, 300 content bytes give tag, 0x82, 0x01, 0x2C; 200 give tag, 0x81, 0xC8; and 5
    // give tag, 0x05.
    if (n >= 0x100) {
        out.push_back(0x82);
        out.push_back(static_cast<unsigned char>(n >> 8));
    } else if (n >= 0x80) {
        out.push_back(0x81);
    }
    out.push_back(static_cast<unsigned char>(n));
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

Bytes derOid(const std::string& dotted)
{
    std::vector<unsigned long> arcs;
    size_t pos = 0;
    // Using <= lets the arc after the last dot be parsed; pos then passes the end and stops the
    // loop. An empty arc, from a doubled or trailing dot, makes stoul throw.
    while (pos <= dotted.size()) {
        size_t dot = dotted.find('.', pos);
        if (dot == std::string::npos) dot = dotted.size();
        arcs.push_back(std::stoul(dotted.substr(pos, dot - pos)));
        pos = dot + 1;
    }
    if (arcs.size() < 2) throw std::invalid_argument("bad OID");
    Bytes content;
    auto base128 = [&](unsigned long v) {
        // Base-128 with the high bit set on every byte but the last: 200 encodes as 0x81 0x48.
        Bytes tmp{static_cast<unsigned char>(v & 0x7F)};
        while (v >>= 7) tmp.insert(tmp.begin(), static_cast<unsigned char>(0x80 | (v & 0x7F)));
        content.insert(content.end(), tmp.begin(), tmp.end());
    };
    // The first two arcs share one value, so 1.3 becomes 43 (0x2B).
    base128(arcs[0] * 40 + arcs[1]);
    for (size_t i = 2; i < arcs.size(); ++i) base128(arcs[i]);
    return derTagged(0x06, content);
}

static Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes spkiDer(const std::string& oid, const Bytes& publicKey, unsigned char unusedBits)
{
    Bytes bits{unusedBits};
    bits.insert(bits.end(), publicKey.begin(), publicKey.end());
    return derTagged(0x30, concat({derTagged(0x30, derOid(oid)), derTagged(0x03, bits)}));
}

Bytes pkcs8Der(const std::string& oid, const Bytes& secretKey, const Bytes& publicKey, int version, const Bytes& trailer)
{
    // The secret and public keys are joined into one OCTET STRING, which is wrapped again as the
    // privateKey field.
    const Bytes inner = derTagged(0x04, concat({secretKey, publicKey}));
    return derTagged(0x30, concat({derTagged(0x02, {static_cast<unsigned char>(version)}), derTagged(0x30, derOid(oid)),
                                   derTagged(0x04, inner), trailer}));
}

std::string pem(const std::string& label, const Bytes& der)
{
    size_t n = 0;
    // The first call has no buffer and only reports the size needed, which includes a terminating
    // null. The second call reports the real length, so the resize drops that extra byte.
    mbedtls_base64_encode(nullptr, 0, &n, der.data(), der.size());
    std::string b64(n, '\0');
    if (mbedtls_base64_encode(reinterpret_cast<unsigned char*>(b64.data()), b64.size(), &n, der.data(), der.size()) != 0)
        throw std::runtime_error("base64");
    b64.resize(n);
    std::string out = "-----BEGIN " + label + "-----\n";
    for (size_t i = 0; i < b64.size(); i += 64) out += b64.substr(i, 64) + "\n";
    return out + "-----END " + label + "-----\n";
}

std::string publicKeyPem(const MLDSATestKey& key) { return pem("PUBLIC KEY", spkiDer(key.oid, key.publicKey)); }

std::string privateKeyPem(const MLDSATestKey& key)
{
    return pem("PRIVATE KEY", pkcs8Der(key.oid, key.secretKey, key.publicKey));
}

std::string mldsaKeyWriterPath() { return VORN_MLDSA_KEYWRITER_PATH; }

}  // namespace testsupport
