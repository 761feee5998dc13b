// The condition's marks, its history lines and the act's settings.
#include "intake/evidence.h"

#include "core/cp1251.h"

#include <QSet>

namespace evidence {

// Holds the fixed wording for a recorded condition, cleans typed text and lists what differs
// between two conditions. marksOfLines() passes each line through keptText(), and changes() builds
// its entries from the field names and marksText() here. The functions share no state, so they can
// be called in any order.
QStringList defaultMarks() {
    return {QStringLiteral("царапины"),    QStringLiteral("разбит экран"), QStringLiteral("вмятины"),
            QStringLiteral("следы влаги"), QStringLiteral("нет винтов"),   QStringLiteral("не включается")};
}

QString placeName(Place place) {
    switch (place) {
    case Place::After:
        return QStringLiteral("after");
    case Place::Below:
        return QStringLiteral("below");
    case Place::Off:
        break;
    }
    return QStringLiteral("off");
}

// The match is exact, case included; an empty or unknown name gives Off.
Place placeOf(const QString& name) {
    if (name == QLatin1String("after"))
        return Place::After;
    if (name == QLatin1String("below"))
        return Place::Below;
    return Place::Off;
}

// The round trip through Windows-1251 leaves the text as that code page gives it back. Breaks and
// tabs are replaced one for one, so CR LF becomes two spaces.
QString keptText(const QString& text) {
    QString one = cp1251::decode(cp1251::encode(text));
    for (QChar& c : one)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    return one;
}

QStringList marksOfLines(const QStringList& lines) {
    QStringList out;
    QSet<QString> seen;
    for (const QString& l : lines) {
        // Cleaned and trimmed before the comparison, so "вмятины" and " вмятины " are one mark,
        // kept at its first place.
        const QString mark = keptText(l).trimmed();
        if (mark.isEmpty() || seen.contains(mark))
            continue;
        seen.insert(mark);
        out << mark;
    }
    return out;
}

QString marksText(const QStringList& marks) {
    return marks.join(QStringLiteral("; "));
}

QString marksField() {
    return QStringLiteral("Состояние");
}

QString noteField() {
    return QStringLiteral("Состояние: примечание");
}

QString passcodeField() {
    return QStringLiteral("Код разблокировки");
}

QString passcodeGiven() {
    return QStringLiteral("задан");
}

std::vector<Change> changes(const Condition& before, const Condition& after) {
    std::vector<Change> out;
    // Lists are compared in order, so the same marks rearranged count as a change.
    if (before.marks != after.marks)
        out.push_back({marksField(), marksText(before.marks), marksText(after.marks)});
    if (before.note != after.note)
        out.push_back({noteField(), before.note, after.note});
    // A new code over an old one is a change too, told without either value.
    if (before.passcode != after.passcode) {
        const auto given = [](const QString& code) { return code.isEmpty() ? QString() : passcodeGiven(); };
        // From none to a code gives "" and "задан"; from a code to none, "задан" and ""; from one
        // code to another, "задан" and "изменён".
        out.push_back({passcodeField(), given(before.passcode),
                       !before.passcode.isEmpty() && !after.passcode.isEmpty() ? QStringLiteral("изменён")
                                                                               : given(after.passcode)});
    }
    return out;
}

// Works on its own copy: the caller's condition keeps its code, and marks and note pass through
// unchanged.
Condition handedBack(Condition condition) {
    condition.passcode.clear();
    return condition;
}

} // namespace evidence
