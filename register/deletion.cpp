#include "register/deletion.h"
