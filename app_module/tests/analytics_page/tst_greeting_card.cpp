/*
 * Tests the greeting card and its name sheet in a real window against a stub context that stands
 * in for the backend. Each test builds a CardWindow with a chosen user; the sheet tests then open
 * the sheet through the card's own button, type and click as a user would, and read the outcome
 * from the sheet, the card and the saves the stub recorded. Setting failWith makes a save fail,
 * while holdSaves keeps it pending until release(). These must be set before the click on save
 * that they are meant to affect.
 */
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

#include "common/fonts/fonts.h"
#include "core/theme/app_theme.h"
#include "shared/components/app_greeting_card.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "test_support.h"

using namespace qiro::app;

// Lets a data row carry an optional, so that "no name" can be told apart from an empty name.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

GreetingUser userNamed(const QString &first, const QString &last) {
    GreetingUser u;
    u.firstName = first;
    u.lastName = last;
    return u;
}

// A card in a shown window of the given width, without margins around it.
struct CardWindow {
    // Declared before the window because members are destroyed in reverse order: the window takes
    // the card with it while the context the card refers to is still alive.
    StubGreetingCardContext ctx;
    QWidget window;
    AppGreetingCard *card = nullptr;

    // std::nullopt stands for no user at all, which differs from a user whose names are both
    // empty; the card offers the name button in both cases.
    explicit CardWindow(std::optional<GreetingUser> user, int width = 390) {
        ctx.user = std::move(user);
        window.setLayoutDirection(Qt::RightToLeft);
        AppTheme::apply(&window, AppTheme::light());
        auto *l = new QVBoxLayout(&window);
        l->setContentsMargins(0, 0, 0, 0);
        card = new AppGreetingCard(ctx, &window);
        l->addWidget(card);
        l->addStretch(1);
        window.resize(width, 700);
        window.show();
        settle();
    }

    // Opens the name sheet and waits until it stands.
    AppGreetingNameSheet *openSheet(std::shared_ptr<bool> &closed) {
        // Call this only while the name is missing, since a card that shows a name has no such
        // button.
        QTest::mouseClick(card->enterNameButton(), Qt::LeftButton);
        QiroModalRoute *route = QiroModalRoute::top(&window);
        // On this path closed stays a null pointer, so callers must check the returned sheet
        // before they read *closed.
        if (!route) return nullptr;
        // The flag is shared with the connection, so it can be read after the route and its sheet
        // are gone. The sheet pointer itself must not be used once the flag is true.
        closed = std::make_shared<bool>(false);
        QObject::connect(route, &QiroModalRoute::finished, route, [c = closed] { *c = true; });
        // Polls for up to 300 steps of 10 ms, about three seconds. If the animation has not ended
        // by then, the sheet is returned all the same.
        for (int i = 0; i < 300 && route->animationValue() < 1.0; ++i)
            QTest::qWait(10);
        return AppGreetingNameSheet::of(route->content());
    }
};

} // namespace

