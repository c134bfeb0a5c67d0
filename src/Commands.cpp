/*
 * Defines one static instance of each command and the constant table of pointers to them; the
 * three initialisers must match commandCount and the usage order.
 */
#include "Commands.h"

#include "launcher/CreateBootBlobs.h"
#include "launcher/CreateDDRFWFIP.h"
#include "launcher/CreateDeviceFIP.h"

namespace launcher {

namespace {
CreateBootBlobs createBootBlobs;
CreateDDRFWFIP createDDRFWFIP;
CreateDeviceFIP createDeviceFIP;
}  // namespace

Base* const commandTable[commandCount] = {&createBootBlobs, &createDDRFWFIP, &createDeviceFIP};

}  // namespace launcher
