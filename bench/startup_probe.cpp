// Times one whole start of a program from outside it, as the X server sees it: the program is
// started, and the probe waits for the first drawing into its main window (the first paint, reported
// by the X DAMAGE extension for the whole screen). With --press X,Y it then presses the first mouse button at
// (X, Y) of that window through XTEST, as a person would, and waits for the window to draw the answer
// there: a small area around the point (a push button drawn pressed). The pointer then leaves the
// window before the button is let go, so that nothing is clicked, and the program is ended with
// SIGTERM. The program is not changed and knows nothing of it.
//   startup_probe [--press X,Y] COMMAND [ARGUMENT...]
// Prints the microseconds from the start to the first paint, and with --press to the answer:
//   paint 81234 answer 83456
// Needs a display of its own (DISPLAY) with no window manager and no other client drawing on it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

long long microsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

// A window made and gone again before the probe looked at it is not an error here.
int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

// Waits up to `ms` for an event; false when none came.
bool waitForEvent(Display* display, int ms) {
    if (XPending(display) > 0)
        return true;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    return ::poll(&fd, 1, ms) > 0 && XPending(display) > 0;
}

// The process that made `window`, as its toolkit says (_NET_WM_PID); 0 when it does not say.
long ownerOf(Display* display, Window window) {
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success &&
        data && format == 32 && items == 1)
        pid = long(*reinterpret_cast<const unsigned long*>(data));
    if (data)
        XFree(data);
    return pid;
}

pid_t child = 0;
Display* display = nullptr;
bool pressed = false;
volatile std::sig_atomic_t stopped = 0;

void stop(int) {
    stopped = 1;
}

// Lets the mouse button go away from every window: a button left down would hold the next start's
// pointer.
void letGo() {
    if (!pressed)
        return;
    XTestFakeMotionEvent(display, -1, 0, 0, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    pressed = false;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "startup_probe: %s\n", what);
    if (display)
        letGo();
    if (child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    int first = 1;
    bool press = false;
    int pressX = 0, pressY = 0;
    if (argc > 2 && std::strcmp(argv[1], "--press") == 0) {
        if (std::sscanf(argv[2], "%d,%d", &pressX, &pressY) != 2)
            fail("--press takes X,Y");
        press = true;
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: startup_probe [--press X,Y] COMMAND [ARGUMENT...]\n");
        return 2;
    }
    // A display just started, or one busy with a loaded machine, may not take a client at once.
    for (int i = 0; i < 100 && !(display = XOpenDisplay(nullptr)); ++i)
        ::poll(nullptr, 0, 50);
    if (!display)
        fail("no display");
    XSetErrorHandler(ignoreErrors);
    int damageEvent = 0, damageError = 0, xtestEvent = 0, xtestError = 0, major = 0, minor = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError))
        fail("the display has no DAMAGE extension");
    if (press && !XTestQueryExtension(display, &xtestEvent, &xtestError, &major, &minor))
        fail("the display has no XTEST extension");
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    // Watched before the program starts, so that no drawing of its windows comes before the watch.
    const Damage screen = XDamageCreate(display, root, XDamageReportRawRectangles);
    XSync(display, False);

    struct sigaction action {};
    action.sa_handler = stop; // ended itself, the probe ends the program it started too
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    const Clock::time_point start = Clock::now();
    if (const int e = posix_spawnp(&child, argv[first], nullptr, nullptr, argv + first, environ); e != 0) {
        child = 0;
        fail(std::strerror(e));
    }

    Window shown = 0; // the program's main window, once mapped
    XRectangle at{};  // where it lies on the screen
    long long paintUs = -1, answerUs = -1;
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(60);
    while (answerUs < 0 && (press || paintUs < 0)) {
        if (stopped)
            fail("stopped");
        if (Clock::now() > giveUp)
            fail("no answer within a minute");
        if (!waitForEvent(display, 50)) {
            if (::waitpid(child, nullptr, WNOHANG) == child) {
                child = 0;
                fail("the program ended before it answered");
            }
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && !shown && event.xmap.event == root) {
            XWindowAttributes a{};
            const long owner = ownerOf(display, event.xmap.window);
            if (XGetWindowAttributes(display, event.xmap.window, &a) && a.width >= 64 && a.height >= 64 &&
                (owner == child || owner == 0)) {
                shown = event.xmap.window;
                at = XRectangle{short(a.x), short(a.y), (unsigned short)(a.width), (unsigned short)(a.height)};
            }
            continue;
        }
        if (event.type != damageEvent + XDamageNotify || !shown)
            continue;
        // What was drawn, on the screen: the root window's damage covers every window on it.
        const XRectangle& area = reinterpret_cast<const XDamageNotifyEvent&>(event).area;
        const auto inside = [&](int x, int y) {
            return area.x <= x && x < area.x + area.width && area.y <= y && y < area.y + area.height;
        };
        if (paintUs < 0) {
            if (area.x >= at.x + at.width || area.x + area.width <= at.x || area.y >= at.y + at.height ||
                area.y + area.height <= at.y)
                continue;
            paintUs = microsSince(start); // the first drawing into the main window
            if (press) {
                XTestFakeMotionEvent(display, -1, at.x + pressX, at.y + pressY, CurrentTime);
                XTestFakeButtonEvent(display, 1, True, CurrentTime);
                XFlush(display);
                pressed = true;
            }
            continue;
        }
        // The answer: a drawing over the point pressed, no larger than a control (not the whole window
        // drawn again).
        if (inside(at.x + pressX, at.y + pressY) && area.width * 2 <= at.width && area.height * 4 <= at.height)
            answerUs = microsSince(start);
    }
    letGo(); // away from the window: nothing is clicked
    ::kill(child, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100 && ::waitpid(child, &status, WNOHANG) != child; ++i)
        ::poll(nullptr, 0, 50);
    if (::waitpid(child, &status, WNOHANG) == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    XDamageDestroy(display, screen);
    XCloseDisplay(display);
    if (press)
        std::printf("paint %lld answer %lld\n", paintUs, answerUs);
    else
        std::printf("paint %lld\n", paintUs);
    return 0;
}
