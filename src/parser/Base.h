#pragma once

#include <popt.h>

#include <string>
#include <vector>

namespace parser {

// One row of a command's option table. The popt table is built from these rows; the target
// points into the parser's own option record.
struct Option {
    enum Kind : unsigned { Flag = POPT_ARG_NONE, String = POPT_ARG_STRING, Int = POPT_ARG_INT, Long = POPT_ARG_LONG };

    const char* longName;
    Kind kind;
    void* target;
    const char* descrip;
    std::string argDescrip;  // "<LONG-NAME>" unless the row gives its own
};

// The option parser and option record of one command. parse() either consumes every argument
// as an option and returns 0, or prints what went wrong and ends the process with status 255.
class Base {
public:
    virtual ~Base();
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;

    // argv[0] is the command word, the options follow it.
    int parse(int argc, const char** argv);

    // The scheme option texts, empty when absent (or when the command has no such option).
    virtual std::string chipsetAuthenAlgorithm() const { return {}; }
    virtual std::string deviceAuthenAlgorithm() const { return {}; }
    virtual std::string blobinDeviceAuthenAlgorithm() const { return {}; }

    const char* commandWord() const { return commandWord_; }

    // The command's options after help and usage, in help order, targeting this parser's record.
    virtual std::vector<Option> optionTable() = 0;

    // The complete popt table (help, usage, the command's options, terminator), built afresh.
    const std::vector<poptOption>& poptTable();

protected:
    explicit Base(const char* commandWord);

    static Option str(const char* name, const char** field, const char* descrip, const char* argDescrip = nullptr);
    static Option i32(const char* name, int* field, const char* descrip, const char* argDescrip = nullptr);
    static Option i64(const char* name, long* field, const char* descrip, const char* argDescrip = nullptr);
    static Option flag(const char* name, int* field, const char* descrip, const char* argDescrip = nullptr);

    static std::string text(const char* s) { return s ? std::string(s) : std::string(); }

private:
    void buildTable();
    [[noreturn]] void printHelpAndExit();
    [[noreturn]] void exitWithHelp();
    // popt's own line for a refused option ("<argument>: <error text>"), then the help.
    [[noreturn]] void exitWithBadOption(int error);

    const char* commandWord_;
    std::string otherHelp_;
    std::vector<const char*> argv_;  // the vector popt reads, kept as long as its context
    std::vector<Option> rows_;
    std::vector<poptOption> table_;
    poptContext ctx_ = nullptr;
    std::vector<char*> strings_;  // every text popt stored into the record, freed with the parser
};

}  // namespace parser
