// The printer text device arithmetic.
#include "toolkit/printdevice.h"
