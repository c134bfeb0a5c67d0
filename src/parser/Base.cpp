#include "parser/Base.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "helper/Failure.h"

namespace parser {

namespace {

// popt hands back string options with this value plus the row index, so that the parser can
// take ownership of each stored copy (a repeated option replaces the field's earlier text).
constexpr int kStringValueBase = 0x1000;
// Number options come back the same way, so that their text can be checked more strictly than
// popt does (popt takes an empty text as 0, skips leading blanks and clamps 64-bit values).
constexpr int kNumberValueBase = 0x2000;

constexpr const char* kProgramName = "vorn-imagetool";

constexpr int kHelpValue = 1;
constexpr int kUsageValue = 2;

std::string defaultArgDescrip(const char* name)
{
    std::string s = "<";
    for (const char* p = name; *p; ++p) {
        s += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    }
    return s + ">";
}

// 0 when the text is a whole number of the option's type, else the popt error code for it.
int numberError(const char* text, Option::Kind kind)
{
    if (text == nullptr || *text == '\0' || std::isspace(static_cast<unsigned char>(*text))) {
        return POPT_ERROR_BADNUMBER;
    }
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 0);
    if (*end != '\0') {
        return POPT_ERROR_BADNUMBER;
    }
    if (errno == ERANGE || (kind == Option::Int && (value < INT_MIN || value > INT_MAX))) {
        return POPT_ERROR_OVERFLOW;
    }
    return 0;
}

Option row(const char* name, Option::Kind kind, void* field, const char* descrip, const char* argDescrip)
{
    return Option{name, kind, field, descrip, argDescrip ? std::string(argDescrip) : defaultArgDescrip(name)};
}

}  // namespace

Base::Base(const char* commandWord) : commandWord_(commandWord), otherHelp_(std::string(commandWord) + " [OPTION...]\n") {}

Base::~Base()
{
    if (ctx_) {
        poptFreeContext(ctx_);
    }
    for (char* s : strings_) {
        std::free(s);
    }
}

Option Base::str(const char* name, const char** field, const char* descrip, const char* argDescrip)
{
    return row(name, Option::String, field, descrip, argDescrip);
}

Option Base::i32(const char* name, int* field, const char* descrip, const char* argDescrip)
{
    return row(name, Option::Int, field, descrip, argDescrip);
}

Option Base::i64(const char* name, long* field, const char* descrip, const char* argDescrip)
{
    return row(name, Option::Long, field, descrip, argDescrip);
}

Option Base::flag(const char* name, int* field, const char* descrip, const char* argDescrip)
{
    return row(name, Option::Flag, field, descrip, argDescrip);
}

const std::vector<poptOption>& Base::poptTable()
{
    if (table_.empty()) {
        buildTable();
    }
    return table_;
}

void Base::buildTable()
{
    rows_ = optionTable();
    table_.clear();
    table_.push_back({"help", '?', POPT_ARG_NONE, nullptr, kHelpValue, "Show this help message", nullptr});
    table_.push_back({"usage", '\0', POPT_ARG_NONE, nullptr, kUsageValue, "Display brief usage message", nullptr});
    for (size_t i = 0; i < rows_.size(); ++i) {
        const Option& o = rows_[i];
        int val = 0;
        if (o.kind == Option::String) {
            val = kStringValueBase + static_cast<int>(i);
        } else if (o.kind == Option::Int || o.kind == Option::Long) {
            val = kNumberValueBase + static_cast<int>(i);
        }
        table_.push_back({o.longName, '\0', o.kind, o.target, val, o.descrip, o.argDescrip.c_str()});
    }
    table_.push_back(POPT_TABLEEND);
}

void Base::exitWithHelp()
{
    poptPrintHelp(ctx_, stderr, 0);
    helper::Failure::exitRun();
}

void Base::printHelpAndExit()
{
    poptPrintHelp(ctx_, stderr, 0);
    std::fputc('\n', stdout);
    helper::Failure::exitRun();
}

int Base::parse(int argc, const char** argv)
{
    if (ctx_) {
        poptFreeContext(ctx_);
    }
    buildTable();
    // popt's help opens with "Usage:" and the name in argv[0], then the other-help text: the program's
    // name stands in for the command word there, so that the line reads "Usage: vorn-imagetool <command>".
    argv_.assign(argv, argv + argc);
    argv_.push_back(nullptr);
    if (argc > 0) {
        argv_[0] = kProgramName;
    }
    ctx_ = poptGetContext(nullptr, argc, argv_.data(), table_.data(), 0);
    poptSetOtherOptionHelp(ctx_, otherHelp_.c_str());

    if (argc <= 1) {
        printHelpAndExit();
    }

    int rc;
    while ((rc = poptGetNextOpt(ctx_)) >= kStringValueBase) {
        if (rc >= kNumberValueBase) {
            // popt stored its reading of the number; refuse what it let through.
            char* text = poptGetOptArg(ctx_);
            const int error = numberError(text, rows_[static_cast<size_t>(rc - kNumberValueBase)].kind);
            std::free(text);
            if (error != 0) {
                exitWithBadOption(error);
            }
            continue;
        }
        // popt stored a fresh copy of the argument in the field; keep it owned.
        auto** field = static_cast<char**>(rows_[static_cast<size_t>(rc - kStringValueBase)].target);
        strings_.push_back(*field);
    }

    if (rc == kHelpValue) {
        printHelpAndExit();
    }
    if (rc >= 0) {
        std::fprintf(stderr, "Unexpected option %d\n", rc);
        helper::Failure::exitRun();
    }
    if (rc == -1) {
        if (poptPeekArg(ctx_) != nullptr) {
            std::printf("Unknown arg: \"%s\"\n\n", poptGetArg(ctx_));
            std::fflush(stdout);
            exitWithHelp();
        }
        return 0;
    }
    exitWithBadOption(rc);
}

void Base::exitWithBadOption(int error)
{
    std::fprintf(stderr, "%s: %s\n\n", poptBadOption(ctx_, POPT_BADOPTION_NOALIAS), poptStrerror(error));
    exitWithHelp();
}

}  // namespace parser
