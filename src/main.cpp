#include <cstring>

#include "Commands.h"
#include "Usage.h"
#include "launcher/RunFiles.h"

int main(int argc, char** argv)
{
    launcher::holdClosedStandardDescriptors();
    if (argc < 2 || argv[1][0] == '-') {
        printUsage();
        return -1;
    }
    for (launcher::Base* command : launcher::commandTable) {
        if (command->name == argv[1]) {
            // The command word takes the place of the program name for the option parser.
            if (command->parseOptions(argc - 1, const_cast<const char**>(argv + 1)) != 0) {
                return -1;
            }
            command->execute();
            return 0;
        }
    }
    printUsage();
    return -1;
}
