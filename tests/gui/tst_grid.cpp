// The register grid: row colours by state, the selection colours, the current record.
#include "core/colors.h"
#include "register/record.h"
#include "register/windows/unit1.h"
#include "testsupport.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTest>

namespace {

// The two colours are what the owner drawing chose on its canvas; the pixel is what really arrived
// in the image. Comparing both catches a colour that was chosen but not painted.
struct Drawn {
    QColor background;
    QColor text;
    QColor pixel;
};

// Draws one cell the way the view does (the grid's own drawing, then the owner drawing) into an image.
Drawn draw(TForm1& m, int row, bool selected) {
    // Magenta is not among the expected colours, so a corner that nobody painted cannot pass for a
    // filled one.
    QImage image(60, 24, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    GridCanvas canvas{&painter, QColor(), QColor(), m.StringGrid1->font()};
    m.StringGrid1->paintCell(&painter, 1, row, QRect(0, 0, 60, 24), selected);
    // The same choice again on a canvas we can read back.
    canvas.brush = selected ? m.StringGrid1->palette().color(QPalette::Highlight) : m.StringGrid1->gridColor();
    // The canvas starts with the colours the view would hand over. A row for which the owner
    // drawing makes no choice therefore returns the grid's own colours, or those of the selection.
    canvas.fontColor = selected ? m.StringGrid1->palette().color(QPalette::HighlightedText)
                                : m.StringGrid1->fontColor();
    QImage scratch(60, 24, QImage::Format_RGB32);
    QPainter sp(&scratch);
    // The second drawing goes to a scratch image, so it cannot hide what the first one left in the
    // image that is examined.
    canvas.painter = &sp;
    m.StringGrid1DrawCell(canvas, 1, row, QRect(0, 0, 60, 24));
    painter.end();
    // The point (58, 22) is near the bottom right corner of the 60 by 24 cell, away from the text,
    // which starts at the top left.
    return {canvas.brush, canvas.fontColor, image.pixelColor(58, 22)};
}

// Row 0 is the header, so the records start at 1. The seven rows cover the readiness codes, a
// record already handed back, a code in small letters and an empty one; the tests below refer to
// them by row number.
void fill(TForm1& m) {
    // row: readiness, date issued
    const char* rows[][2] = {{"-", ""}, {"OK", ""}, {"X", ""}, {"OK", "01.03.2025"}, {"ok", ""}, {"", ""}, {"-", ""}};
    int r = 1;
    for (const auto& x : rows) {
        m.StringGrid1->setCell(reg::ReceiptNo, r, std::to_string(r));
        m.StringGrid1->setCell(reg::ClientName, r, "Name");
        m.StringGrid1->setCell(reg::Readiness, r, x[0]);
        m.StringGrid1->setCell(reg::DateIssued, r, x[1]);
        ++r;
    }
    // rc() takes the number of rows from RecordCount, so the count is set first: 7 records give 8
    // rows with the header. The cells could be filled earlier because the grid keeps writes beyond
    // its row count.
    m.RecordCount = 7;
    m.rc();
}

} // namespace

// Each test starts the program on an empty register and puts its own rows straight into the grid.
// Some call the cell drawing directly, others show the window and use the mouse, keys or a
// screenshot. Grid rows count from 1 with the header at 0, while the model has no header row, so
// grid row r is model row r - 1.
class TestGrid : public QObject {
    Q_OBJECT
private slots:
    void layout() {
        Fixture f;
        f.writeFile("base.dat", {});
        TForm1& m = f.start().form1();
        const int widths[] = {44, 137, 91, 95, 60, 66, 99, 71, 53, 81, 26, 69, 34, 31, 25, 64, 224};
        for (int c = 0; c < 17; ++c)
            QCOMPARE(m.StringGrid1->colWidth(c), widths[c]);
        // Model row 0 is the first record's row. visualRect() leaves out the grid line, so the
        // size is the designed width by 24.
        for (int c = 0; c < 17; ++c) // the cells themselves, without the grid line
            QCOMPARE(m.StringGrid1->visualRect(m.StringGrid1->model()->index(0, c)).size(), QSize(widths[c], 24));
        QCOMPARE(m.StringGrid1->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
        QVERIFY(!m.StringGrid1->horizontalHeader()->sectionsMovable());
        const QStringList headers{"№ кв.",
                                  "ФИО",
                                  "№ тел",
                                  "Модель телефона",
                                  "IMEI",
                                  "№ АКБ",
                                  "Неисправность",
                                  "Дата приема",
                                  "Ор Цена",
                                  "Дата возврата",
                                  "Гот.",
                                  "Коплект",
                                  "Себестоим",
                                  "Цена",
                                  "Кв",
                                  "Гарантия",
                                  "Выполненые работы"};
        // The titles have to agree in two places: the grid's own row 0, which the program reads
        // and writes as cells, and the model's header data, which the view displays.
        for (int c = 0; c < 17; ++c) {
            QCOMPARE(m.StringGrid1->cellText(c, 0), headers[c]);
            QCOMPARE(m.StringGrid1->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
        }
    }

    void rowColours_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("rowFill");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("text");
        const QColor face = colors::toColor(colors::kButtonFace);
        const QColor black(Qt::black);
        QTest::newRow("in repair") << 1 << true << QColor(255, 255, 0) << black;
        QTest::newRow("ready") << 2 << true << QColor(0, 128, 0) << black;
        QTest::newRow("no repair") << 3 << true << QColor(255, 0, 0) << black;
        // The row has the code OK like row 2, yet the date of issue takes precedence over the
        // green of a finished repair.
        QTest::newRow("handed back though ready") << 4 << true << colors::toColor(colors::kInactiveBorder) << black;
        // The comparison is case sensitive, so "ok" matches no code. The row then keeps the
        // colours the canvas came with, just as an empty code does.
        QTest::newRow("small letters are no code") << 5 << true << face << colors::toColor(colors::kWindowText);
        QTest::newRow("no readiness") << 6 << true << face << colors::toColor(colors::kWindowText);
        // With the fill switched off the state no longer matters for the background, and the text
        // is expected in black, for an unknown code too.
        QTest::newRow("in repair, fill off") << 1 << false << face << black;
        QTest::newRow("handed back, fill off") << 4 << false << face << black;
        QTest::newRow("unknown, fill off") << 5 << false << face << black;
    }
    void rowColours() {
        QFETCH(int, row);
        QFETCH(bool, rowFill);
        QFETCH(QColor, background);
        QFETCH(QColor, text);
        Fixture f;
        f.writeFile("base.dat", {});
        TForm1& m = f.start().form1();
        fill(m);
        m.RowFill = rowFill ? 1 : 0;
        m.StringGrid1->setRow(7); // keep the row under test out of the selection
        const Drawn d = draw(m, row, false);
        QCOMPARE(d.background, background);
        QCOMPARE(d.text, text);
        // The corner pixel comes from the real drawing, so it confirms that the chosen background
        // reaches the edge of the cell and not only the area behind the text.
        QCOMPARE(d.pixel.rgb(), background.rgb()); // the whole cell is filled
    }

    void onlyTheSelectionsBottomRowIsBlue() {
        Fixture f;
        f.writeFile("base.dat", {});
        TForm1& m = f.start().form1();
        fill(m);
        auto* sel = m.StringGrid1->selectionModel();
        const auto* model = m.StringGrid1->model();
        // Model rows 0 to 2 are grid rows 1 to 3, across all 17 columns.
        sel->select(QItemSelection(model->index(0, 0), model->index(2, 16)), QItemSelectionModel::ClearAndSelect);
        QCOMPARE(m.StringGrid1->selectionBottom(), 3);
        // Rows 1 to 3 are all drawn as selected, but only row 3 gets blue with white text. The
        // drawing must therefore ask the grid for the bottom of the selection and not rely on the
        // selected flag.
        QCOMPARE(draw(m, 3, true).background, QColor(0, 0, 255));
        QCOMPARE(draw(m, 3, true).text, QColor(255, 255, 255));
        QCOMPARE(draw(m, 1, true).background, QColor(255, 255, 0)); // selected, keeps its status colour
        QCOMPARE(draw(m, 2, true).background, QColor(0, 128, 0));
        // The blue does not depend on the row fill: it marks the current record even when the
        // state colours are off.
        m.RowFill = 0;
        QCOMPARE(draw(m, 3, true).background, QColor(0, 0, 255));
    }

    // The grid as the view paints it: every row 24 high, the header included; status colours over the
    // whole cell; the text at the cell's very top-left; only the selection's bottom row blue.
    void paintedGrid() {
        Fixture f;
        f.writeFile("base.dat", {});
        TForm1& m = f.start().form1();
        fill(m);
        m.show();
        // The grid must really be on the screen before it is grabbed, or the sizes and positions
        // might not be final.
        QVERIFY(QTest::qWaitForWindowExposed(&m));
        StringGrid& g = *m.StringGrid1;
        QCOMPARE(g.horizontalHeader()->height(), 25); // 24 and its grid line, as every row
        QCOMPARE(g.horizontalHeader()->palette().color(QPalette::Button), colors::toColor(colors::kButtonFace));
        auto* sel = g.selectionModel();
        sel->select(QItemSelection(g.model()->index(0, 0), g.model()->index(2, 16)),
                    QItemSelectionModel::ClearAndSelect);
        // One picture serves all the checks. Positions from visualRect() are used directly as
        // pixels in it, which holds at a device pixel ratio of 1.
        const QImage shot = g.viewport()->grab().toImage();
        auto cellRect = [&](int row, int column) { return g.visualRect(g.model()->index(row - 1, column)); };
        QCOMPARE(cellRect(2, 1).height(), 24);
        auto at = [&](int row, int dx, int dy) {
            const QRect r = cellRect(row, 1);
            return shot.pixel(r.left() + dx, r.top() + dy);
        };
        // The point 50 to the right and 20 down lies in the lower part of the cell, below the
        // text, so it shows the background alone.
        QCOMPARE(at(1, 50, 20), qRgb(255, 255, 0)); // selected, keeps its status colour
        QCOMPARE(at(2, 50, 20), qRgb(0, 128, 0));
        QCOMPARE(at(3, 50, 20), qRgb(0, 0, 255)); // the bottom of the selection
        QCOMPARE(at(4, 50, 20), colors::toColor(colors::kInactiveBorder).rgb());
        QCOMPARE(at(7, 50, 20), qRgb(255, 255, 0));
        // "Name" in black from the top-left corner: ink in the first two columns and rows of pixels.
        const QRect r = cellRect(2, 1);
        // The search starts from the cell's full size, so a cell without any ink fails both
        // checks.
        int left = r.width(), top = r.height();
        // Ink is a pixel with a grey value below 40. The green background has (0 * 11 + 128 * 16 +
        // 0 * 5) / 32 = 64 and is not counted, while black text gives 0. The leftmost ink must be
        // in pixel column 0 or 1 and the topmost in rows 0 to 3.
        for (int y = 0; y < r.height() - 1; ++y)
            for (int x = 0; x < r.width() - 1; ++x)
                if (qGray(shot.pixel(r.left() + x, r.top() + y)) < 40) {
                    left = std::min(left, x);
                    top = std::min(top, y);
                }
        QVERIFY2(left <= 1, qPrintable(QString::number(left)));
        QVERIFY2(top <= 3, qPrintable(QString::number(top)));
    }

    void currentRowIsTheSelectionsBottomRow() {
        Fixture f;
        f.writeFile("base.dat", {});
        TForm1& m = f.start().form1();
        fill(m);
        QVERIFY(f.showMain());
        QWidget* vp = m.StringGrid1->viewport();
        // The position is worked out anew at each call, so it stays right if the view has scrolled
        // in between.
        auto centre = [&](int row) {
            return m.StringGrid1->visualRect(m.StringGrid1->model()->index(row - 1, 1)).center();
        };

        QTest::mouseClick(vp, Qt::LeftButton, {}, centre(2));
        QCOMPARE(m.CurrentRow, 2);
        QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, centre(5)); // downwards
        QCOMPARE(m.StringGrid1->selectionTop(), 2);
        QCOMPARE(m.CurrentRow, 5);

        // The selection now starts at row 5 and is extended up to row 2. The current record
        // remains 5, because the bottom of the selection counts and not the row clicked last.
        QTest::mouseClick(vp, Qt::LeftButton, {}, centre(5));
        QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, centre(2)); // upwards
        QCOMPARE(m.StringGrid1->selectionTop(), 2);
        QCOMPARE(m.CurrentRow, 5);

