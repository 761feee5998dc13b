#include "printing/layouts.h"
