// The toolkit layer: typing that keeps to the code page, the handler guard, the real boxes and the
// question seam's own bookkeeping (the code page and conversions themselves: tst_core).
#include "core/convert.h"
#include "core/cp1251.h"
#include "testsupport.h"
#include "toolkit/guard.h"
#include "toolkit/keyfilter.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QTranslator>

// Covers the toolkit in two ways: the input filter and the real message boxes run on live widgets,
// while the guard and the question seam run against ScriptedPrompts, which records what would have
// been shown. The cases share no state, apart from the application-wide translator that realBoxes
// installs and removes.
class TestToolkit : public QObject {
    Q_OBJECT
private slots:
    void typedOrPastedTextKeepsToTheCodePage() {
        QLineEdit edit;
        keepCp1251(&edit);
        QStringList changes;
        connect(&edit, &QLineEdit::textChanged, &edit, [&changes](const QString& t) { changes << t; });
        typeText(&edit, QStringLiteral("Жü"));
        QCOMPARE(edit.text(), QStringLiteral("Ж?"));
        QCOMPARE(changes, (QStringList{"Ж", "Ж?"})); // one change per key, never the foreign character
        // The emoji is two UTF-16 units but becomes a single '?'. "Ж?" gains '?' for ç, '?' for
        // the emoji and "ы", five characters in all, with the cursor after the last.
        edit.insert(QStringLiteral("ç") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("ы")); // as a paste does
        QCOMPARE(edit.text(), QStringLiteral("Ж???ы"));
        QCOMPARE(edit.cursorPosition(), 5);
    }

    void guardShowsTheFailureAndKeepsEarlierChanges() {
        ScriptedPrompts prompts;
        int changed = 0;
        // The exception from strToInt ends the lambda before the second assignment. The guard
        // rolls nothing back, so changed stays 1.
        runGuarded(prompts, nullptr, [&] {
            changed = 1;
            strToInt("abc");
            changed = 2;
        });
        QCOMPARE(changed, 1);
        QCOMPARE(prompts.errors(), QStringList{QStringLiteral("'abc' is not a valid integer value.")});
        // The message is shown with a closing full stop, so "boom" becomes "boom.".
        runGuarded(prompts, nullptr, [] { throw std::runtime_error("boom"); });
        QCOMPARE(prompts.errors().last(), QStringLiteral("boom."));
        // An int carries no text of its own, so only the number of errors is checked, not the
        // wording.
        runGuarded(prompts, nullptr, [] { throw 42; }); // not even a std::exception leaves the handler
        QCOMPARE(prompts.errors().size(), 3);
    }

    // The real boxes, driven through their own modal loops, with Qt's dialogs translated to Russian.
    void realBoxes() {
        QTranslator russian;
        // The Russian catalogue may not be installed, and the case runs either way. When it loads,
        // the comparisons below also prove that the button labels stay English under a translator.
        const bool translated = russian.load(QStringLiteral("qtbase_ru"),
                                             QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        if (translated)
            QApplication::installTranslator(&russian);
        QtPrompts prompts;
        // Filled while a box is open, so that its properties can be compared after the call that
        // showed it has returned.
        struct Seen {
            QString caption, text, buttons, defaultButton;
            QMessageBox::Icon icon = QMessageBox::NoIcon;
        } seen;
        // Must be called before the box is opened, since that call blocks until the box closes.
        // The zero timer fires inside the box's own event loop, takes the snapshot and presses the
        // key that ends it. One call serves one box.
        auto answer = [&seen](int key) {
            QTimer::singleShot(0, [&seen, key] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                QVERIFY(box);
                seen.caption = box->windowTitle();
                seen.text = box->text();
                seen.icon = box->icon();
                QStringList texts;
                // A button with an icon would read "Yes+icon", so the plain "Cancel|Yes" below
                // also checks that the buttons have none.
                for (QAbstractButton* b : box->buttons())
                    texts << b->text() + (b->icon().isNull() ? QString() : QStringLiteral("+icon"));
                // Button order depends on the platform's style, so the labels are sorted before
                // they are joined.
                texts.sort();
                seen.buttons = texts.join(QLatin1Char('|'));
                seen.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
                QTest::keyClick(box, Qt::Key(key));
            });
        };
        // Escape must count as a refusal even though Yes is the default button.
        answer(Qt::Key_Escape);
        QVERIFY(!prompts.confirm(nullptr, QStringLiteral("Удалить?")));
        QCOMPARE(seen.caption, QStringLiteral("Confirm"));
        QCOMPARE(seen.icon, QMessageBox::Question);
        QCOMPARE(seen.buttons, QStringLiteral("Cancel|Yes"));
        QCOMPARE(seen.defaultButton, QStringLiteral("Yes"));
        answer(Qt::Key_Return);
        QVERIFY(prompts.confirm(nullptr, QStringLiteral("Удалить?"))); // Enter takes the default, Yes

        answer(Qt::Key_Return);
        prompts.message(nullptr, QStringLiteral("Не найдено!"));
        QCOMPARE(seen.caption, QStringLiteral("Orlakt"));
        QCOMPARE(seen.icon, QMessageBox::NoIcon);
        QCOMPARE(seen.buttons, QStringLiteral("OK"));

        answer(Qt::Key_Return);
        prompts.error(nullptr, QStringLiteral("'x' is not a valid integer value."));
        QCOMPARE(seen.caption, QStringLiteral("Orlakt"));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.text, QStringLiteral("'x' is not a valid integer value."));
        // The translator is a local object installed application-wide, so it is taken out before
        // it goes out of scope.
        if (translated)
            QApplication::removeTranslator(&russian);
    }

    void seamRecordsQuestionsWithoutAnswers() {
        ScriptedPrompts prompts;
        // One answer is queued for two questions: the first uses it up, and the second gets false
        // and is listed as unanswered.
        prompts.answerConfirm(true);
        QVERIFY(prompts.confirm(nullptr, QStringLiteral("first?")));
        QVERIFY(!prompts.confirm(nullptr, QStringLiteral("second?")));
        QCOMPARE(prompts.unanswered(), QStringList{QStringLiteral("second?")});
        prompts.answerColor(QColor(Qt::red));
        QVERIFY(!prompts.confirm(nullptr, QStringLiteral("third?"))); // an answer of another kind is no answer
        QVERIFY(!prompts.allAnswered());
    }
};

// This macro creates a QApplication, which the widgets and message boxes above need.
QTEST_MAIN(TestToolkit)
#include "tst_toolkit.moc"
