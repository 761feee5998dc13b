// The parts a shop keeps in stock and their movements: what a part is, the kinds of movement,
// money in kopecks as the user types and reads it, and the arithmetic the windows ask for (a
// repair's cost, the movements that take a repair from the parts it used to the parts it uses now).
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace parts {

struct Part {
    int64_t id = 0;
    QString name;
    QString article;
    int64_t price = 0; // kopecks
    int64_t minimum = 0;
    int64_t onHand = 0; // always the sum of the part's movements
    bool belowMinimum() const { return onHand < minimum; }
};

// Into stock: received, returned (from a repair); out of it: used (on a repair), written off.
enum class Kind { Received, Used, Returned, WrittenOff };
// The name a kind is stored under ("received", "used", "returned", "written_off") and read back by.
const char* kindKey(Kind kind);
std::optional<Kind> kindOfKey(const QString& key);
// How the windows and the exports name it.
QString kindName(Kind kind);
// +1 for a kind that brings parts into stock, -1 for one that takes them out.
int kindSign(Kind kind);

// Why a movement was made, besides the user's own: a record deleted gave its parts back, a record
// restored took them again.
enum class Cause { User, RecordDeleted, RecordRestored };
const char* causeKey(Cause cause);
Cause causeOfKey(const QString& key);

struct Movement {
    int64_t id = 0;
    int64_t part = 0;
    QString time; // ISO 8601 with the offset, as the history's
    QString user;
    QString computer;
    Kind kind = Kind::Received;
    int64_t quantity = 0; // signed: what it did to the stock
    int64_t price = 0;    // kopecks for one
    QString receipt;      // the repair's receipt number, for used and returned
    QString note;
    Cause cause = Cause::User;
};

// A part as one repair uses it: the net quantity the repair took, at the price it is charged.
struct UsedPart {
    int64_t part = 0;
    QString name;
    int64_t quantity = 0;
    int64_t price = 0; // kopecks for one
    bool operator==(const UsedPart&) const = default;
};

// A movement to be made.
struct Move {
    int64_t part = 0;
    Kind kind = Kind::Received;
    int64_t quantity = 0; // how many, always positive
    int64_t price = 0;
    QString receipt;
    QString note;
    Cause cause = Cause::User;
};

// An amount as typed: "1250", "1 250,50", "1250.5", "-" signs refused; nothing where it does not read.
std::optional<int64_t> readMoney(const QString& text);
// An amount as shown: "1250", "1250,50".
QString moneyText(int64_t kopecks);
// A whole quantity as typed (digits only, at least 1 where `positive`).
std::optional<int64_t> readQuantity(const QString& text, bool positive = true);

// What a repair's parts cost: quantity times price, summed.
int64_t costOf(const std::vector<UsedPart>& used);

// The movements that take receipt `receipt` from the parts it used (`before`) to those it uses now
// (`after`): "used" for each part it takes more of, "returned" for each it takes fewer of; a
// part whose price alone changed is returned and used again at the new price.
std::vector<Move> movesBetween(const std::vector<UsedPart>& before, const std::vector<UsedPart>& after,
                               const QString& receipt);

// The notes of the movements a record's deletion and restoration make: what the movements window
// shows, and how a restoration knows the deletion it undid.
QString deletedNote(const QString& receipt);
QString restoredNote(const QString& deletedAs);

// The message of a movement refused because the stock does not hold enough.
QString notEnoughText(const QString& name, int64_t onHand, int64_t wanted);

} // namespace parts
