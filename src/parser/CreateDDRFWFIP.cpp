/*
 * Builds the option rows of create-ddrfw-fip: one row per field of its option record, in the order
 * help lists them, each row carrying the address of that field so that popt writes the parsed
 * value into it during parse(). Base wraps these rows with help, usage and a terminator to form
 * the popt table.
 */
#include "parser/CreateDDRFWFIP.h"

namespace parser {

// Builds a new vector on each call; every call yields rows pointing at the same fields of this
// parser's opts.
std::vector<Option> CreateDDRFWFIP::optionTable()
{
    // A reference, not a copy: the addresses taken below must be those of this parser's own opts,
    // the record popt fills in during parse().
    auto& o = opts;
    // Rows without a fourth argument get the "<LONG-NAME>" placeholder in help, while krv-family
    // and the four i64 values name their own. The switch row is an i32, so it takes a number such
    // as 0 or 1 rather than acting as a bare flag. Rows follow the record's field order: the six
    // images, the two level-1 signers and pipe, then six keys and six nonces.
    return {
        str("krv-family", &o.krvFamily, "KRV family", "<ardo>"),
        str("infile-template-ddrfw-fip", &o.infileTemplateDdrfwFip, "Input file: template of DDR Firmware FIP"),
        str("infile-ddrfw-ddr3-1d", &o.infileDdrfwDdr3_1d, "Input file: DDR Firmware DDR3-1D"),
        str("infile-ddrfw-ddr4-1d", &o.infileDdrfwDdr4_1d, "Input file: DDR Firmware DDR4-1D"),
        str("infile-ddrfw-ddr4-2d", &o.infileDdrfwDdr4_2d, "Input file: DDR Firmware DDR4-2D"),
        str("infile-ddrfw-lpddr3-1d", &o.infileDdrfwLpddr3_1d, "Input file: DDR Firmware LPDDR3-1D"),
        str("infile-ddrfw-lpddr4-1d", &o.infileDdrfwLpddr4_1d, "Input file: DDR Firmware LPDDR4-1D"),
        str("infile-ddrfw-lpddr4-2d", &o.infileDdrfwLpddr4_2d, "Input file: DDR Firmware LPDDR4-2D"),
        str("infile-signkey-chipset-lvl1", &o.infileSignkeyChipsetLvl1, "Input file: signing key of Chipset Level-1 RSA (private)"),
        str("infile-signkey-device-lvl1", &o.infileSignkeyDeviceLvl1, "Input file: signing key of Device Level-1 RSA (private)"),
        str("cmd-signpipe-device-lvl1", &o.cmdSignpipeDeviceLvl1, "Command: signing pipe of Device Level-1 RSA (private)"),
        str("infile-aes256-ddrfw-ddr3-1d", &o.infileAes256DdrfwDdr3_1d, "Input file: 256-bit ProtKey for DDRFW DDR3-1D"),
        str("infile-aes256-ddrfw-ddr4-1d", &o.infileAes256DdrfwDdr4_1d, "Input file: 256-bit ProtKey for DDRFW DDR4-1D"),
        str("infile-aes256-ddrfw-ddr4-2d", &o.infileAes256DdrfwDdr4_2d, "Input file: 256-bit ProtKey for DDRFW DDR4-2D"),
        str("infile-aes256-ddrfw-lpddr3-1d", &o.infileAes256DdrfwLpddr3_1d, "Input file: 256-bit ProtKey for DDRFW LPDDR3-1D"),
        str("infile-aes256-ddrfw-lpddr4-1d", &o.infileAes256DdrfwLpddr4_1d, "Input file: 256-bit ProtKey for DDRFW LPDDR4-1D"),
        str("infile-aes256-ddrfw-lpddr4-2d", &o.infileAes256DdrfwLpddr4_2d, "Input file: 256-bit ProtKey for DDRFW LPDDR4-2D"),
        str("infile-nonce-ddrfw-ddr3-1d", &o.infileNonceDdrfwDdr3_1d, "Input file: nonce for DDRFW DDR3-1D"),
        str("infile-nonce-ddrfw-ddr4-1d", &o.infileNonceDdrfwDdr4_1d, "Input file: nonce for DDRFW DDR4-1D"),
        str("infile-nonce-ddrfw-ddr4-2d", &o.infileNonceDdrfwDdr4_2d, "Input file: nonce for DDRFW DDR4-2D"),
        str("infile-nonce-ddrfw-lpddr3-1d", &o.infileNonceDdrfwLpddr3_1d, "Input file: nonce for DDRFW LPDDR3-1D"),
        str("infile-nonce-ddrfw-lpddr4-1d", &o.infileNonceDdrfwLpddr4_1d, "Input file: nonce for DDRFW LPDDR4-1D"),
        str("infile-nonce-ddrfw-lpddr4-2d", &o.infileNonceDdrfwLpddr4_2d, "Input file: nonce for DDRFW LPDDR4-2D"),
        i32("switch-device-lvl1cert-vers-submask", &o.switchDeviceLvl1certVersSubmask, "switch: Device Level-1 Certificate Vers Submask (0 - disabled, 1 - enabled)"),
        i64("val-device-krv-segid", &o.valDeviceKrvSegid, "DEVICE-KRV-SEGID", "<DEVICE-KRV-SEGID>"),
        i64("val-chipset-segid", &o.valChipsetSegid, "CHIPSET-SEGID", "<CHIPSET-SEGID>"),
        i64("val-device-krv-vers", &o.valDeviceKrvVers, "DEVICE-KRV-VERS", "<DEVICE-KRV-VERS>"),
        i64("val-chipset-krv-vers", &o.valChipsetKrvVers, "CHIPSET-KRV-VERS", "<CHIPSET-KRV-VERS>"),
        str("outfile-ddrfw-fip", &o.outfileDdrfwFip, "Output file: DDR Firmware FIP"),
    };
}

}  // namespace parser
