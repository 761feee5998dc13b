// The busy cursor over all of the program's windows while a step of the window's thread runs that
// can take long enough to be seen: a save of a large register, the history read for a window.
// Nested ones keep it until the outermost ends.
#pragma once

#include <QGuiApplication>

class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};
