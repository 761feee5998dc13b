// The program starts in an empty folder and shows its main window with the register headers.
#include "register/unit1.h"
#include "testsupport.h"

#include <QTest>

class TestSmoke : public QObject {
    Q_OBJECT
private slots:
    void startsEmpty() {
        Fixture f;
        f.start();
        QCOMPARE(f.main().windowTitle(), QStringLiteral("Orlakt"));
        QCOMPARE(f.main().StringGrid1->cellText(0, 0), QStringLiteral("№ кв."));
        QCOMPARE(f.prompts.messages(), QStringList{QStringLiteral("Ошибка при открытии базы.")});
    }
};

QTEST_MAIN(TestSmoke)
#include "tst_smoke.moc"
