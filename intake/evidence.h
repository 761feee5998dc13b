// The intake's evidence: the phone's condition as the client hands it in (marks from the shop's
// list and a note), the passcode or unlock pattern kept until the phone goes back, and the shop's
// settings for the intake act and the hand-back signature; what a change of them writes into the
// history, where a passcode is named but never shown.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace evidence {

struct Condition {
    QStringList marks; // the shop's marks ticked, in the list's order
    QString note;      // anything else about the phone's outside
    QString passcode;  // the passcode or pattern the client gave; empty: none, or cleared at hand-back
    bool operator==(const Condition&) const = default;
    bool empty() const { return marks.isEmpty() && note.isEmpty() && passcode.isEmpty(); }
};

// The marks a new register offers, before the shop edits the list.
QStringList defaultMarks();

// Where a document of its own is printed: not at all, on a sheet of its own after the receipt (or
// card), or on the receipt's (or card's) own page below it.
enum class Place { Off = 0, After = 1, Below = 2 };

struct ActSettings {
    Place act = Place::Off;      // the intake act, "Акт приёма"
    Place handBack = Place::Off; // the hand-back signature, with the warranty card
    QStringList marks = defaultMarks();
    QStringList terms;         // the shop's terms, printed above the client's signature on the act
    QStringList handBackTerms; // what the client signs at hand-back
    bool operator==(const ActSettings&) const = default;
};

// The stored name of a place ("off", "after", "below") and back; an unknown name is Off.
QString placeName(Place place);
Place placeOf(const QString& name);

// A text as the register can keep and print it: what Windows-1251 lacks becomes '?', and a mark
// or a note is one line (line breaks become blanks).
QString keptText(const QString& text);
// The marks of a settings list typed one a line: blanks around each trimmed, empty lines and
// repeats left out, each kept as above.
QStringList marksOfLines(const QStringList& lines);

// The condition's marks as one line, "царапины; следы влаги".
QString marksText(const QStringList& marks);

// The history's names of the condition's parts.
QString marksField();
QString noteField();
QString passcodeField();
// What the history says of a passcode instead of its value.
QString passcodeGiven();

// One changed part, as a history line records it: the passcode only as given or not.
struct Change {
    QString field;
    QString before;
    QString after;
    bool operator==(const Change&) const = default;
};
std::vector<Change> changes(const Condition& before, const Condition& after);

// The condition once the phone is handed back: the passcode is no longer kept.
Condition handedBack(Condition condition);

} // namespace evidence
