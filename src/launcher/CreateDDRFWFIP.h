#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "data/Buffer.h"
#include "launcher/Base.h"
#include "parser/CreateDDRFWFIP.h"

namespace helper {
class ProtKey;
}  // namespace helper

namespace launcher {

// The command "create-ddrfw-fip": up to six DDR firmware images, each in a doubly signed,
// optionally encrypted and checksummed data block, in one FIP for the family ardo.
class CreateDDRFWFIP : public Command<parser::CreateDDRFWFIP> {
public:
    static constexpr size_t kTypes = ddrTypes.size();
    static constexpr uint64_t kFirmwareSize = 0x9000;
    static constexpr uint64_t kBlockSize = 0x9600;
    static constexpr uint64_t kSlotSize = 0xA000;
    static constexpr uint64_t kFipSize = 0x40000;

    CreateDDRFWFIP();
    ~CreateDDRFWFIP() override;

    int run() override;


private:
    // Inputs and the FIP of the run; each stays empty (null) when its option is absent.
    std::array<std::unique_ptr<data::Buffer>, kTypes> firmware;
    std::unique_ptr<data::Buffer> fip;
    std::unique_ptr<data::Buffer> fipTemplate;
    helper::SigningKeys chipsetLvl1Signer;  // RSA only: the FIP's blocks are "rsa,none"
    helper::SigningKeys deviceLvl1Signer;
    std::array<std::unique_ptr<helper::ProtKey>, kTypes> protKeys;
    std::array<std::unique_ptr<data::Buffer>, kTypes> nonces;

    void checkFamily();
    void loadFirmware();
    void loadProtKeysAndNonces();
    void createTemplate();
    void applyTemplate();
    void buildFIP();

    std::array<const char*, kTypes> firmwarePaths() const;
    std::array<const char*, kTypes> protKeyPaths() const;
    std::array<const char*, kTypes> noncePaths() const;
};

}  // namespace launcher
