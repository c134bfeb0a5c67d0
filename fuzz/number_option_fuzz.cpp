// Number option values as the commands' option parsers take them: first byte chooses a command and
// one of its number options (from the command's own option table), the rest is the value text.
// An accepted text is a whole number in C notation, and the field holds that number.

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "parser/CreateBootBlobs.h"
#include "parser/CreateDDRFWFIP.h"
#include "parser/CreateDeviceFIP.h"

namespace {

std::unique_ptr<parser::Base> makeParser(unsigned which)
{
    switch (which % 3) {
        case 0: return std::make_unique<parser::CreateBootBlobs>();
        case 1: return std::make_unique<parser::CreateDDRFWFIP>();
        default: return std::make_unique<parser::CreateDeviceFIP>();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::init();
    if (size < 1) return 0;
    std::string value(reinterpret_cast<const char*>(data + 1), size - 1);
    if (value.find('\0') != std::string::npos) return 0;  // a command-line argument holds no zero byte

    auto p = makeParser(data[0]);
    std::vector<parser::Option> numbers;
    for (const parser::Option& o : p->optionTable()) {
        if (o.kind == parser::Option::Int || o.kind == parser::Option::Long) numbers.push_back(o);
    }
    if (numbers.empty()) return 0;
    const parser::Option& opt = numbers[(data[0] / 3) % numbers.size()];
    const std::string name = std::string("--") + opt.longName;
    const char* argv[] = {p->commandWord(), name.c_str(), value.c_str(), nullptr};
    try {
        p->parse(3, argv);
    } catch (const fuzzsupport::RunEnded&) {
        return 0;
    }

    const long got = opt.kind == parser::Option::Int ? *static_cast<int*>(opt.target) : *static_cast<long*>(opt.target);
    errno = 0;
    char* end = nullptr;
    const long long expect = std::strtoll(value.c_str(), &end, 0);
    if (value.empty() || errno != 0 || end == value.c_str() || *end != '\0' || expect != got) {
        fuzzsupport::meaningBroken("accepted number text does not give its value");
    }
    return 0;
}
