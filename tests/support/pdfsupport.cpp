// Reading printed PDF files back with the poppler tools.
#include "pdfsupport.h"

#ifdef _WIN32
#include "core/win32.h"
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Runs the poppler tools on a PDF and hands their output back as text. pdfLines, pdfFonts and
// pdfInfo each start their tool through runTool, which waits at most kToolMs milliseconds;
// simplified and indentOf work on lines already read.
constexpr int kToolMs = 10000;

// What a tool wrote and how it ended.
struct ToolRun {
    bool finished = false; // in time
    int code = -1;
    QByteArray out, err;
};

#ifdef _WIN32
// Under Wine a Windows test program reads the PDF with the machine's own poppler tools, started
// through Wine's start.exe (/unix), given the machine's paths of the files (as Wine names them),
// their output written to files of this test, since no pipe reaches back.
QString machinePath(const QString& path) {
    using UnixName = char* (*)(const wchar_t*);
    static const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName)
        return path;
    const std::wstring windows = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString();
    char* unix = unixName(windows.c_str());
    if (!unix)
        return path;
    const QString out = QString::fromUtf8(unix);
    HeapFree(GetProcessHeap(), 0, unix);
    return out;
}

bool haveTool(const QString& name) {
    return QFileInfo::exists(QStringLiteral("/usr/bin/") + name);
}

ToolRun runTool(const QString& name, const QString& pdf, const QStringList& options = {}) {
    ToolRun run;
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out")), err = dir.filePath(QStringLiteral("err"));
    QProcess p;
    p.start(QStringLiteral("start.exe"),
            QStringList{QStringLiteral("/wait"), QStringLiteral("/unix"), QStringLiteral("/bin/sh"),
                        QStringLiteral("-c"), QStringLiteral("o=$1; e=$2; shift 2; \"$@\" >\"$o\" 2>\"$e\""),
                        QStringLiteral("sh"), machinePath(out), machinePath(err),
                        QStringLiteral("/usr/bin/") + name} +
                options + QStringList{machinePath(pdf)} +
                (name == QLatin1String("pdftotext") ? QStringList{QStringLiteral("-")} : QStringList{}));
    run.finished = p.waitForFinished(kToolMs);
    if (!run.finished) {
        p.kill();
        p.waitForFinished(1000);
    }
    run.code = p.exitCode();
    QFile o(out), e(err);
    if (o.open(QIODevice::ReadOnly))
        run.out = o.readAll();
    if (e.open(QIODevice::ReadOnly))
        run.err = e.readAll();
    return run;
}
#else
bool haveTool(const QString& name) {
    return !QStandardPaths::findExecutable(name).isEmpty();
}

// Runs the tool on `pdf` and waits for it; one that does not finish in time is ended.
ToolRun runTool(const QString& name, const QString& pdf, const QStringList& options = {}) {
    ToolRun run;
    QProcess p;
    p.start(name, options + QStringList{pdf} +
                      (name == QLatin1String("pdftotext") ? QStringList{QStringLiteral("-")} : QStringList{}));
    run.finished = p.waitForFinished(kToolMs);
    if (!run.finished) {
        p.kill();
        p.waitForFinished(1000);
    }
    run.code = p.exitCode();
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}
#endif

} // namespace

bool havePdfTools() {
    return haveTool(QStringLiteral("pdftotext"));
}

QStringList pdfLines(const QString& pdf) {
    const ToolRun r = runTool(QStringLiteral("pdftotext"), pdf, {QStringLiteral("-layout")});
    if (!r.finished || r.code != 0)
        return {QStringLiteral("pdftotext failed: ") + QString::fromUtf8(r.err)};
    return QString::fromUtf8(r.out).split(QLatin1Char('\n'));
}

QString pdfFonts(const QString& pdf) {
    return QString::fromUtf8(runTool(QStringLiteral("pdffonts"), pdf).out);
}

std::optional<QString> pdfInfo(const QString& pdf) {
    const ToolRun r = runTool(QStringLiteral("pdfinfo"), pdf);
    if (!r.finished)
        return std::nullopt;
    return QString::fromUtf8(r.out);
}

QStringList simplified(const QStringList& lines) {
    QStringList out;
    for (const QString& l : lines)
        if (!l.trimmed().isEmpty())
            out << l.simplified();
    return out;
}

int indentOf(const QStringList& lines, const QString& start) {
    // With `start` "Sum", the line "   Sum 5" gives 3.
    for (const QString& l : lines)
        if (l.trimmed().startsWith(start))
            return int(l.indexOf(start));
    return -1;
}

bool haveBarcodeTools() {
    return !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty();
}

QList<QStringList> pdfBarcodes(const QString& pdf) {
    // The machine's own tools, run as they are (the barcodes' tests are the Linux run's).
    const auto run = [](QProcess& p, const QString& program, const QStringList& args) {
        p.start(program, args);
        if (p.waitForFinished(kToolMs))
            return true;
        p.kill();
        p.waitForFinished(1000);
        return false;
    };
    QTemporaryDir pages;
    QProcess draw;
    if (!run(draw, QStringLiteral("pdftoppm"),
             {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-gray"), QStringLiteral("-png"), pdf,
              pages.filePath(QStringLiteral("page"))}) ||
        draw.exitCode() != 0)
        return {{QStringLiteral("failed: ") + QString::fromUtf8(draw.readAllStandardError())}};
    QList<QStringList> out;
    for (const QString& png : QDir(pages.path()).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name)) {
        QProcess read;
        // zbarimg ends with 4 on a page where it found nothing.
        run(read, QStringLiteral("zbarimg"), {QStringLiteral("-q"), pages.filePath(png)});
        QStringList codes;
        for (const QString& line : QString::fromUtf8(read.readAllStandardOutput()).split(QLatin1Char('\n')))
            if (!line.isEmpty())
                codes << line;
        out << codes;
    }
    return out;
}
