// The read-only file on Windows: its read-only attribute (set through Qt's permissions) stops every
// user alike, so there is no owner to change.
#include "writefailures.h"

void WriteFailureScope::makeReadOnly() {}

void WriteFailureScope::giveOwnersBack() {}
