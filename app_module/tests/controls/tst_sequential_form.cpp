/*
 * Checks which steps of a sequential form are open and how an open or locked step looks. A table
 * of completion flags runs through the static openSteps rule first, without a widget. The two
 * other tests build real forms from steps() and read badges, opacity, borders and enabled state
 * from the step containers. Fonts and themes are set up once before them, because initTestCase
 * runs ahead of the other slots.
 */
#include <QApplication>
#include <QGraphicsEffect>
#include <QLineEdit>
#include <QVariantAnimation>
#include <QtTest>

#include "common/fonts/fonts.h"
#include "core/theme/app_theme.h"
#include "shared/components/forms/app_sequential_form.h"
#include "shared/widgets/app_button.h"

using namespace qiro::app;

namespace {
QList<AppSequentialStep> steps(const QList<bool> &completed) {
    QList<AppSequentialStep> out;
    for (int i = 0; i < completed.size(); ++i) {
        AppSequentialStep s;
        s.title = QStringLiteral("مرحله %1").arg(i + 1);
        s.subtitle = QStringLiteral("توضیح کوتاه مرحله");
        s.stepNumber = i + 1;
        s.isCompleted = completed[i];
        s.builder = [](bool, bool) { return new QLineEdit; };
        // Only the second step gets an action button, so c[1] is the one container whose action
        // the tests may dereference.
        if (i == 1) s.action = new AppButton(QStringLiteral("افزودن غذا"), AppButtonType::outline, AppIcon::add);
        out << s;
    }
    return out;
}
} // namespace

class TestSequentialForm : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qiro::common::fonts::registerFonts();
        AppTheme::prewarm();
    }

    void openSteps_data() {
        QTest::addColumn<QList<bool>>("completed");
        QTest::addColumn<bool>("unlockAll");
        QTest::addColumn<QList<bool>>("open");
        // A step is open when every step before it is complete; its own flag does not count. Here
        // step 2 opens because step 1 is done, while step 3 stays locked behind the unfinished
        // step 2 although it is complete itself.
        QTest::newRow("yes no yes: third locked")
            << QList<bool>{true, false, true} << false << QList<bool>{true, true, false};
        QTest::newRow("none complete: only the first")
            << QList<bool>{false, false, false} << false << QList<bool>{true, false, false};
        QTest::newRow("all complete") << QList<bool>{true, true, true} << false << QList<bool>{true, true, true};
        QTest::newRow("unlock all") << QList<bool>{false, false, true} << true << QList<bool>{true, true, true};
        QTest::newRow("one step") << QList<bool>{false} << false << QList<bool>{true};
    }
    void openSteps() {
        QFETCH(QList<bool>, completed);
        QFETCH(bool, unlockAll);
        QFETCH(QList<bool>, open);
        QCOMPARE(AppSequentialForm::openSteps(completed, unlockAll), open);
    }

    void lockedStepIgnoresInputAndShowsTheLock() {
        QWidget w;
        AppTheme::apply(&w, AppTheme::light());
        auto *form = new AppSequentialForm(steps({true, false, true}), 24, false, &w);
        w.resize(390, 600);
        w.show();
        // These pointers are read again after both setCompleted calls, so the form has to update
        // its containers in place; rebuilding them would leave the pointers dangling.
        const auto c = form->containers();
        using B = AppSequentialStepContainer::Badge;
        QCOMPARE(c[0]->badge(), B::check);
        QCOMPARE(c[1]->badge(), B::number);
        QCOMPARE(c[2]->badge(), B::lock); // complete, but an earlier step is not
        QVERIFY(!c[2]->content()->isEnabled());
        QCOMPARE(c[2]->contentOpacity(), 0.38);
        QVERIFY(c[1]->action()->isEnabled());
        // Completing step 2 opens step 3; the change animates.
        form->setCompleted({true, true, true});
        QVERIFY(c[2]->isUnlocked());
        QVERIFY(c[2]->content()->isEnabled());
        // The unlocked state and the enabled content are checked at once, but the opacity fades
        // from 0.38 to 1, so it has to be waited for.
        QTRY_COMPARE(c[2]->contentOpacity(), 1.0);
        // Open, the content paints itself: the fade's cached picture had hidden what was drawn under it later.
        QTRY_VERIFY(!c[2]->content()->graphicsEffect()->isEnabled());
        QVERIFY(c[0]->content()->graphicsEffect() && !c[0]->content()->graphicsEffect()->isEnabled());
        QCOMPARE(c[2]->badge(), B::check);
        // And back: step 1 undone locks everything after it, its action too.
        form->setCompleted({false, true, true});
        QVERIFY(!c[1]->isUnlocked() && !c[1]->action()->isEnabled());
        // Read without waiting: the border colour of a locked step changes in the same call,
        // unlike the content's opacity.
        QCOMPARE(c[1]->contentBorder(), withOpacity(AppTheme::light().dividerColor, 0.4));
    }

    void unlockAllShowsNumbersAndChecks() {
        QWidget w;
        AppTheme::apply(&w, AppTheme::dark());
        // With the flags {false, true} the second step would normally be locked; the unlockAll
        // argument gives it the check badge instead.
        auto *form = new AppSequentialForm(steps({false, true}), 24, true, &w);
        const auto c = form->containers();
        QCOMPARE(c[0]->badge(), AppSequentialStepContainer::Badge::number);
        QCOMPARE(c[1]->badge(), AppSequentialStepContainer::Badge::check);
        QCOMPARE(c[1]->contentBorder(), withOpacity(QColor(0x5E, 0xBB, 0x9D), 0.35));
        QCOMPARE(c[0]->contentBackground(), AppTheme::dark().colors.surface);
    }
};

QTEST_MAIN(TestSequentialForm)
#include "tst_sequential_form.moc"
