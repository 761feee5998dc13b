#include "settings/colorfile.h"
