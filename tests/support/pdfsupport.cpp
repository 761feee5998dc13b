// Reading printed PDF files back with the poppler tools.
#include "pdfsupport.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

// Runs the poppler tools on a PDF and hands their output back as text. pdfLines, pdfFonts and
// pdfInfo each start their tool through runTool, which waits at most kToolMs milliseconds;
// simplified and indentOf work on lines already read.
constexpr int kToolMs = 10000;

// Runs `program` and waits for it; one that does not finish in time is ended.
bool runTool(QProcess& p, const QString& program, const QStringList& args) {
    p.start(program, args);
    if (p.waitForFinished(kToolMs))
        return true;
    // A killed process still needs a moment to end, and the caller's QProcess should not be
    // destroyed while it runs.
    p.kill();
    p.waitForFinished(1000);
    return false;
}

} // namespace

bool havePdfTools() {
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

QStringList pdfLines(const QString& pdf) {
    QProcess p;
    // The "-" sends the text to standard output. A failure comes back as a line of text, so a
    // failing check shows the reason.
    if (!runTool(p, QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}) ||
        p.exitCode() != 0)
        return {QStringLiteral("pdftotext failed: ") + QString::fromUtf8(p.readAllStandardError())};
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
}

QString pdfFonts(const QString& pdf) {
    QProcess p;
    runTool(p, QStringLiteral("pdffonts"), {pdf});
    return QString::fromUtf8(p.readAllStandardOutput());
}

std::optional<QString> pdfInfo(const QString& pdf) {
    QProcess p;
    if (!runTool(p, QStringLiteral("pdfinfo"), {pdf}))
        return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput());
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
