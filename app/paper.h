// The windows that print (the receipt's and the warranty card's prompts, the barcode and label
// settings that print the labels, the intake act), the year's chart, and the print dialog: the code
// that needs Qt's print support and charts. The tests link them with the rest; the program on Linux
// carries them in a module of their own (orlakt-paper.so), loaded the first time one of them is
// made, so that its start does not wait for those libraries to load. Everything the rest of the
// program calls in them goes through here.
#pragma once

#include <QString>

#include <optional>
#include <vector>

class Program;
class QPrinter;
class QtPrompts;
class QWidget;
class TForm5;
class TForm8;
class TForm12;
class TForm14;

namespace paper {

// Begins loading the module on a thread of its own, where there is one; its windows wait for it.
// Where they are linked in, does nothing.
void loadAhead();

TForm5* newForm5(Program& program);
TForm8* newForm8(Program& program);
TForm12* newForm12(Program& program);
TForm14* newForm14(Program& program);

// What the module hands the program: every entry the rest of the program calls.
struct Entry {
    int size; // sizeof(Entry) where the module was built: a module of another build is refused
    const char* version;
    TForm5* (*newForm5)(Program&);
    void (*reprintReceipt)(TForm5&, int row);
    void (*previewReceipt)(TForm5&, int row);
    TForm8* (*newForm8)(Program&);
    int (*showAfterEdit)(TForm8&, const std::optional<QString>& keptWarranty);
    void (*previewCard)(TForm8&, int row);
    TForm12* (*newForm12)(Program&);
    void (*setYear)(TForm12&, const QString& year);
    bool (*print)(QtPrompts&, QWidget* parent, QPrinter& printer);
    TForm14* (*newForm14)(Program&);
    bool (*printLabels)(TForm14&, QWidget* parent, const std::vector<int>& rows);
    void (*offerIntakeAct)(Program&, QWidget* parent, int row);
    void (*offerHandBack)(Program&, QWidget* parent, int row);
};

// The module's one exported function, which returns its entry.
inline constexpr const char* kEntryFunction = "orlakt_paper_entry";
using EntryFunction = const Entry* (*)();

} // namespace paper
