// The receipt and warranty card layouts.
#include "printing/layouts.h"

#include "core/cellstore.h"
#include "core/cp1251.h"
#include "intake/wording.h"
#include "register/record.h"

namespace printing {

namespace {

// Where char is signed, bytes this high come out negative, so a plain char never equals these
// values. decodeCompleteness casts to unsigned char before it compares.
constexpr unsigned char kCapitalTe = 0xD2;
constexpr unsigned char kCapitalKa = 0xCA;
constexpr unsigned char kCapitalZe = 0xC7;
// Counted in characters, not millimetres, so the rule's printed width follows the font it is
// given: the same 130 dashes are longer in a larger sample font.
constexpr int kRuleLength = 130;

QString text(std::string_view cp1251) {
    return cp1251::decode(cp1251);
}

// Label2 here is the line's own font. The pieces each name theirs, so it doesn't choose how their
// text looks.
Line line(std::initializer_list<Piece> pieces) {
    return Line{std::vector<Piece>(pieces), Label2};
}

// With no piece to carry a font, an empty line has to name one itself.
Line emptyLine(int font) {
    return Line{{}, font};
}

// A caption in one font and its value in another.
Line field(const QString& caption, int captionFont, std::string_view value, int valueFont) {
    // The value must still be Windows-1251 bytes, as it is decoded here. Texts that are already
    // QString, such as the card's term and work done, build their lines directly instead.
    return line({{caption, captionFont}, {text(value), valueFont}});
}

Line rule(int font) {
    return line({{QString(kRuleLength, QLatin1Char('-')), font}});
}

// The text area's lines indented, with the closing rule (the callers leave out a text whose first
// line is empty).
void appendTextBlock(std::vector<Line>& lines, const QStringList& textLines, int ruleFont) {
    // An empty line inside the text is kept as sixteen spaces, so the paragraphs stay apart.
    for (const QString& l : textLines)
        lines.push_back(line({{spaces(16) + l, TextAreaFont}}));
    lines.push_back(rule(ruleFont));
}

} // namespace

QString spaces(int n) {
    return QString(n, QLatin1Char(' '));
}

Completeness decodeCompleteness(std::string_view cp1251) {
    Completeness c;
    // Order, repeats and other characters don't matter: "Т+З" sets phone and charger, the plus
    // falling to the default case. A lower-case letter sets nothing, while a capital at the start
    // of a longer word counts like one standing alone.
    for (const char ch : cp1251) {
        switch (static_cast<unsigned char>(ch)) {
        case kCapitalTe:
            c.phone = true;
            break;
        case kCapitalKa:
            c.battery = true;
            break;
        case kCapitalZe:
            c.charger = true;
            break;
        default:
            break;
        }
    }
    return c;
}

// The lines print in the order they are pushed. Each caption carries its own leading spaces, so
// rewording one means counting its spaces again to keep the values aligned.
Layout receiptLayout(const ReceiptData& d) {
    Layout out;
    out.startFont = ReceiptTitleFont;
    auto& lines = out.lines;
    lines.push_back(emptyLine(ReceiptTitleFont));
    lines.push_back(
        line({{QStringLiteral("                                Квитанция №") + text(d.receiptNo), ReceiptTitleFont},
              {QStringLiteral(" от ") + text(d.dateReceived) + QStringLiteral("г."), ReceiptDateFont}}));
    // An empty text leaves out its whole line rather than a blank one, so what follows moves up:
    // with just the master filled in, one line stands here instead of three.
    for (const std::string* s : {&d.firm, &d.master, &d.contact})
        if (!s->empty())
            lines.push_back(line({{spaces(53) + text(*s), ReceiptFirmFont}}));
    lines.push_back(field(QStringLiteral("                                     Ф.И.О.: "), ReceiptCaptionFont,
                          d.clientName, ReceiptValueFont));
    lines.push_back(field(QStringLiteral("                     Модель телефона: "), ReceiptCaptionFont, d.phoneModel,
                          ReceiptValueFont));
    lines.push_back(field(QStringLiteral("                                            IMEI: "), ReceiptCaptionFont,
                          d.imei, ReceiptValueFont));
    lines.push_back(field(QStringLiteral("                                        № АКБ: "), ReceiptCaptionFont,
                          d.batteryNo, ReceiptValueFont));
    // The line is copied into the layout after the last flag is tested, so a new part must be
    // added before that push. Each name brings its own "; ": phone and charger give "телефон;
    // зарядное устройство; ". With no flag set the caption still prints, with nothing after it.
    Line parts = line({{QStringLiteral("                         Комплектность: "), ReceiptCaptionFont}});
    const Completeness& c = d.parts;
    if (c.phone)
        parts.pieces.push_back({QStringLiteral("телефон; "), ReceiptValueFont});
    if (c.battery)
        parts.pieces.push_back({QStringLiteral("аккумулятор; "), ReceiptValueFont});
    if (c.charger)
        parts.pieces.push_back({QStringLiteral("зарядное устройство; "), ReceiptValueFont});
    lines.push_back(parts);
    lines.push_back(
        field(QStringLiteral("         Заявленая неисправность: "), ReceiptCaptionFont, d.fault, ReceiptValueFont));
    lines.push_back(line(
        {{QStringLiteral("                                  Подпись мастера____________"), ReceiptCaptionFont}}));
    lines.push_back(emptyLine(ReceiptCaptionFont));
    lines.push_back(rule(ReceiptValueFont));
    lines.push_back(emptyLine(ReceiptValueFont));
    // The heading doesn't depend on the text below: either can print without the other.
    if (!d.heading.isEmpty())
        lines.push_back(line({{spaces(60) + d.heading, ReceiptCaptionFont}}));
    // The list is tested first because front() on an empty one is undefined. The first line alone
    // decides: {"", "б"} prints nothing, while {"а", ""} prints both lines and the closing rule.
    if (!d.text.isEmpty() && !d.text.front().isEmpty())
        appendTextBlock(lines, d.text, ReceiptValueFont);
    if (d.barcode)
        out.barcode = text(d.receiptNo);
    // These lines keep the font numbers the caller gave them, so they must be built for the
    // receipt: Label4 is the firm's font here but the term caption's on the card.
    lines.insert(lines.end(), d.below.begin(), d.below.end());
    return out;
}

// Built like the receipt, but the same label numbers have other roles here, so use the CardFont
// names, not the receipt's.
Layout cardLayout(const CardData& d) {
    Layout out;
    out.startFont = CardTitleFont;
    auto& lines = out.lines;
    lines.push_back(line({{QStringLiteral("                                  Гарантийный талон"), CardTitleFont}}));
    if (!d.firm.empty())
        lines.push_back(line({{spaces(48) + text(d.firm), CardFirmFont}}));
    // Four pieces share one line because captions and values alternate in two fonts. The date is
    // decoded from its bytes, while the term arrives ready as a QString.
    lines.push_back(line({{QStringLiteral("            Дата выдачи:  "), CardTermCaptionFont},
                          {text(d.dateIssued) + QStringLiteral("г. "), CardTermFont},
                          {QStringLiteral("гарантийный срок работы телефона: "), CardTermCaptionFont},
                          {d.term, CardTermFont}}));
    lines.push_back(field(QStringLiteral("                                                    Ф.И.О.: "),
                          CardCaptionFont, d.clientName, CardValueFont));
    lines.push_back(field(QStringLiteral("                                 Модель телефона: "), CardCaptionFont,
                          d.phoneModel, CardValueFont));
    lines.push_back(field(QStringLiteral("                                                        IMEI: "),
                          CardCaptionFont, d.imei, CardValueFont));
    lines.push_back(
        field(QStringLiteral("                Заявленная неисправность: "), CardCaptionFont, d.fault, CardValueFont));
    // Empty work done drops the line together with its caption, unlike the fault above, whose
    // caption prints even without a value.
    if (!d.workDone.isEmpty())
        lines.push_back(line({{QStringLiteral("                        Выполненные работы: "), CardCaptionFont},
                              {d.workDone, CardValueFont}}));
    lines.push_back(
        line({{QStringLiteral("                             Подпись мастера_____________"), CardValueFont}}));
    // This rule is printed with or without obligations. When they follow, appendTextBlock closes
    // them with a second one.
    lines.push_back(rule(CardValueFont));
    // The title is inside the test, so it never stands over an empty block. As on the receipt, an
    // empty first line drops the whole text.
    if (!d.obligations.isEmpty() && !d.obligations.front().isEmpty()) {
        lines.push_back(
            line({{QStringLiteral("                                                      Гарантийные обязательства"),
                   CardObligationsTitleFont}}));
        appendTextBlock(lines, d.obligations, CardValueFont);
    }
    if (d.barcode)
        out.barcode = text(d.receiptNo);
    lines.insert(lines.end(), d.below.begin(), d.below.end());
    return out;
}

// The term is worked out on Windows-1251 bytes, so both texts are encoded on the way in and the
// result decoded on the way out.
QString warrantyTermText(const QString& typed, const QString& unit) {
    return text(WarrantyTermWithUnit(cp1251::encode(typed), cp1251::encode(unit)));
}

QString cardTermText(const QString& typed, const QString& unit) {
    // Computed before the unit is looked at, even though a hand-typed unit discards the result:
    // that way a term such as "abc" is refused whatever the unit. With a good term, "6" and the
    // hand-typed "сезон" give "6 сезон".
    QString byTable = warrantyTermText(typed, unit); // a bad term fails here
    if (IsWarrantyUnitItem(cp1251::encode(unit)))
        return byTable;
    return typed + QLatin1Char(' ') + unit;
}

QString receiptFailureText() {
    return QStringLiteral("Ошибка при печати! Проверте подключение Вашего принтера");
}

namespace {
// One step for both documents: the fields they share are read the same way.
template <class Data>
void readRow(const CellStore& cells, int row, Data& d) {
    // The store takes the column first and the row second. Each value is copied into a string of
    // its own, so the data doesn't depend on the store afterwards.
    const auto cell = [&](int column) { return std::string(cells.cell(column, row)); };
    d.clientName = cell(reg::ClientName);
    d.phoneModel = cell(reg::PhoneModel);
    d.imei = cell(reg::Imei);
    d.fault = cell(reg::Fault);
    d.receiptNo = cell(reg::ReceiptNo);
    // Chosen at compile time by whether the struct has a batteryNo: ReceiptData does and takes the
    // intake date, CardData doesn't and takes the date of issue. The branch not taken isn't
    // instantiated, so neither struct needs the other's fields. Adding a batteryNo to CardData
    // would send it down the first branch, where it has no dateReceived.
    if constexpr (requires { d.batteryNo; }) {
        d.dateReceived = cell(reg::DateReceived);
        d.batteryNo = cell(reg::BatteryNo);
    } else {
        d.dateIssued = cell(reg::DateIssued);
    }
}
} // namespace

// The parts, firm, master, contact, heading, text and barcode flag keep their defaults here, and
// receiptLayout would print the caption of the parts with nothing after it until the caller fills
// them.
ReceiptData receiptDataOf(const CellStore& cells, int row) {
    ReceiptData d;
    readRow(cells, row, d);
    return d;
}

// The firm, term, work done, obligations and barcode flag are still to be filled by the caller.
CardData cardDataOf(const CellStore& cells, int row) {
    CardData d;
    readRow(cells, row, d);
    return d;
}

} // namespace printing
