// Option records: defaults, value conversion, repeated options and the scheme getters.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "parser/CreateBootBlobs.h"
#include "parser/CreateDDRFWFIP.h"
#include "parser/CreateDeviceFIP.h"

namespace {

// The vector is taken by value, so adding the command word leaves the caller's list as it was. The
// tests treat a result of 0 as a successful parse.
int parseArgs(parser::Base& p, std::vector<const char*> args)
{
    // The command word goes first as argv[0], so the parser reads the given arguments from argv[1]
    // on.
    args.insert(args.begin(), p.commandWord());
    return p.parse(static_cast<int>(args.size()), args.data());
}

// After a parse of only `args`, every option not in `given` reads null, 0, or its listed default.
template <class P>
void expectDefaults(std::vector<const char*> args, const std::set<std::string>& given, const std::set<std::string>& minusOne,
                    const std::set<std::string>& one)
{
    P p;
    ASSERT_EQ(parseArgs(p, args), 0);
    for (const parser::Option& o : p.optionTable()) {
        SCOPED_TRACE(o.longName);
        // Options named in given were set by the parse, so their values are not defaults.
        if (given.count(o.longName)) continue;
        // Each kind's target is read through its own pointer type; a String target holds a const
        // char*.
        switch (o.kind) {
        case parser::Option::String:
            EXPECT_EQ(*static_cast<const char**>(o.target), nullptr);
            break;
        case parser::Option::Long:
            EXPECT_EQ(*static_cast<long*>(o.target), 0);
            break;
        case parser::Option::Int:
        case parser::Option::Flag: {
            // A name in minusOne expects -1 and a name in one expects 1; minusOne is checked
            // first, so a name in both expects -1.
            int expected = minusOne.count(o.longName) ? -1 : one.count(o.longName) ? 1 : 0;
            EXPECT_EQ(*static_cast<int*>(o.target), expected);
            break;
        }
        }
    }
}

TEST(OptionTable, SizesNamesAndShapes)
{
    parser::CreateBootBlobs cbb;
    parser::CreateDDRFWFIP ddr;
    parser::CreateDeviceFIP dev;
    struct Case {
        parser::Base* p;
        size_t entries;
    };
    // For CreateDDRFWFIP's 31 entries the table has 32 rows; rows 2 to 30 (29 options) must carry
    // 29 distinct names and targets.
    for (const Case& c : {Case{&cbb, 124}, Case{&ddr, 31}, Case{&dev, 112}}) {
        SCOPED_TRACE(c.p->commandWord());
        const auto& table = c.p->poptTable();
        ASSERT_EQ(table.size(), c.entries + 1);  // and the terminator
        EXPECT_STREQ(table[0].longName, "help");
        EXPECT_EQ(table[0].shortName, '?');
        EXPECT_EQ(table[0].val, 1);
        EXPECT_EQ(table[0].arg, nullptr);
        EXPECT_STREQ(table[1].longName, "usage");
        EXPECT_EQ(table[1].val, 2);
        // The final row, at index entries, is the null-named terminator.
        EXPECT_EQ(table.back().longName, nullptr);
        std::set<std::string> names;
        std::set<void*> targets;
        for (size_t i = 2; i < c.entries; ++i) {
            names.insert(table[i].longName);
            targets.insert(table[i].arg);
            EXPECT_EQ(table[i].shortName, '\0');
            EXPECT_NE(table[i].arg, nullptr);
            // popt flag bits are high bits, so any of them would push argInfo above POPT_ARG_LONG.
            EXPECT_LE(table[i].argInfo, POPT_ARG_LONG);  // no popt flag bits
        }
        // The sets drop duplicates, so a size of entries - 2 means no two option rows share a name
        // or a target.
        EXPECT_EQ(names.size(), c.entries - 2);
        EXPECT_EQ(targets.size(), c.entries - 2);
    }
}

TEST(OptionTable, DescriptionsAndArgumentDescriptors)
{
    parser::CreateBootBlobs cbb;
    parser::CreateDeviceFIP dev;
    struct Case {
        parser::Base* p;
        const char* name;
        const char* descrip;
        const char* argDescrip;
    };
    const std::vector<Case> cases = {
        {&cbb, "infile-blob-bb1st-ref", "Input filename: 1st Boot Blob to provide referencing binaries (BL2, DvInitParams, CsInitParams, DDRFwData",
         "<INFILE-BLOB-BB1ST-REF>"},
        {&cbb, "infile-nonce-csinit-params", "Input file: nonce for \"chipset Initialization params\"", "<INFILE-NONCE-CSINIT-PARAMS>"},
        {&cbb, "infile-pubkey-device-root-3-pqc", "Input file: public key 3 of device rootcert (PQC)", "<INFILE-PUBKEY-DEVICE-ROOT-3-PQC>"},
        {&cbb, "val-szmin-default-areas", "MIN-SIZE-OF-DEFAULT-AREAS", "<MIN-SIZE-OF-DEFAULT-AREAS>"},
        {&cbb, "flag-enable-flashprot", "flag: enable FlashProt", "<FLAG-ENABLE-FLASHPROT>"},
        {&dev, "feature-enable-chipset-pubrsa-prot", "feature: enable chipset public RSA protection", "<FEATURE-ENCRYPT-CHIPSET-PUBRSA>"},
        {&dev, "cmd-signpipe-bl33-device-lvl3", "Command: signing pipe of Device Level-3 RSA (private) for bl33", "<CMD-SIGNPIPE-bl33-DEVICE-LVL3>"},
        {&dev, "infile-nonce-krnl-dvlvl3cert", "Input file: nonce for \"KRNL Device Level-3 Cert\"", "<INFILE-NONCE-KRNL-DVLVL3CERT>"},
        {&dev, "val-device-ree-vers", "DEVICE-REE-VERS", "<DEVICE-REE-VERS>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool found = false;
        for (const parser::Option& o : c.p->optionTable()) {
            // Options are looked up by long name; if none matches, found stays false and the check
            // after the loop fails.
            if (std::string(o.longName) == c.name) {
                found = true;
                EXPECT_STREQ(o.descrip, c.descrip);
                EXPECT_EQ(o.argDescrip, c.argDescrip);
            }
        }
        EXPECT_TRUE(found);
    }
}

TEST(OptionRecord, DefaultsOfEachCommand)
{
    // Each command gets one option so the parse succeeds. The two rootrsa index options default to
    // -1 and the three sign switches default to 1.
    expectDefaults<parser::CreateBootBlobs>({"--krv-family", "belm"}, {"krv-family"},
                                            {"chipset-rootrsa-index", "device-rootrsa-index"},
                                            {"switch-chipset-sign-bl2", "switch-chipset-sign-blob", "switch-device-sign-blob"});
    expectDefaults<parser::CreateDDRFWFIP>({"--krv-family", "ardo"}, {"krv-family"}, {}, {});
    expectDefaults<parser::CreateDeviceFIP>({"--header-layout", "mini"}, {"header-layout"}, {}, {});
}

TEST(OptionRecord, ValuesAsGiven)
{
    parser::CreateBootBlobs cbb;
    // "-2" is taken as the value of --device-rootrsa-index, not as an option.
    ASSERT_EQ(parseArgs(cbb, {"--krv-family", "gral", "--krv-family=fenn", "--chipset-rootrsa-index", "0x3",
                              "--switch-chipset-sign-blob", "0", "--flag-enable-flashprot", "--flag-enable-flashprot",
                              "--val-szmin-default-areas=010", "--device-rootrsa-index", "-2", "--outfile-bb1st", "out.bin"}),
              0);
    EXPECT_STREQ(cbb.opts.krvFamily, "fenn");  // the last occurrence wins
    // "0x3" is read as hex, giving 3.
    EXPECT_EQ(cbb.opts.chipsetRootrsaIndex, 3);
    EXPECT_EQ(cbb.opts.deviceRootrsaIndex, -2);
    EXPECT_EQ(cbb.opts.switchChipsetSignBlob, 0);
    // This switch was not given, so it keeps its default of 1.
    EXPECT_EQ(cbb.opts.switchChipsetSignBl2, 1);
    // Giving the flag twice still reads 1.
    EXPECT_EQ(cbb.opts.flagEnableFlashprot, 1);
    // A leading 0 marks octal, so "010" reads as 8.
    EXPECT_EQ(cbb.opts.valSzminDefaultAreas, 8);
    EXPECT_STREQ(cbb.opts.outfileBb1st, "out.bin");

    parser::CreateDDRFWFIP ddr;
    ASSERT_EQ(parseArgs(ddr, {"--switch-device-lvl1cert-vers-submask", "0x10", "--val-chipset-krv-vers", "0x100000005",
                              "--infile-ddrfw-lpddr4-2d", "fw.bin"}),
              0);
    EXPECT_EQ(ddr.opts.switchDeviceLvl1certVersSubmask, 16);
    // 0x100000005 needs 33 bits, so the value survives only in a long wider than 32 bits.
    EXPECT_EQ(ddr.opts.valChipsetKrvVers, 0x100000005L);
    EXPECT_STREQ(ddr.opts.infileDdrfwLpddr4_2d, "fw.bin");
    EXPECT_EQ(ddr.opts.infileDdrfwDdr3_1d, nullptr);

    parser::CreateDeviceFIP dev;
    ASSERT_EQ(parseArgs(dev, {"--size-payload-bl30", "0x16000", "--feature-enable-device-lvlx-pubrsa-prot"}), 0);
    // 0x16000 = 22 * 4096 = 90112.
    EXPECT_EQ(dev.opts.sizePayloadBl30, 90112);
    EXPECT_EQ(dev.opts.featureEnableDeviceLvlxPubrsaProt, 1);
    EXPECT_EQ(dev.opts.featureEnableChipsetPubrsaProt, 0);
    EXPECT_EQ(dev.opts.headerLayout, nullptr);
}

TEST(OptionRecord, SchemeTexts)
{
    parser::CreateBootBlobs absent;
    ASSERT_EQ(parseArgs(absent, {"--krv-family", "belm"}), 0);
    // Each getter returns an empty string when its option was not given.
    EXPECT_EQ(absent.chipsetAuthenAlgorithm(), "");
    EXPECT_EQ(absent.deviceAuthenAlgorithm(), "");
    EXPECT_EQ(absent.blobinDeviceAuthenAlgorithm(), "");

    parser::CreateDeviceFIP given;
    ASSERT_EQ(parseArgs(given, {"--chipset-authen-algorithm", "rsa,mldsa-draft1", "--device-authen-algorithm", "none,mldsa-draft1",
                                "--blobin-device-authen-algorithm", "rsa,none"}),
              0);
    // Given texts come back unchanged, commas included.
    EXPECT_EQ(given.chipsetAuthenAlgorithm(), "rsa,mldsa-draft1");
    EXPECT_EQ(given.deviceAuthenAlgorithm(), "none,mldsa-draft1");
    EXPECT_EQ(given.blobinDeviceAuthenAlgorithm(), "rsa,none");

    parser::CreateDDRFWFIP none;
    ASSERT_EQ(parseArgs(none, {"--krv-family", "ardo"}), 0);
    EXPECT_EQ(none.chipsetAuthenAlgorithm(), "");
    EXPECT_EQ(none.deviceAuthenAlgorithm(), "");
    EXPECT_EQ(none.blobinDeviceAuthenAlgorithm(), "");
}

}  // namespace
