#include "intake/wording.h"
