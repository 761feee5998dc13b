// The main window's settings menu items, and its font and colour files.
#include "app/program.h"
#include "core/colors.h"
#include "core/cp1251.h"
#include "register/evidencestore.h"
#include "register/windows/unit1.h"
#include "settings/colorfile.h"
#include "settings/fontfile.h"
#include "settings/windows/unit10.h"
#include "settings/windows/unit16.h"
#include "settings/windows/unit7.h"
#include "settings/windows/unit9.h"
#include "toolkit/fontchoice.h"
#include "toolkit/memo.h"
#include "toolkit/prompts.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>

// Opens the settings dialogs, three of them filled with current values first, and moves fonts and
// colours between the window and their files. FontRecord and ColorRecord stand in between: a load
// replaces the whole record and then sets the window from it, while a save brings the record up to
// date and then writes it. A load that fails changes nothing, and a save calls requireFolder
// before it touches the record.
void TForm1::N8Click() {
    TForm7& dialog = m_program.form7();
    dialog.Edit1->setText(cp1251::decode(FirmInfo));
    dialog.Edit2->setText(cp1251::decode(MasterName));
    dialog.Edit3->setText(cp1251::decode(MasterContact));
    dialog.showModal();
}

void TForm1::N12Click() {
    m_program.form9().showModal();
}

void TForm1::N26Click() {
    TForm16& dialog = m_program.form16();
    dialog.load(orRaise(m_program.evidence().actSettings()));
    dialog.showModal();
}

void TForm1::N13Click() {
    TForm10& dialog = m_program.form10();
    // Only the value 1 ticks the box; with any other RowFill it is shown empty.
    dialog.CheckBox1->setChecked(RowFill == 1);
    // setChecked emits toggled but not clicked, so the click handler is called directly to follow
    // the state just set.
    dialog.CheckBox1Click();
    dialog.Memo1->setColorValue(ColorInRepair);
    dialog.Memo2->setColorValue(ColorReady);
    dialog.Memo3->setColorValue(ColorNoRepair);
    dialog.Memo4->setColorValue(ColorIssued);
    dialog.showModal();
}

void TForm1::Button3Click() {
    if (fonts::takeChosenFont(prompts(), this, *StringGrid1, settings::CyrillicCharset))
        StringGrid1->viewport()->update();
    // Cancelled or not, the font file is written anew.
    Savef();
}

void TForm1::Savef() {
    m_program.requireFolder();
    // The fonts come from the live controls, not from FontRecord, so both memos must already hold
    // the fonts that are to be kept.
    const Memo& warranty = *m_program.form9().Memo1;
    const Memo& receipt = *m_program.form7().Memo1;
    FontRecord.setDescription(settings::RegisterFont, fonts::storedFontOf(*StringGrid1, settings::CyrillicCharset));
    FontRecord.setDescription(settings::WarrantyFont, fonts::storedFontOf(warranty, settings::DefaultCharset));
    FontRecord.setDescription(settings::ReceiptFont, fonts::storedFontOf(receipt, settings::DefaultCharset));
    FontRecord.setColor(settings::RegisterFont, fonts::storedColorOf(*StringGrid1));
    FontRecord.setColor(settings::WarrantyFont, fonts::storedColorOf(warranty));
    FontRecord.setColor(settings::ReceiptFont, fonts::storedColorOf(receipt));
    // The record holds the new fonts by now, so after a failed write memory is ahead of the file.
    orRaise(settings::writeFontFile(m_program.dataPath(settings::kFontFileName), FontRecord));
}

void TForm1::Openf() {
    const Result<settings::FontRecord> read = settings::readFontFile(m_program.dataPath(settings::kFontFileName));
    if (!read)
        return;
    // The warranty and receipt fonts arrive here too, but only the grid is given its font in this
    // method.
    FontRecord = *read;
    fonts::giveStoredFont(*StringGrid1, FontRecord.description(settings::RegisterFont),
                          FontRecord.color(settings::RegisterFont));
    // Reached only after a successful read: without a readable font file the timer is not started
    // here.
    Timer2->start();
}

void TForm1::opencol() {
    const Result<settings::ColorRecordBytes> read = settings::readColorFile(
        m_program.dataPath(settings::kColorFileName));
    if (!read)
        return;
    ColorRecord = *read;
    const settings::RowColors values = settings::decodeColorRecord(ColorRecord);
    RowFill = values.rowFill;
    ColorReady = values.ready;
    ColorNoRepair = values.noRepair;
    ColorInRepair = values.inRepair;
    ColorIssued = values.issued;
    StringGrid1->viewport()->update();
}

void TForm1::savecol() {
    m_program.requireFolder();
    // The values go by position: ready, no repair, in repair, issued, row fill. This is not the
    // order of the memos in N13Click.
    settings::encodeColorRecord(ColorRecord, {ColorReady, ColorNoRepair, ColorInRepair, ColorIssued, RowFill});
    orRaise(settings::writeColorFile(m_program.dataPath(settings::kColorFileName), ColorRecord));
}
