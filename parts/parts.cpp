// The parts' plain rules.
#include "parts/parts.h"

#include <QRegularExpression>

#include <map>

namespace parts {

namespace {

// Converts kinds, causes, money and quantities between their typed, stored and shown forms, and
// works out the movements between two lists of used parts. One table of kinds feeds the stored
// key, the shown name and the stock sign, so lookups in both directions agree. The readers refuse
// input by returning nothing, so a caller has to test the result before using the number.
// movesBetween gives plain counts; their direction is applied later through kindSign.
struct KindInfo {
    const char* key;
    const char16_t* name;
    Kind kind;
    int sign;
};
constexpr KindInfo kKinds[] = {
    {"received", u"Приход", Kind::Received, 1},
    {"used", u"В ремонт", Kind::Used, -1},
    {"returned", u"Возврат", Kind::Returned, 1},
    {"written_off", u"Списание", Kind::WrittenOff, -1},
};

const KindInfo& info(Kind kind) {
    for (const KindInfo& k : kKinds)
        if (k.kind == kind)
            return k;
    // A kind without a row falls back to the first one, so the returned reference is valid for any
    // value.
    return kKinds[0];
}

// A sum this far from the limit still adds up without overflow: a hundred million roubles.
constexpr int64_t kMaxMoney = int64_t(100'000'000) * 100;
// At both limits one used part costs 10^10 kopecks times 10^6 pieces, which is 10^16. An int64_t
// holds about 9.2 * 10^18, so costOf has room for some 900 such lines.
constexpr int64_t kMaxQuantity = 1'000'000;

} // namespace

const char* kindKey(Kind kind) {
    return info(kind).key;
}

std::optional<Kind> kindOfKey(const QString& key) {
    for (const KindInfo& k : kKinds)
        if (key == QLatin1String(k.key))
            return k.kind;
    return std::nullopt;
}

QString kindName(Kind kind) {
    return QString::fromUtf16(info(kind).name);
}

int kindSign(Kind kind) {
    return info(kind).sign;
}

const char* causeKey(Cause cause) {
    switch (cause) {
    case Cause::RecordDeleted:
        return "deleted";
    case Cause::RecordRestored:
        return "restored";
    case Cause::User:
        break;
    }
    return "";
}

Cause causeOfKey(const QString& key) {
    if (key == QLatin1String("deleted"))
        return Cause::RecordDeleted;
    if (key == QLatin1String("restored"))
        return Cause::RecordRestored;
    // Unlike kindOfKey this cannot fail: a key it does not know reads as User.
    return Cause::User;
}

std::optional<int64_t> readMoney(const QString& text) {
    // Blanks between the thousands as the Russian locale writes them, a comma or a point for the kopecks.
    static const QRegularExpression form(
        QStringLiteral("^([0-9]{1,9}|[0-9]{1,3}([ \\x{00a0}\\x{202f}][0-9]{3}){1,2})([.,]([0-9]{1,2}))?$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    QString whole = m.captured(1);
    whole.remove(QRegularExpression(QStringLiteral("[ \\x{00a0}\\x{202f}]")));
    // Group 4 holds the digits after the comma or point. Without them it is a null string, which
    // toLongLong turns into 0.
    QString kopecks = m.captured(4);
    // A single digit means tens of kopecks: "1 250,5" gives "1250" and "50", so 125050.
    if (kopecks.size() == 1)
        kopecks += QLatin1Char('0');
    const int64_t value = whole.toLongLong() * 100 + kopecks.toLongLong();
    if (value > kMaxMoney)
        return std::nullopt;
    return value;
}

QString moneyText(int64_t kopecks) {
    const QString sign = kopecks < 0 ? QStringLiteral("-") : QString();
    // The sign is split off first because -50 / 100 is 0 and would lose it; this way -50 comes out
    // as "-0,50".
    const int64_t v = kopecks < 0 ? -kopecks : kopecks;
    QString out = sign + QString::number(v / 100);
    if (v % 100 != 0)
        out += QLatin1Char(',') + QStringLiteral("%1").arg(v % 100, 2, 10, QLatin1Char('0'));
    return out;
}

std::optional<int64_t> readQuantity(const QString& text, bool positive) {
    // Seven digits are needed for the limit itself, 1000000; larger seven-digit numbers fall to
    // the comparison below.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,7}$"));
    const QString t = text.trimmed();
    if (!digits.match(t).hasMatch())
        return std::nullopt;
    const int64_t n = t.toLongLong();
    if (n > kMaxQuantity || (positive && n < 1))
        return std::nullopt;
    return n;
}

int64_t costOf(const std::vector<UsedPart>& used) {
    int64_t sum = 0;
    for (const UsedPart& u : used)
        sum += u.quantity * u.price;
    return sum;
}

std::vector<Move> movesBetween(const std::vector<UsedPart>& before, const std::vector<UsedPart>& after,
                               const QString& receipt) {
    // Net quantity and price per part on each side; a part listed twice counts as one at its last price.
    struct Side {
        int64_t quantity = 0;
        int64_t price = 0;
    };
    // Indexing creates both sides at zero, so a part found in one list only still compares
    // correctly. The map also puts the moves in order of part id within each pass.
    std::map<int64_t, std::pair<Side, Side>> byPart;
    for (const UsedPart& u : before) {
        Side& s = byPart[u.part].first;
        s.quantity += u.quantity;
        s.price = u.price;
    }
    for (const UsedPart& u : after) {
        Side& s = byPart[u.part].second;
        s.quantity += u.quantity;
        s.price = u.price;
    }
    std::vector<Move> out;
    // Returns first, so that a part given back is in stock for a part taken in the same change.
    for (const auto& [part, sides] : byPart) {
        const auto& [was, now] = sides;
        if (was.quantity <= 0)
            continue;
        // A changed price returns the whole old quantity: 3 at 100 becoming 5 at 120 gives
        // Returned 3 at 100, then Used 5 at 120. At an unchanged price only the difference moves.
        if (now.quantity <= 0 || now.price != was.price)
            out.push_back({part, Kind::Returned, was.quantity, was.price, receipt, {}, Cause::User});
        else if (now.quantity < was.quantity)
            out.push_back({part, Kind::Returned, was.quantity - now.quantity, was.price, receipt, {}, Cause::User});
    }
    for (const auto& [part, sides] : byPart) {
        const auto& [was, now] = sides;
        if (now.quantity <= 0)
            continue;
        if (was.quantity <= 0 || now.price != was.price)
            out.push_back({part, Kind::Used, now.quantity, now.price, receipt, {}, Cause::User});
        else if (now.quantity > was.quantity)
            out.push_back({part, Kind::Used, now.quantity - was.quantity, now.price, receipt, {}, Cause::User});
    }
    return out;
}

QString deletedNote(const QString& receipt) {
    return QStringLiteral("Запись №%1 удалена").arg(receipt);
}

QString restoredNote(const QString& deletedAs) {
    return QStringLiteral("Восстановлена запись №%1").arg(deletedAs);
}

QString notEnoughText(const QString& name, int64_t onHand, int64_t wanted) {
    return QStringLiteral("На складе не хватает запчасти «%1»: есть %2, нужно %3.").arg(name).arg(onHand).arg(wanted);
}

} // namespace parts
