// The intake act's and the hand-back signature's layouts.
#include "printing/act.h"

#include "core/cellstore.h"
#include "core/cp1251.h"
#include "register/record.h"

namespace printing {

namespace {

// Builds the printed lines of the intake act and of the hand-back signature, each line made of
// pieces that carry their own font. actDataOf takes the register's fields from a grid row, and the
// layout functions turn the filled ActData into lines. The two sheets of their own name the client
// and the phone, while the two variants printed below another document return bare lines without
// them. All four end through appendSignature, so a change there shows on each of them.
QString text(std::string_view cp1251) {
    return cp1251::decode(cp1251);
}

// The pieces are copied into a vector because an initializer list's storage does not outlive the
// call. Label2 is the font of the line itself; the pieces bring their own.
Line line(std::initializer_list<Piece> pieces) {
    return Line{std::vector<Piece>(pieces), Label2};
}

// With no piece to carry a font, the line itself has to name one.
Line emptyLine(int font) {
    return Line{{}, font};
}

QString conditionText(const evidence::Condition& c) {
    return c.marks.isEmpty() ? noRemarksText() : evidence::marksText(c.marks);
}

// The condition's lines: the marks (or none), the note, and whether a passcode was given.
void appendCondition(std::vector<Line>& lines, const evidence::Condition& c, int captionFont, int valueFont) {
    lines.push_back(line(
        {{QStringLiteral("            Внешний вид и состояние: "), captionFont}, {conditionText(c), valueFont}}));
    if (!c.note.isEmpty())
        lines.push_back(line(
            {{QStringLiteral("                                  Примечание: "), captionFont}, {c.note, valueFont}}));
    // Only the fixed words go into the layout; the passcode is tested for being there, and its
    // text must not be added to the line.
    if (!c.passcode.isEmpty())
        lines.push_back(line({{QStringLiteral("                   Код разблокировки: "), captionFont},
                              {QStringLiteral("сообщён клиентом"), valueFont}}));
}

// The terms, indented, when their first line holds text (as the receipt's own text), then the line
// the client signs.
void appendSignature(std::vector<Line>& lines, const QStringList& terms, int termsFont, int signatureFont) {
    lines.push_back(emptyLine(termsFont));
    // Only the first entry decides: terms that begin with an empty string are left out as a whole,
    // while an empty entry further down stays as a blank line. Two lines of terms give five lines
    // in all: blank, the two, blank, signature. Without terms there are two, blank and signature.
    if (!terms.isEmpty() && !terms.front().isEmpty()) {
        for (const QString& l : terms)
            lines.push_back(line({{spaces(16) + l, termsFont}}));
        lines.push_back(emptyLine(termsFont));
    }
    lines.push_back(
        line({{QStringLiteral("                                  Подпись клиента____________"), signatureFont}}));
}

// The caption is already Unicode, but the value is decoded here, so it must still be in the
// register's Windows-1251 bytes.
Line field(const QString& caption, int captionFont, std::string_view value, int valueFont) {
    return line({{caption, captionFont}, {text(value), valueFont}});
}

} // namespace

QString noRemarksText() {
    return QStringLiteral("без замечаний");
}

ActData actDataOf(const CellStore& cells, int row, bool handBack) {
    // Each cell is copied into a string, so the result does not depend on the grid afterwards.
    const auto cell = [&](int column) { return std::string(cells.cell(column, row)); };
    // firm, condition and terms are not in the row and stay empty here; the caller fills them
    // before asking for a layout.
    ActData d;
    d.receiptNo = cell(reg::ReceiptNo);
    d.date = cell(handBack ? reg::DateIssued : reg::DateReceived);
    d.clientName = cell(reg::ClientName);
    d.phoneModel = cell(reg::PhoneModel);
    d.imei = cell(reg::Imei);
    return d;
}

Layout actLayout(const ActData& d) {
    Layout out;
    out.startFont = ReceiptTitleFont;
    auto& lines = out.lines;
    lines.push_back(emptyLine(ReceiptTitleFont));
    lines.push_back(line(
        {{QStringLiteral("                        Акт приёма к квитанции №") + text(d.receiptNo), ReceiptTitleFont},
         {QStringLiteral(" от ") + text(d.date) + QStringLiteral("г."), ReceiptDateFont}}));
    // An empty firm adds no line at all, so the lines below move up by one.
    if (!d.firm.empty())
        lines.push_back(line({{spaces(53) + text(d.firm), ReceiptFirmFont}}));
    lines.push_back(field(QStringLiteral("                                     Ф.И.О.: "), ReceiptCaptionFont,
                          d.clientName, ReceiptValueFont));
    lines.push_back(field(QStringLiteral("                     Модель телефона: "), ReceiptCaptionFont, d.phoneModel,
                          ReceiptValueFont));
    lines.push_back(field(QStringLiteral("                                            IMEI: "), ReceiptCaptionFont,
                          d.imei, ReceiptValueFont));
    appendCondition(lines, d.condition, ReceiptCaptionFont, ReceiptValueFont);
    appendSignature(lines, d.terms, ReceiptValueFont, ReceiptCaptionFont);
    // The master's signature is only on this sheet; actBelowReceipt ends with the client's.
    lines.push_back(line(
        {{QStringLiteral("                                  Подпись мастера____________"), ReceiptCaptionFont}}));
    return out;
}

std::vector<Line> actBelowReceipt(const ActData& d) {
    std::vector<Line> lines;
    // This heading stands in for the title, number and date of actLayout, and the rest comes from
    // the same two helpers, so the condition and terms read alike in both places.
    lines.push_back(line({{spaces(60) + QStringLiteral("Акт приёма"), ReceiptCaptionFont}}));
    appendCondition(lines, d.condition, ReceiptCaptionFont, ReceiptValueFont);
    appendSignature(lines, d.terms, ReceiptValueFont, ReceiptCaptionFont);
    return lines;
}

Layout handBackLayout(const ActData& d) {
    Layout out;
    out.startFont = CardTitleFont;
    auto& lines = out.lines;
    lines.push_back(line(
        {{QStringLiteral("                        Акт выдачи к квитанции №") + text(d.receiptNo), CardTitleFont}}));
    if (!d.firm.empty())
        lines.push_back(line({{spaces(48) + text(d.firm), CardFirmFont}}));
    lines.push_back(line({{QStringLiteral("            Дата выдачи:  "), CardTermCaptionFont},
                          {text(d.date) + QStringLiteral("г."), CardTermFont}}));
    lines.push_back(field(QStringLiteral("                                                    Ф.И.О.: "),
                          CardCaptionFont, d.clientName, CardValueFont));
    lines.push_back(field(QStringLiteral("                                 Модель телефона: "), CardCaptionFont,
                          d.phoneModel, CardValueFont));
    lines.push_back(field(QStringLiteral("                                                        IMEI: "),
                          CardCaptionFont, d.imei, CardValueFont));
    // Only the marks, or the words for none, are told here; appendCondition is not used, so the
    // note and the passcode line do not appear at hand-back.
    lines.push_back(line({{QStringLiteral("            Состояние при приёме: "), CardCaptionFont},
                          {conditionText(d.condition), CardValueFont}}));
    appendSignature(lines, d.terms, CardValueFont, CardValueFont);
    return out;
}

// Reads nothing but the terms, so the other fields of ActData may be left empty for this call.
std::vector<Line> handBackBelowCard(const ActData& d) {
    std::vector<Line> lines;
    appendSignature(lines, d.terms, CardValueFont, CardValueFont);
    return lines;
}

} // namespace printing
