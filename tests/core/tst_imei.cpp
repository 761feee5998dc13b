// The IMEI check digit, on real numbers.
#include "intake/imei.h"

#include <QTest>

// Checks the judgement of a whole typed text and the computing of the digit from the 14 before it.
// A text counts as mistyped only when it is 15 digits whose last one does not fit; false therefore
// does not mean a valid number.
class TestImei : public QObject {
    Q_OBJECT
private slots:
    void mistyped_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("mistyped");
        QTest::newRow("example of the standard") << QByteArray("490154203237518") << false;
        QTest::newRow("handset") << QByteArray("356938035643809") << false;
        QTest::newRow("another handset") << QByteArray("352099001761481") << false;
        QTest::newRow("test equipment number") << QByteArray("004999010640000") << false;
        QTest::newRow("all zero") << QByteArray("000000000000000") << false;
        QTest::newRow("last digit off by one") << QByteArray("490154203237517") << true;
        // The 3 became an 8 in a place that is not doubled: the sum goes from 52 to 57, which asks
        // for 3, not 8.
        QTest::newRow("one digit mistyped") << QByteArray("490154208237518") << true;
        QTest::newRow("neighbours swapped") << QByteArray("490154203273518") << true;
        QTest::newRow("handset, wrong check digit") << QByteArray("356938035643808") << true;
        QTest::newRow("made-up number") << QByteArray("351234567890123") << true;
        // A swap of 0 and 9 keeps the sum: the one slip the rule cannot see.
        QTest::newRow("0 and 9 swapped passes") << QByteArray("356938035643890") << false;
        // Only a 15-digit text is judged; the field holds whatever the master typed.
        QTest::newRow("14 digits, no check digit") << QByteArray("49015420323751") << false;
        QTest::newRow("16 digits, with a software version") << QByteArray("4901542032375180") << false;
        // Its digits alone would fail, ending in 7 instead of 8, so this row shows that hyphens
        // are not stripped first.
        QTest::newRow("written with hyphens") << QByteArray("49-015420-323751-7") << false;
        // Fifteen characters, but not all digits: the length alone is not enough.
        QTest::newRow("with a point") << QByteArray("49015420323751.") << false;
        QTest::newRow("none") << QByteArray("-") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void mistyped() {
        QFETCH(QByteArray, text);
        QFETCH(bool, mistyped);
        QCOMPARE(imei::mistyped(text.toStdString()), mistyped);
    }

    void checkDigitOfTheStandardsExample() {
        QCOMPARE(imei::checkDigit("49015420323751"), 8);
        // A sum already divisible by ten gives 0, not 10.
        QCOMPARE(imei::checkDigit("00000000000000"), 0);
        QCOMPARE(imei::checkDigit("35693803564380"), 9);
    }
};

QTEST_GUILESS_MAIN(TestImei)
#include "tst_imei.moc"
