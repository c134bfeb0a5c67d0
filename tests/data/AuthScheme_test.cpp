// Authentication scheme texts, refusals and scheme ids.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/AuthScheme.h"

namespace {

using namespace data;

// Accepted texts map to the pair of algorithms they name; the empty text yields the default
// rsa,none.
TEST(ParseAuthScheme, AcceptedTexts)
{
    struct Case {
        const char* text;
        AuthAlgo first, second;
    };
    for (const Case& c : std::vector<Case>{
             {"", AUTH_ALGO_RSA, AUTH_ALGO_NONE},
             {"rsa,none", AUTH_ALGO_RSA, AUTH_ALGO_NONE},
             {"rsa,mldsa-draft1", AUTH_ALGO_RSA, AUTH_ALGO_MLDSA_DRAFT1},
             {"none,mldsa-draft1", AUTH_ALGO_NONE, AUTH_ALGO_MLDSA_DRAFT1},
         }) {
        SCOPED_TRACE(c.text);
        AuthScheme s = parseAuthScheme(c.text);
        EXPECT_EQ(s.first, c.first);
        EXPECT_EQ(s.second, c.second);
    }
}

TEST(ParseAuthScheme, RefusedTextsCarryTheWholeText)
{
    // Refusals cover a missing or extra part, spaces, upper case, a repeated algorithm, an unknown
    // name and orders not in the table; in each case the exception message is the input text
    // unchanged.
    for (const char* text : {"rsa", "none", "rsa,", ",none", "rsa, none", " rsa,none", "RSA,none", "rsa,NONE", "none,none", "none,rsa",
                             "rsa,rsa", "mldsa-draft1,none", "mldsa-draft1,mldsa-draft1", "mldsa-draft1,rsa", "rsa,none,none",
                             "rsa,mldsa-draft2", ","}) {
        SCOPED_TRACE(text);
        try {
            parseAuthScheme(text);
            ADD_FAILURE() << "accepted";
        } catch (const authscheme_error& e) {
            EXPECT_EQ(std::string(e.what()), text);
        } catch (...) {
            ADD_FAILURE() << "other exception";
        }
    }
}

TEST(ParseAuthAlgo, NamesAndUnknownName)
{
    EXPECT_EQ(parseAuthAlgo("none"), AUTH_ALGO_NONE);
    EXPECT_EQ(parseAuthAlgo("rsa"), AUTH_ALGO_RSA);
    EXPECT_EQ(parseAuthAlgo("mldsa-draft1"), AUTH_ALGO_MLDSA_DRAFT1);
    // parseAuthAlgo matches names case-sensitively, so "Rsa" is refused, and the authalgo_error
    // carries the name as given.
    try {
        parseAuthAlgo("Rsa");
        ADD_FAILURE() << "accepted";
    } catch (const authalgo_error& e) {
        EXPECT_STREQ(e.what(), "Rsa");
    }
}

TEST(AuthSchemeId, IdsOfTheAcceptedPairs)
{
    // The empty text and "rsa,none" share id 0, because they parse to the same pair.
    EXPECT_EQ(parseAuthScheme("rsa,none").id(), 0);
    EXPECT_EQ(parseAuthScheme("").id(), 0);
    EXPECT_EQ(parseAuthScheme("rsa,mldsa-draft1").id(), 2);
    EXPECT_TRUE(parseAuthScheme("rsa,mldsa-draft1").hasId());
    // The post-quantum-only scheme has no id; its users refuse it before asking for one.
    EXPECT_FALSE(parseAuthScheme("none,mldsa-draft1").hasId());
    // No row of authSchemeTable reports id 1, so the accepted ids in use are 0 and 2.
    for (const AuthScheme& row : authSchemeTable) {
        EXPECT_NE(row.id(), 1);
    }
}

}  // namespace
