// A window with Cyrillic text, a table and a chart, a file saved the safe way, the printers and the
// SQL drivers listed; with --print FONT [MARK] a page printed to the default printer instead.
#include <QApplication>
#include <QChartView>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

// Flushing after each line keeps earlier output visible in a pipe or log even if a later step
// hangs or crashes.
static void say(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

static int printPage(const QString& family, const QString& mark) {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    say("default printer: " + info.printerName());
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("probe"));
    QPainter painter;
    if (!painter.begin(&printer)) {
        say("print: begin failed");
        return 1;
    }
    painter.setFont(QFont(family, 14));
    // The position is in printer pixels while the font is in points: at 600 dpi, (300, 600) is
    // half an inch across and one inch down to the baseline. Passing both strings to one arg call
    // keeps a %1 inside either from being replaced again.
    painter.drawText(QPointF(300, 600), QStringLiteral("Квитанция №7 от 04.01.2027 (%1) %2").arg(family, mark));
    painter.end();
    say("print: done");
    return 0;
}

// Says when the window is first painted, then closes it PROBE_SHOW_MS later.
class FirstPaint : public QObject {
public:
    // Both are kept as references, so the clock and the application must outlive this object.
    FirstPaint(QElapsedTimer& clock, QApplication& app) : m_clock(clock), m_app(app) {}
    bool eventFilter(QObject* object, QEvent* event) override {
        // Later repaints must not start further timers, so only the first one counts.
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            say(QStringLiteral("painted after %1 ms").arg(m_clock.elapsed()));
            // An unset, non-numeric, zero or negative value gives 0 or less and falls back to 300
            // ms; 1500 keeps the window for 1500 ms.
            const int ms = qEnvironmentVariableIntValue("PROBE_SHOW_MS");
            QTimer::singleShot(ms > 0 ? ms : 300, &m_app, [this] {
                say(QStringLiteral("closing after %1 ms").arg(m_clock.elapsed()));
                m_app.quit();
            });
        }
        // The base class returns false, which lets the window go on to handle the paint event
        // itself.
        return QObject::eventFilter(object, event);
    }

private:
    QElapsedTimer& m_clock;
    QApplication& m_app;
    bool m_seen = false;
};

int main(int argc, char** argv) {
    QElapsedTimer clock;
    // Started before QApplication is built, so the reported times include Qt's own startup.
    clock.start();
    QApplication app(argc, argv);
    say("platform: " + QGuiApplication::platformName());
    say("style: " + QApplication::style()->name());
    say("sql drivers: " + QSqlDatabase::drivers().join(' '));
    say("printers: " + QPrinterInfo::availablePrinterNames().join(", "));
    const QStringList args = app.arguments();
    // With --print but no font, the run goes on to the window. A missing mark is fine, as value(3)
    // then gives an empty string.
    if (args.size() > 2 && args.at(1) == QLatin1String("--print"))
        return printPage(args.at(2), args.value(3));

    QSaveFile file(QDir::temp().filePath(QStringLiteral("probe-файл.txt")));
    file.open(QIODevice::WriteOnly);
    file.write("saved\r\n");
    // QSaveFile writes to a temporary file, and only commit puts it in place under the final name.
    say(QStringLiteral("save: %1").arg(file.commit() ? "committed" : file.errorString()));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Проба"));
    // The layout hands its widgets to the window, which deletes them, so nothing here is deleted
    // by hand.
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Приём телефона в ремонт")));
    auto* table = new QTableWidget(3, 2);
    table->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Модель")});
    table->setItem(0, 1, new QTableWidgetItem(QStringLiteral("Нокиа 3310")));
    layout->addWidget(table);
    auto* series = new QLineSeries;
    series->append({{1, 3}, {2, 5}, {3, 4}});
    auto* chart = new QChart;
    chart->addSeries(series);
    // Axes are built from the series already in the chart, so this has to follow addSeries.
    chart->createDefaultAxes();
    auto* view = new QChartView(chart);
    view->setMinimumHeight(160);
    layout->addWidget(view);
    window.resize(420, 420);
    FirstPaint firstPaint(clock, app);
    // Installed before show, so the first paint can't be missed; firstPaint stays alive through
    // exec, which the timer's callback relies on.
    window.installEventFilter(&firstPaint);
    window.show();
    const int rc = app.exec();
    say(QStringLiteral("event loop left after %1 ms").arg(clock.elapsed()));
    return rc;
}
