// The printed receipt and warranty card as lines of text pieces, each piece with the font it is
// written in; leading spaces inside the texts make the whole layout.
#pragma once

#include "core/textlayout.h"

#include <QString>
#include <QStringList>

#include <string>
#include <string_view>
#include <vector>

class CellStore;

namespace printing {

using textlayout::Layout;
using textlayout::Line;
using textlayout::Piece;

// The sample labels of the prompt windows, by number (Label2 ... Label8 carry the print fonts), and
// the text area whose lines end a document.
enum PrintFont : int {
    Label2 = textlayout::kFirstSampleFont,
    Label3,
    Label4,
    Label5,
    Label6,
    Label7,
    Label8,
    TextAreaFont = textlayout::kTextAreaFont,
};

// The receipt's fonts by role; each is the sample label of the receipt prompt that carries it.
enum ReceiptFont : int {
    ReceiptTitleFont = Label2,   // "Квитанция №"
    ReceiptDateFont = Label3,    // " от <date>"
    ReceiptFirmFont = Label4,    // firm, master and contact lines
    ReceiptCaptionFont = Label5, // field captions, signature, heading of the text
    ReceiptValueFont = Label6,   // field values, the rule, the text
};

// The warranty card's fonts by role; each is the sample label of the card prompt that carries it.
enum CardFont : int {
    CardTitleFont = Label2,            // "Гарантийный талон"
    CardFirmFont = Label3,             // the firm line
    CardTermCaptionFont = Label4,      // "Дата выдачи:" and the term's caption
    CardTermFont = Label5,             // the date of issue and the term
    CardCaptionFont = Label6,          // field captions
    CardValueFont = Label7,            // field values, signature, rule, the obligations
    CardObligationsTitleFont = Label8, // "Гарантийные обязательства"
};

struct Completeness {
    bool phone = false;
    bool battery = false;
    bool charger = false;
};

// Capital Т, К and З (Windows-1251) anywhere in the text set the phone, battery and charger flags.
Completeness decodeCompleteness(std::string_view cp1251);

// Register texts are Windows-1251 bytes; the heading and the text lines come from the settings dialog.
// The completeness is decoded by the caller before it asks anything.
struct ReceiptData {
    std::string receiptNo, dateReceived, clientName, phoneModel, imei, batteryNo, fault;
    Completeness parts;
    std::string firm, master, contact;
    QString heading;
    QStringList text;
    bool barcode = false;    // the receipt number as a barcode too, at the page's right
    std::vector<Line> below; // what the shop prints below the receipt (the intake act); none by default
};

Layout receiptLayout(const ReceiptData& data);

struct CardData {
    std::string receiptNo, dateIssued, clientName, phoneModel, imei, fault;
    std::string firm;
    QString term;     // the warranty term as printed, see warrantyTermText
    QString workDone; // the work-done field of the editing dialog
    QStringList obligations;
    bool barcode = false;    // the receipt number as a barcode, at the page's right
    std::vector<Line> below; // what the shop prints below the card (the hand-back signature); none by default
};

Layout cardLayout(const CardData& data);

// The register row's part of the receipt and of the card (its number, dates, client, phone, IMEI,
// battery and fault); the caller adds what comes from elsewhere.
ReceiptData receiptDataOf(const CellStore& cells, int row);
CardData cardDataOf(const CellStore& cells, int row);

// The term as typed, a space and the unit word for its value; raises AppError when the typed text
// is not a whole number.
QString warrantyTermText(const QString& typed, const QString& unit);
// The term as the card prints it from the editing dialog: warrantyTermText, except that a unit
// typed by hand (none of the list's items) follows the term as typed, as the dialog stores it.
QString cardTermText(const QString& typed, const QString& unit);

// A run of `n` spaces.
QString spaces(int n);

// What the receipt shows whenever printing fails.
QString receiptFailureText();

} // namespace printing
