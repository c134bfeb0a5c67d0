#pragma once

#include "parser/Base.h"

namespace parser {

// Option record of "create-ddrfw-fip": one field per option, named after it. Absent texts are null,
// numbers and flags hold their defaults.
struct CreateDDRFWFIPOptions {
    const char* krvFamily = nullptr;
    const char* infileTemplateDdrfwFip = nullptr;
    const char* infileDdrfwDdr3_1d = nullptr;
    const char* infileDdrfwDdr4_1d = nullptr;
    const char* infileDdrfwDdr4_2d = nullptr;
    const char* infileDdrfwLpddr3_1d = nullptr;
    const char* infileDdrfwLpddr4_1d = nullptr;
    const char* infileDdrfwLpddr4_2d = nullptr;
    const char* infileSignkeyChipsetLvl1 = nullptr;
    const char* infileSignkeyDeviceLvl1 = nullptr;
    const char* cmdSignpipeDeviceLvl1 = nullptr;
    const char* infileAes256DdrfwDdr3_1d = nullptr;
    const char* infileAes256DdrfwDdr4_1d = nullptr;
    const char* infileAes256DdrfwDdr4_2d = nullptr;
    const char* infileAes256DdrfwLpddr3_1d = nullptr;
    const char* infileAes256DdrfwLpddr4_1d = nullptr;
    const char* infileAes256DdrfwLpddr4_2d = nullptr;
    const char* infileNonceDdrfwDdr3_1d = nullptr;
    const char* infileNonceDdrfwDdr4_1d = nullptr;
    const char* infileNonceDdrfwDdr4_2d = nullptr;
    const char* infileNonceDdrfwLpddr3_1d = nullptr;
    const char* infileNonceDdrfwLpddr4_1d = nullptr;
    const char* infileNonceDdrfwLpddr4_2d = nullptr;
    int switchDeviceLvl1certVersSubmask = 0;
    long valDeviceKrvSegid = 0;
    long valChipsetSegid = 0;
    long valDeviceKrvVers = 0;
    long valChipsetKrvVers = 0;
    const char* outfileDdrfwFip = nullptr;
};

class CreateDDRFWFIP : public Base {
public:
    CreateDDRFWFIP() : Base("create-ddrfw-fip") {}

    CreateDDRFWFIPOptions opts;

    // The command has no scheme options: the three scheme getters of Base return empty texts.

    std::vector<Option> optionTable() override;
};

}  // namespace parser
