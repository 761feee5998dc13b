#include "register/search.h"
