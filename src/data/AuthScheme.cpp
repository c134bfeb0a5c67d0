/*
 * Maps algorithm names to AuthAlgo values, parses "classic,pqc" text into an AuthScheme and finds
 * a pair's scheme id in authSchemeTable. parseAuthScheme refuses pairs in the wrong positions;
 * id() aborts for a pair without a row, so callers check hasId() first.
 */
#include "data/AuthScheme.h"

#include <cstdio>
#include <cstdlib>

namespace data {

const std::vector<AuthAlgoName> authAlgoNames = {
    {AUTH_ALGO_NONE, "none"},
    {AUTH_ALGO_RSA, "rsa"},
    {AUTH_ALGO_MLDSA_DRAFT1, "mldsa-draft1"},
};

// Only these two pairs have a scheme id: rsa,none is 0 and rsa,mldsa-draft1 is 2.
const std::vector<AuthScheme> authSchemeTable = {
    {0, AUTH_ALGO_RSA, AUTH_ALGO_NONE},
    {2, AUTH_ALGO_RSA, AUTH_ALGO_MLDSA_DRAFT1},
};

AuthAlgo parseAuthAlgo(const std::string& name)
{
    for (const auto& row : authAlgoNames) {
        if (name == row.name) {
            if (row.id < AUTH_ALGO_NONE || row.id > AUTH_ALGO_MLDSA_DRAFT1) {
                throw std::invalid_argument(std::to_string(row.id));
            }
            return static_cast<AuthAlgo>(row.id);
        }
    }
    // Names compare case-sensitively; an unknown name throws authalgo_error.
    throw authalgo_error(name);
}

AuthScheme parseAuthScheme(const std::string& text)
{
    if (text.empty()) {
        // Empty text yields the default pair rsa,none.
        return AuthScheme{};
    }
    auto comma = text.find(',');
    if (comma == std::string::npos) {
        throw authscheme_error(text);
    }
    AuthAlgo classic;
    AuthAlgo pqc;
    try {
        classic = parseAuthAlgo(text.substr(0, comma));
        pqc = parseAuthAlgo(text.substr(comma + 1));
    } catch (const authalgo_error&) {
        throw authscheme_error(text);
    }
    // MLDSA as the classic half, RSA as the PQC half, and none,none are refused;
    // "none,mldsa-draft1" passes here but has no table row, so hasId() is false.
    if (classic == AUTH_ALGO_MLDSA_DRAFT1 || pqc == AUTH_ALGO_RSA ||
        (classic == AUTH_ALGO_NONE && pqc == AUTH_ALGO_NONE)) {
        throw authscheme_error(text);
    }
    AuthScheme s;
    s.first = classic;
    s.second = pqc;
    return s;
}

bool AuthScheme::hasId() const
{
    for (const auto& row : authSchemeTable) {
        if (row.first == first && row.second == second) {
            return true;
        }
    }
    return false;
}

int32_t AuthScheme::id() const
{
    for (const auto& row : authSchemeTable) {
        if (row.first == first && row.second == second) {
            return row.idField;
        }
    }
    // Callers refuse schemes without an id before they lay anything out.
    std::fprintf(stderr, "internal error: scheme %s has no scheme id\n", toString(*this).c_str());
    std::abort();
}

std::string toString(const AuthScheme& scheme)
{
    auto name = [](AuthAlgo a) -> std::string {
        for (const auto& row : authAlgoNames) {
            if (row.id == a) return row.name;
        }
        // A value missing from the name table prints as its number.
        return std::to_string(static_cast<int>(a));
    };
    return name(scheme.first) + "," + name(scheme.second);
}

}  // namespace data
