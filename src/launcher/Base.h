#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "data/AuthScheme.h"
#include "parser/Base.h"

namespace launcher {

// What every command has: its word, its description, its option parser, the chip family of the
// run and the authentication scheme pairs; plus the version sub-masks of the chip family.
class Base {
public:
    // The version sub-masks 0 to 3 of the selected chip family.
    struct __submask_info {
        uint32_t submask[4];
    };
    // Empty until a driver selects a chip family (selectSubmaskInfo).
    static std::shared_ptr<__submask_info> submaskInfo;

    static constexpr int32_t kFamilyFenn = 4;

    // Makes (or replaces) the process-wide sub-mask record for the chip family index.
    static void selectSubmaskInfo(int32_t family);

    virtual ~Base() = default;
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;

    // Forwards to the option parser: 0, or the process has ended.
    virtual int parseOptions(int argc, const char** argv);
    // The command driver: returns 0; every failure ends the process instead.
    virtual int run() = 0;
    // Sets `scheme` and `schemeBlobIn` from the parser's three scheme texts.
    virtual void setupAuthSchemes();

    // value &= sub-mask K; mask = sub-mask K (for fenn with the upper half-word set as well).
    void applySubmask0(uint32_t& value, uint32_t& mask) const { applySubmask(0, value, mask); }
    void applySubmask1(uint32_t& value, uint32_t& mask) const { applySubmask(1, value, mask); }
    void applySubmask2(uint32_t& value, uint32_t& mask) const { applySubmask(2, value, mask); }
    void applySubmask3(uint32_t& value, uint32_t& mask) const { applySubmask(3, value, mask); }

    std::string name;
    std::string description;
    std::unique_ptr<parser::Base> parser;
    int32_t family = -1;
    std::shared_ptr<data::KRVScheme> scheme;
    std::shared_ptr<data::KRVScheme> schemeBlobIn;

protected:
    Base() = default;

    // Ends a run of a command whose driver this build does not have.
    [[noreturn]] void notAvailable() const;

private:
    void applySubmask(int k, uint32_t& value, uint32_t& mask) const;
};

}  // namespace launcher