class TestGreetingCard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qiro::common::fonts::registerFonts();
        AppTheme::prewarm();
    }

    void nameRules_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<std::optional<QString>>("name");
        QTest::newRow("first only") << "علی"
                                    << "" << std::optional<QString>("علی");
        // Both parts are trimmed and then joined by a single space, so the outer spaces typed here
        // do not reach the greeting.
        QTest::newRow("first and last") << " علی "
                                        << " رضایی " << std::optional<QString>("علی رضایی");
        QTest::newRow("last only spaces") << "علی"
                                          << "   " << std::optional<QString>("علی");
        // The first name decides: without one there is no name to show, even when a last name is
        // given.
        QTest::newRow("first only spaces, last given") << "   "
                                                       << "رضایی" << std::optional<QString>();
        QTest::newRow("nothing") << ""
                                 << "" << std::optional<QString>();
    }
    void nameRules() {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(std::optional<QString>, name);
        // The rule is checked twice, first on the static function and then on a card built from
        // the same names, so the card cannot drift away from it.
        QCOMPARE(AppGreetingCard::displayName(first, last), name);
        CardWindow w(userNamed(first, last));
        QCOMPARE(w.card->showsNameMissing(), !name.has_value());
        QCOMPARE(w.card->enterNameButton() != nullptr, !name.has_value());
        QCOMPARE(w.card->greetingText(),
                 name ? QStringLiteral("سلام، ") + *name + QStringLiteral(" عزیز") : QStringLiteral("خوش آمدید"));
    }

    void statusFollowsConnection() {
        CardWindow w(userNamed(QStringLiteral("علی"), QString()));
        // Looks the label up on every call, so the check holds whether the card changes the
        // label's text or replaces the label.
        auto status = [&] { return w.card->findChild<QLabel *>(QStringLiteral("greeting_status"))->text(); };
        QCOMPARE(status(), QStringLiteral("سیستم آنلاین و فعال"));
        w.ctx.setOffline(true);
        settle();
        QCOMPARE(status(), QStringLiteral("سیستم آفلاین"));
    }

    void widthLimitFromTablet_data() {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("expected");
        // The limit starts at a window width of exactly 600: at 599 the card fills the window, and
        // one pixel more narrows it to 560.
        QTest::newRow("599 full width") << 599 << 599;
        QTest::newRow("600 limited") << 600 << 560;
        QTest::newRow("1280 limited") << 1280 << 560;
    }
    void widthLimitFromTablet() {
        QFETCH(int, window);
        QFETCH(int, expected);
        CardWindow w(userNamed(QStringLiteral("علی"), QString()), window);
        QTRY_COMPARE(w.card->card()->width(), expected);
        // Aligned to the start of the line: the right edge in a right-to-left window.
        QCOMPARE(w.card->card()->geometry().right(), window - 1);
    }

    void emptyFirstNameIsRefused() {
        CardWindow w(std::nullopt);
        std::shared_ptr<bool> closed;
        auto *sheet = w.openSheet(closed);
        QVERIFY(sheet);
        // Spaces alone must count as empty; the refusal happens in the sheet, before any save
        // reaches the context.
        sheet->firstNameField()->controller()->setText(QStringLiteral("   "));
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        settle();
        QCOMPARE(sheet->firstNameField()->shownError(),
                 std::optional<QString>(QStringLiteral("وارد کردن نام الزامی است")));
        QVERIFY(w.ctx.saves.isEmpty());
        QVERIFY(!*closed);
    }

    void failedSaveKeepsSheetOpen() {
        CardWindow w(userNamed(QString(), QStringLiteral("رضایی")));
        w.ctx.failWith = QStringLiteral("سرور پاسخ نداد");
        std::shared_ptr<bool> closed;
        auto *sheet = w.openSheet(closed);
        QVERIFY(sheet);
        // The known last name is already filled in, so the user has to add only the first.
        QCOMPARE(sheet->lastNameField()->text(), QStringLiteral("رضایی"));
        sheet->firstNameField()->controller()->setText(QStringLiteral(" علی "));
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!sheet->isSaving());
        // The stub records the failed attempt as well, with the names already trimmed, while the
        // field further down keeps its spaces as typed.
        QCOMPARE(w.ctx.saves.size(), 1);
        QCOMPARE(w.ctx.saves.first(), (QPair<QString, QString>(QStringLiteral("علی"), QStringLiteral("رضایی"))));
        QCOMPARE(sheet->errorText(),
                 std::optional<QString>(QStringLiteral("خطایی در ثبت اطلاعات رخ داد: سرور پاسخ نداد")));
        auto *box =
            static_cast<QWidget *>(sheet->parent())->findChild<QWidget *>(QStringLiteral("greeting_name_error"));
        QVERIFY(box && box->isVisible());
        QCOMPARE(sheet->firstNameField()->text(), QStringLiteral(" علی "));
        // Gives a wrongly scheduled close time to happen; checked at once, the flag could still be
        // false.
        QTest::qWait(50);
        QVERIFY(!*closed);
        QVERIFY(w.card->showsNameMissing());

        // The user may try again; the error goes while saving.
        w.ctx.failWith.reset();
        // Holding the save keeps the sheet in its saving state long enough to check it. Without
        // this the save could end before the next lines look.
        w.ctx.holdSaves = true;
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QVERIFY(sheet->isSaving());
        QVERIFY(!sheet->errorText());
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton); // ignored while saving
        w.ctx.release();
        QTRY_VERIFY(*closed);
        // Only a save that succeeded changes the card; after the failed one above it still showed
        // the name as missing.
        QVERIFY(!w.card->showsNameMissing());
        QCOMPARE(w.card->greetingText(), QStringLiteral("سلام، علی رضایی عزیز"));
    }

    void closingDuringSaveLetsItFinish() {
        CardWindow w(std::nullopt);
        w.ctx.holdSaves = true;
        std::shared_ptr<bool> closed;
        auto *sheet = w.openSheet(closed);
        QVERIFY(sheet);
        sheet->firstNameField()->controller()->setText(QStringLiteral("مریم"));
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QVERIFY(sheet->isSaving());
        // Unlike the cancel button, a tap on the barrier closes the sheet even while it is saving.
        QiroModalRoute::top(&w.window)->tapBarrier();
        QTRY_VERIFY(*closed);
        // Keeps the event loop running after the close, so that clean-up of the sheet can take
        // place before the save is let through.
        QTest::qWait(20);
        w.ctx.release();
        QTRY_COMPARE(w.ctx.saves.size(), 1);
        // The sheet is closed by now, so the new name has to reach the card without its help.
        QTRY_VERIFY(!w.card->showsNameMissing());
        QCOMPARE(w.card->greetingText(), QStringLiteral("سلام، مریم عزیز"));
    }
};

QTEST_MAIN(TestGreetingCard)
#include "tst_greeting_card.moc"
