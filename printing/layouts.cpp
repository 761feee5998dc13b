// The receipt and warranty card layouts.
#include "printing/layouts.h"

#include "core/cellstore.h"
#include "register/record.h"

#include "intake/wording.h"
#include "core/cp1251.h"

namespace printing {

namespace {

constexpr unsigned char kCapitalTe = 0xD2;
constexpr unsigned char kCapitalKa = 0xCA;
constexpr unsigned char kCapitalZe = 0xC7;
constexpr int kRuleLength = 130;

QString text(std::string_view cp1251) {
    return cp1251::decode(cp1251);
}

Line line(std::initializer_list<Piece> pieces) {
    return Line{std::vector<Piece>(pieces), Label2};
}

Line emptyLine(int font) {
    return Line{{}, font};
}

// A caption in one font and its value in another.
Line field(const QString& caption, int captionFont, std::string_view value, int valueFont) {
    return line({{caption, captionFont}, {text(value), valueFont}});
}

Line rule(int font) {
    return line({{QString(kRuleLength, QLatin1Char('-')), font}});
}

// The text area's lines indented, with the closing rule (the callers leave out a text whose first
// line is empty).
void appendTextBlock(std::vector<Line>& lines, const QStringList& textLines, int ruleFont) {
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

Layout receiptLayout(const ReceiptData& d) {
    Layout out;
    out.startFont = Label2;
    auto& lines = out.lines;
    lines.push_back(emptyLine(Label2));
    lines.push_back(line({{QStringLiteral("                                Квитанция №") + text(d.receiptNo), Label2},
                          {QStringLiteral(" от ") + text(d.dateReceived) + QStringLiteral("г."), Label3}}));
    for (const std::string* s : {&d.firm, &d.master, &d.contact})
        if (!s->empty())
            lines.push_back(line({{spaces(53) + text(*s), Label4}}));
    lines.push_back(
        field(QStringLiteral("                                     Ф.И.О.: "), Label5, d.clientName, Label6));
    lines.push_back(field(QStringLiteral("                     Модель телефона: "), Label5, d.phoneModel, Label6));
    lines.push_back(
        field(QStringLiteral("                                            IMEI: "), Label5, d.imei, Label6));
    lines.push_back(
        field(QStringLiteral("                                        № АКБ: "), Label5, d.batteryNo, Label6));
    Line parts = line({{QStringLiteral("                         Комплектность: "), Label5}});
    const Completeness& c = d.parts;
    if (c.phone)
        parts.pieces.push_back({QStringLiteral("телефон; "), Label6});
    if (c.battery)
        parts.pieces.push_back({QStringLiteral("аккумулятор; "), Label6});
    if (c.charger)
        parts.pieces.push_back({QStringLiteral("зарядное устройство; "), Label6});
    lines.push_back(parts);
    lines.push_back(field(QStringLiteral("         Заявленая неисправность: "), Label5, d.fault, Label6));
    lines.push_back(
        line({{QStringLiteral("                                  Подпись мастера____________"), Label5}}));
    lines.push_back(emptyLine(Label5));
    lines.push_back(rule(Label6));
    lines.push_back(emptyLine(Label6));
    if (!d.heading.isEmpty())
        lines.push_back(line({{spaces(60) + d.heading, Label5}}));
    if (!d.text.isEmpty() && !d.text.front().isEmpty())
        appendTextBlock(lines, d.text, Label6);
    return out;
}

Layout cardLayout(const CardData& d) {
    Layout out;
    out.startFont = Label2;
    auto& lines = out.lines;
    lines.push_back(line({{QStringLiteral("                                  Гарантийный талон"), Label2}}));
    if (!d.firm.empty())
        lines.push_back(line({{spaces(48) + text(d.firm), Label3}}));
    lines.push_back(line({{QStringLiteral("            Дата выдачи:  "), Label4},
                          {text(d.dateIssued) + QStringLiteral("г. "), Label5},
                          {QStringLiteral("гарантийный срок работы телефона: "), Label4},
                          {d.term, Label5}}));
    lines.push_back(field(QStringLiteral("                                                    Ф.И.О.: "), Label6,
                          d.clientName, Label7));
    lines.push_back(
        field(QStringLiteral("                                 Модель телефона: "), Label6, d.phoneModel, Label7));
    lines.push_back(field(QStringLiteral("                                                        IMEI: "), Label6,
                          d.imei, Label7));
    lines.push_back(field(QStringLiteral("                Заявленная неисправность: "), Label6, d.fault, Label7));
    if (!d.workDone.isEmpty())
        lines.push_back(
            line({{QStringLiteral("                        Выполненные работы: "), Label6}, {d.workDone, Label7}}));
    lines.push_back(line({{QStringLiteral("                             Подпись мастера_____________"), Label7}}));
    lines.push_back(rule(Label7));
    if (!d.obligations.isEmpty() && !d.obligations.front().isEmpty()) {
        lines.push_back(
            line({{QStringLiteral("                                                      Гарантийные обязательства"),
                   Label8}}));
        appendTextBlock(lines, d.obligations, Label7);
    }
    return out;
}

QString warrantyTermText(const QString& typed, const QString& unit) {
    return text(WarrantyTermWithUnit(cp1251::encode(typed), cp1251::encode(unit)));
}

QString receiptFailureText() {
    return QStringLiteral("Ошибка при печати! Проверте подключение Вашего принтера");
}

namespace {
// One step for both documents: the fields they share are read the same way.
template <class Data>
void readRow(const CellStore& cells, int row, Data& d) {
    const auto cell = [&](int column) { return std::string(cells.cell(column, row)); };
    d.clientName = cell(reg::ClientName);
    d.phoneModel = cell(reg::PhoneModel);
    d.imei = cell(reg::Imei);
    d.fault = cell(reg::Fault);
    if constexpr (requires { d.receiptNo; }) {
        d.receiptNo = cell(reg::ReceiptNo);
        d.dateReceived = cell(reg::DateReceived);
        d.batteryNo = cell(reg::BatteryNo);
    } else {
        d.dateIssued = cell(reg::DateIssued);
    }
}
} // namespace

ReceiptData receiptDataOf(const CellStore& cells, int row) {
    ReceiptData d;
    readRow(cells, row, d);
    return d;
}

CardData cardDataOf(const CellStore& cells, int row) {
    CardData d;
    readRow(cells, row, d);
    return d;
}

} // namespace printing
