// The word after a warranty term, for every row of its table and the rows' edges.
#include "filesupport.h"
#include "intake/wording.h"

#include <QTest>

class TestWording : public QObject {
    Q_OBJECT
private slots:
    // Days have a word from 1 to 30 and months from 1 to 12; outside that the word is empty.
    // Within the range the last digit decides, except in the teens: 21 gives "день", but 11 gives
    // "дней". Years have no such limit and ignore the last digit: 21 and 22 give "лет", as do 0
    // and negative numbers.
    void wording_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("word");
        const QString d = QStringLiteral("дней"), m = QStringLiteral("месяцев"), y = QStringLiteral("лет");
        struct Row {
            int n;
            QString unit;
            QString word;
        };
        // The smallest int is written as -2147483647 - 1 because 2147483648 by itself does not fit
        // an int.
        const Row rows[] = {
            {1, d, "день"},
            {21, d, "день"},
            {2, d, "дня"},
            {3, d, "дня"},
            {4, d, "дня"},
            {22, d, "дня"},
            {23, d, "дня"},
            {24, d, "дня"},
            {5, d, "дней"},
            {11, d, "дней"},
            {12, d, "дней"},
            {13, d, "дней"},
            {20, d, "дней"},
            {25, d, "дней"},
            {30, d, "дней"},
            {0, d, ""},
            {31, d, ""},
            {-1, d, ""},
            {-21, d, ""},
            {2147483647, d, ""},
            {1, m, "месяц"},
            {2, m, "месяца"},
            {4, m, "месяца"},
            {5, m, "месяцев"},
            {12, m, "месяцев"},
            {0, m, ""},
            {13, m, ""},
            {21, m, ""},
            {-1, m, ""},
            {2147483647, m, ""},
            {1, y, "год"},
            {2, y, "года"},
            {4, y, "года"},
            {0, y, "лет"},
            {5, y, "лет"},
            {11, y, "лет"},
            {21, y, "лет"},
            {22, y, "лет"},
            {-1, y, "лет"},
            {-2147483647 - 1, y, "лет"},
            {2147483647, y, "лет"},
            // The unit list's last item and a unit typed by hand give no word.
            {1, "<без гарантии>", ""},
            {6, "недель", ""},
            {1, "", ""},
            // Compared exactly: another case or a trailing blank is another text.
            {1, "Дней", ""},
            {1, "лет ", ""},
            {2, "месяцев ", ""},
        };
        // Number and unit together name the row, so a failure shows its input; units that differ
        // only by case or a trailing blank still give different names.
        for (const Row& r : rows)
            QTest::addRow("%d %s", r.n, qPrintable(r.unit)) << r.n << r.unit << r.word;
    }
    // Unit and expected word both go through w(), so the comparison is made on encoded bytes, not
    // on QString. An empty expected word means that the function must return an empty string.
    void wording() {
        QFETCH(int, n);
        QFETCH(QString, unit);
        QFETCH(QString, word);
        QCOMPARE(WarrantyTermWording(n, w(unit.toUtf8().constData())), w(word.toUtf8().constData()));
    }
};

QTEST_MAIN(TestWording)
#include "tst_wording.moc"
