// The printer text device.
#include "toolkit/printer.h"
