#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace data {

// Signature algorithm of one half of a scheme.
enum AuthAlgo : int32_t {
    AUTH_ALGO_NONE = 0,
    AUTH_ALGO_RSA = 1,
    AUTH_ALGO_MLDSA_DRAFT1 = 2,
};

struct AuthAlgoName {
    int32_t id;
    const char* name;
};

// (classic, post-quantum) pair. `idField` is meaningful only in the rows of authSchemeTable;
// id() looks the pair up instead of reading it.
struct AuthScheme {
    int32_t idField = 0;
    AuthAlgo first = AUTH_ALGO_RSA;
    AuthAlgo second = AUTH_ALGO_NONE;

    // Scheme id of this pair; only pairs with a table row have one (hasId()).
    int32_t id() const;
    bool hasId() const;

    bool hasClassic() const { return first != AUTH_ALGO_NONE; }
    bool hasPQC() const { return second != AUTH_ALGO_NONE; }

    bool operator==(const AuthScheme& o) const { return first == o.first && second == o.second; }
};

// The schemes of one run: chipset half and device half.
struct KRVScheme {
    uint32_t reserved = 0;
    AuthScheme chipset;
    AuthScheme device;
};

extern const std::vector<AuthAlgoName> authAlgoNames;
extern const std::vector<AuthScheme> authSchemeTable;

class authalgo_error : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class authscheme_error : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

AuthAlgo parseAuthAlgo(const std::string& name);
AuthScheme parseAuthScheme(const std::string& text);

// Text form "classic,pqc" of a scheme, for messages and tests.
std::string toString(const AuthScheme& scheme);

}  // namespace data