        // Other buttons neither select nor click: the record shown blue stays the one acted on.
        QTest::mouseClick(vp, Qt::RightButton, {}, centre(3));
        QTest::mouseClick(vp, Qt::MiddleButton, {}, centre(3));
        QCOMPARE(m.StringGrid1->selectionBottom(), 5);
        QCOMPARE(m.CurrentRow, 5);
        // This click puts the selection back to the single row 2, from where the arrow keys start.
        QTest::mouseClick(vp, Qt::LeftButton, {}, centre(2));

        QTest::keyClick(m.StringGrid1, Qt::Key_Down); // keyboard moves count as clicks
        QCOMPARE(m.CurrentRow, 3);
        // The selection grows from row 3 to rows 3 and 4, and the current record follows its lower
        // end.
        QTest::keyClick(m.StringGrid1, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(m.CurrentRow, 4);
    }

    // Keys over the grid, from row 2 picked with the mouse in the name column: only the selection
    // keys move the selection; a typed letter or digit and Ctrl+A leave the picked record current.
    void keysOverTheGrid_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("top");
        // The two rows differ when the selection covers several records. Shift+Page Up from row 2
        // selects rows 1 and 2, so the top is 1 while the current record stays 2.
        QTest::addColumn<int>("current"); // CurrentRow afterwards, the selection's bottom row
        const int none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
        QTest::newRow("Down") << int(Qt::Key_Down) << none << "" << 3 << 3;
        QTest::newRow("Up") << int(Qt::Key_Up) << none << "" << 1 << 1;
        QTest::newRow("Shift+Down") << int(Qt::Key_Down) << shift << "" << 2 << 3;
        QTest::newRow("Right stays on the row") << int(Qt::Key_Right) << none << "" << 2 << 2;
        QTest::newRow("keypad Down") << int(Qt::Key_Down) << int(Qt::KeypadModifier) << "" << 3 << 3;
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << none << "" << 7 << 7;
        QTest::newRow("Shift+Page Up") << int(Qt::Key_PageUp) << shift << "" << 1 << 2;
        QTest::newRow("Ctrl+End") << int(Qt::Key_End) << ctrl << "" << 7 << 7;
        QTest::newRow("Shift+Ctrl+End") << int(Qt::Key_End) << (shift | ctrl) << "" << 2 << 7;
        QTest::newRow("Ctrl+Home") << int(Qt::Key_Home) << ctrl << "" << 1 << 1;
        QTest::newRow("Home stays on the row") << int(Qt::Key_Home) << none << "" << 2 << 2;
        QTest::newRow("letter") << int(Qt::Key_D) << none << "D" << 2 << 2;
        QTest::newRow("small letter") << int(Qt::Key_D) << none << "d" << 2 << 2;
        QTest::newRow("Cyrillic letter") << int(Qt::Key_unknown) << none << "Е" << 2 << 2;
        QTest::newRow("digit") << int(Qt::Key_5) << none << "5" << 2 << 2;
        QTest::newRow("blank") << int(Qt::Key_Space) << none << " " << 2 << 2;
        QTest::newRow("Ctrl+A") << int(Qt::Key_A) << ctrl << "\x01" << 2 << 2;
        QTest::newRow("Ctrl+Down") << int(Qt::Key_Down) << ctrl << "" << 2 << 2;
    }
    void keysOverTheGrid() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(int, top);
        QFETCH(int, current);
        Fixture f;
        f.writeFile("base.dat", {});
        TForm1& m = f.start().form1();
        fill(m);
        // The names are chosen to tempt a search by typing: "D" would jump to row 4, the Cyrillic
        // "Е" to row 5 and "5" to row 6. If the grid let such a search through, the selection
        // would leave row 2.
        const char* names[] = {"Anna", "Boris", "Clara", "Dmitri", "Егор", "5 звёзд", "Gleb"};
        for (int r = 1; r <= 7; ++r)
            m.StringGrid1->setCellText(reg::ClientName, r, QString::fromUtf8(names[r - 1]));
        QVERIFY(f.showMain());
        StringGrid& g = *m.StringGrid1;
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {},
                          g.visualRect(g.model()->index(1, reg::ClientName)).center());
        QCOMPARE(m.CurrentRow, 2);
        // The events are built by hand so that key and text can be set apart, as the Cyrillic
        // letter needs, which comes with an unknown key code.
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
        QApplication::sendEvent(&g, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::KeyboardModifiers(modifiers), text);
        QApplication::sendEvent(&g, &release);
        // Typed text reaches the grid through an input method too.
        if (!text.isEmpty() && text.at(0).isPrint()) {
            QInputMethodEvent composed;
            composed.setCommitString(text);
            QApplication::sendEvent(&g, &composed);
        }
        QVERIFY(!g.selectionModel()->selection().isEmpty()); // the rows shown selected, not the focus cell
        QCOMPARE(g.selectionTop(), top);
        QCOMPARE(g.selectionBottom(), current);
        QCOMPARE(m.CurrentRow, current);
    }

    void currentRowChangesOnlyByTheUser() {
        Fixture f;
        f.writeFile("base.dat", {});
        TForm1& m = f.start().form1();
        fill(m);
        m.StringGrid1->setRow(6);
        QCOMPARE(m.CurrentRow, 6); // moving the current row fires the click
        m.RecordCount = 3;
        // Only rows 1 to 3 remain, yet CurrentRow keeps 6. Code that changes the number of records
        // must therefore expect it to point past the last row until the user picks another.
        m.rc(); // the grid drops rows and its selection moves
        QCOMPARE(m.StringGrid1->rowCount(), 4);
        QCOMPARE(m.CurrentRow, 6);
    }

    void rowCountFollowsTheRegister() {
        Fixture f;
        f.writeFile("base.dat", {});
        TForm1& m = f.start().form1();
        // The grid has at least the header and one row for records, so an empty register and one
        // with a single record both give 2. From there on it is the number of records plus 1.
        QCOMPARE(m.StringGrid1->rowCount(), 2);
        m.RecordCount = 1;
        m.rc();
        QCOMPARE(m.StringGrid1->rowCount(), 2);
        m.RecordCount = 5;
        m.rc();
        QCOMPARE(m.StringGrid1->rowCount(), 6);
        m.StringGrid1->setCell(0, 200, "past the end"); // writes past the row count are kept
        QCOMPARE(m.StringGrid1->cell(0, 200), std::string_view("past the end"));
        // The cell written at row 200 is kept but does not make the grid longer: 6 rows less the
        // header are still 5 in the model.
        QCOMPARE(m.StringGrid1->model()->rowCount(), 5);
    }
};

QTEST_MAIN(TestGrid)
#include "tst_grid.moc"
