// The busy cursor as a person sees it on the screen. A save held up (its journal waits for another
// connection's write on "orlakt.db", as it would for a slow disk) shows the wait cursor over the
// windows while it lasts, and the window's own cursor once it is done. The windows run on the xcb
// platform on an X server of the test's own (Xvfb), and the cursor is read from that server, where
// the user's eyes are; without Xvfb the test is skipped.
#include "core/sqlite.h"
#include "register/windows/unit1.h"
#include "testsupport.h"

#include <QApplication>
#include <QCursor>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

// An X server of the test's own: Xvfb picks a free display and writes its number to stdout.
struct XServer {
    QProcess process;
    QString display;
    QString whyNot;

    XServer() {
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                       QStringLiteral("tcp")});
        if (!process.waitForStarted(5000)) {
            whyNot = QStringLiteral("Xvfb cannot be started: ") + process.errorString();
            return;
        }
        QByteArray out;
        while (!out.contains('\n') && process.waitForReadyRead(10000))
            out += process.readAllStandardOutput();
        if (!out.contains('\n')) {
            whyNot = QStringLiteral("Xvfb gave no display: ") +
                     QString::fromLocal8Bit(process.readAllStandardError());
            return;
        }
        display = QLatin1Char(':') + QString::fromLatin1(out.trimmed());
    }
    ~XServer() {
        process.terminate();
        process.waitForFinished(5000);
    }
};

XServer* g_x = nullptr;

// What the X server shows as the pointer's image, to tell two cursors apart.
struct Shape {
    int width = 0;
    int height = 0;
    size_t pixels = 0;
    bool operator==(const Shape&) const = default;
};

// A connection of its own to the X server, usable from any one thread.
class PointerView {
public:
    PointerView() : m_dpy(XOpenDisplay(qPrintable(g_x->display))) {}
    ~PointerView() {
        if (m_dpy)
            XCloseDisplay(m_dpy);
    }
    PointerView(const PointerView&) = delete;
    PointerView& operator=(const PointerView&) = delete;
    bool ok() const { return m_dpy; }

    void pointTo(const QWidget& w) {
        XWarpPointer(m_dpy, None, Window(w.winId()), 0, 0, 0, 0, w.width() / 2, w.height() / 2);
        XSync(m_dpy, False);
    }
    Shape shape() {
        XSync(m_dpy, False);
        XFixesCursorImage* image = XFixesGetCursorImage(m_dpy);
        if (!image)
            return {};
        Shape s{image->width, image->height, 0};
        const size_t n = size_t(image->width) * size_t(image->height);
        for (size_t i = 0; i < n; ++i)
            s.pixels = s.pixels * 31u + size_t(image->pixels[i]);
        XFree(image);
        return s;
    }

private:
    Display* m_dpy;
};

// The window's events handled, and the X server caught up with what Qt sent it.
void settle(PointerView& screen) {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QTest::qWait(20);
    }
    screen.shape();
}

struct Register : Fixture {
    Register() {
        writeFile("base.dat", fileOf({1, 2, 3}, 20));
        start();
        tick();
    }
};

} // namespace

class TestBusyCursor : public QObject {
    Q_OBJECT
private slots:
    void init() {
        if (!g_x->whyNot.isEmpty())
            QSKIP(qPrintable(g_x->whyNot));
    }

    void aSaveHeldUpShowsTheWaitCursor_data() {
        QTest::addColumn<QString>("step");
        QTest::newRow("an intake") << QStringLiteral("intake");
        QTest::newRow("a deletion") << QStringLiteral("deletion");
    }
    void aSaveHeldUpShowsTheWaitCursor() {
        QFETCH(QString, step);
        Register f;
        TForm1& m = f.main();
        m.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m));
        PointerView screen;
        QVERIFY(screen.ok());
        screen.pointTo(m);
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        settle(screen);
        const Shape waiting = screen.shape();
        QGuiApplication::restoreOverrideCursor();

        takeIn(f, QStringLiteral("Петров")); // the register's database made, no wait yet
        QVERIFY(QFileInfo::exists(f.path(QStringLiteral("orlakt.db"))));
        screen.pointTo(m);
        settle(screen);
        const Shape own = screen.shape();
        QVERIFY2(!(waiting == own), "the X server shows the wait cursor as the window's own");

        // Another connection writes in the database; the save's journal waits for it (up to five
        // seconds) while the watcher looks at the screen, and ends the write once it saw the wait
        // cursor, or gave up looking.
        Result<sql::Database> other = sql::Database::open(f.path(QStringLiteral("orlakt.db")),
                                                          sql::Database::Open::Existing);
        QVERIFY(other);
        QVERIFY(other->exec("begin exclusive"));
        std::atomic<bool> seen = false;
        std::thread watcher([&] {
            PointerView eyes;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (eyes.ok() && std::chrono::steady_clock::now() < until) {
                if (eyes.shape() == waiting) {
                    seen = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            (void)other->exec("commit");
        });
        if (step == QLatin1String("intake")) {
            takeIn(f, QStringLiteral("Сидоров"));
        } else {
            m.StringGrid1->setRow(2);
            f.prompts.answerConfirm(true);
            m.BitBtn1->click();
        }
        watcher.join();
        QVERIFY2(seen, "no wait cursor on the screen while the save was held up");
        // Done: the window's own cursor again, and the save whole with its journal.
        screen.pointTo(m);
        settle(screen);
        QCOMPARE(screen.shape(), own);
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(f.prompts.messages(), QStringList());
        const QByteArray stored = f.readFile(QStringLiteral("base.dat"));
        if (step == QLatin1String("intake"))
            QVERIFY(stored.contains("\xd1\xe8\xe4\xee\xf0\xee\xe2")); // "Сидоров" in Windows-1251
        else
            QCOMPARE(m.RecordCount, 3);
    }
};

int main(int argc, char** argv) {
    XServer x;
    g_x = &x;
    if (x.whyNot.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DISPLAY", x.display.toLocal8Bit());
    }
    QApplication app(argc, argv);
    TestBusyCursor test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_busy_cursor.moc"
