/*
 * Opens dialogs, bottom sheets, a code input, a danger zone and a card in test windows of chosen
 * width, then compares their geometry, state and answers with fixed numbers. The modal tests share
 * one path: build the content, open it as a route over the window, wait until the animation or a
 * pending task has settled, then read sizes or send clicks and keys. An answer is collected
 * through a task started before the click that closes the route. The location launcher and the
 * code sheet's clock are set through static setters, so the tests that replace them put null back
 * at their end.
 */
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include "../components/sheet_test_util.h"
#include "../components/test_async.h"
#include "common/async/clock.h"
#include "common/fonts/fonts.h"
#include "core/errors/app_error.h"
#include "core/theme/app_theme.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_toast.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"

using namespace qiro::app;
using namespace std::chrono_literals;

namespace {

using Window = SheetTestWindow;

// Opens the settings page only when the test lets it; may fail.
class FakeLauncher : public LocationSettingsLauncher {
public:
    // The polling loop reads release, and fail is looked at only after release has turned true, so
    // a test may set fail at any point before that.
    bool release = false, fail = false;
    int calls = 0;
    // The count goes up before the first suspension, so a caller sees it as soon as the call is
    // made. After that the coroutine wakes every 5 ms and stays pending until release is set,
    // which lets a test look at the dialog in its busy state for as long as it likes. It reads
    // members after each sleep, so the launcher must outlive the pending task.
    QCoro::Task<void> openLocationSettings() override {
        ++calls;
        while (!release)
            co_await qiro::common::systemClock().sleep(5ms);
        if (fail) throw std::runtime_error("no page");
    }
};

// The row count sets how tall the body wants to be: 2 rows for a test about shape alone, 60 or 80
// where the body must be taller than the room it gets. The result has no parent yet, and each
// caller hands it straight to QiroBottomSheet::present.
QiroBottomSheet *longSheet(int rows) {
    QiroBottomSheet::Params p;
    p.title = QStringLiteral("فهرست");
    for (int i = 0; i < rows; ++i)
        p.children.append(new QLabel(QStringLiteral("سطر %1").arg(i)));
    p.footer = new AppButton(QStringLiteral("ذخیره"));
    return new QiroBottomSheet(std::move(p));
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus _data, so each row
// starts with its own window and its own modal.
class TestModalAudit : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test. The expected sizes depend on text metrics, so the fonts
    // must be registered before a widget measures its text.
    void initTestCase() {
        qiro::common::fonts::registerFonts();
        AppTheme::prewarm();
    }

    // ---- Confirmation dialog ----

    void confirmDialogLayout_data() {
        QTest::addColumn<int>("window");
        QTest::addColumn<bool>("danger");
        QTest::addColumn<int>("messageWidth");
        // The message gets the window width less 32 px, up to 480: 400 gives 368 and 360 gives
        // 328, while 1200 would give 1168 and is held at 480.
        QTest::newRow("narrow danger") << 400 << true << 368;
        QTest::newRow("wide plain") << 1200 << false << 480;
        QTest::newRow("phone") << 360 << true << 328;
        // 280 plus the 16 px sides would pass the window: the dialog keeps to it.
        QTest::newRow("300 keeps to the window") << 300 << true << 268;
    }
    void confirmDialogLayout() {
        QFETCH(int, window);
        QFETCH(bool, danger);
        QFETCH(int, messageWidth);
        Window win(window);
        auto *d = new AppConfirmDialog(QStringLiteral("حذف"), QStringLiteral("مطمئن هستید؟"), QStringLiteral("حذف"),
                                       QStringLiteral("انصراف"), danger);
        QiroModalRoute *route = AppConfirmDialog::open(&win.w, d);
        // Sizes are read only after the opening animation has reached 1.0, so a half-open dialog
        // is never measured.
        QTRY_COMPARE(route->animationValue(), 1.0);
        QCOMPARE(d->messageLabel()->width(), messageWidth);
        // The 32 px are the two 16 px sides: 368 + 32 fills the 400 window, 480 + 32 makes a 512
        // dialog in the 1200 window, and 268 + 32 fills the 300 one.
        QCOMPARE(d->width(), std::min(messageWidth + 32, window));
        QCOMPARE(d->warningIcon() != nullptr, danger);
        QCOMPARE(d->confirmButton()->type(), danger ? AppButtonType::danger : AppButtonType::primary);
        QCOMPARE(d->cancelButton()->type(), AppButtonType::text);
        const QColor title = d->titleLabel()->palette().color(QPalette::WindowText);
        // Comparing two bools checks both directions in one line: a danger title must be this red,
        // and a plain title must not be.
        QCOMPARE(title == QColor(0xEF4444), danger);
        // The actions sit at the end side (left in right to left), cancel first.
        QVERIFY(d->cancelButton()->x() > d->confirmButton()->x());
        QVERIFY(d->confirmButton()->x() < d->width() / 2);
        route->pop();
    }

    // A failing action leaves the dialog usable; popOnSuccess off keeps it open.
    void confirmDialogActionOutcomes() {
        Window win(1200);
        int runs = 0;
        auto *d = new AppConfirmDialog(QStringLiteral("خروج"), QStringLiteral("پیام"), QStringLiteral("خروج"),
                                       QStringLiteral("انصراف"), false, [&runs]() -> QCoro::Task<void> {
                                           // The co_return after the throw is never reached, but
                                           // it makes the lambda a coroutine. The error is
                                           // therefore kept in the returned task and comes out
                                           // when the dialog awaits it, not at the call itself.
                                           ++runs;
                                           throw AppError(AppErrorCode::serverError, QStringLiteral("خطا"));
                                           co_return;
                                       });
        QiroModalRoute *route = AppConfirmDialog::open(&win.w, d);
        QTest::mouseClick(d->confirmButton(), Qt::LeftButton);
        QTRY_COMPARE(runs, 1);
        // The failure must clear the busy state, or the Cancel click further down would find a
        // disabled button.
        QTRY_VERIFY(!d->isBusy());
        QVERIFY(d->cancelButton()->isEnabled());
        QVERIFY(!route->isClosing());
        // Waiting for the result starts before the click, so the task is already listening when
        // the route closes.
        auto pending = startTask(route->result());
        QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(pending->done);
        // The outer value says that the task returned, the inner one that the route closed with an
        // answer. Cancel has to give a real false here, because value() would throw on an empty
        // answer.
        QCOMPARE(pending->value->value().toBool(), false);

        // The last argument is the popOnSuccess switch, turned off here. The action succeeds at
        // once, yet the dialog must stay open and busy.
        auto *stay = new AppConfirmDialog(
            QStringLiteral("خروج"), QStringLiteral("پیام"), QStringLiteral("خروج"), QStringLiteral("انصراف"), false,
            []() -> QCoro::Task<void> { co_return; }, false);
        QiroModalRoute *r2 = AppConfirmDialog::open(&win.w, stay);
        QTest::mouseClick(stay->confirmButton(), Qt::LeftButton);
        // There is no event to wait for when something must not happen, so a fixed 30 ms gives a
        // wrong close the time to show itself.
        QTest::qWait(30);
        QVERIFY(stay->isBusy());
        QVERIFY(!r2->isClosing());
        // A busy dialog also ignores a click outside it, so the test ends by popping the route
        // from code.
        clickBarrier(r2);
        QTest::qWait(30);
        QVERIFY(!r2->isClosing());
        r2->pop();
    }

    // ---- Permission prompts ----

    void permissionPromptWidth_data() {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("width");
        // At 300 the prompt keeps 280, where the confirmation test expects its message at 268 in a
        // window of the same width. At 1200 both stop at 480.
        QTest::newRow("300") << 300 << 280;
        QTest::newRow("1200") << 1200 << 480;
    }
    void permissionPromptWidth() {
        QFETCH(int, window);
        QFETCH(int, width);
        Window win(window);
        QiroModalRoute *route = PermissionPromptDialog::open(&win.w, AppInstallPermissionPromptDialog::create());
        QTRY_COMPARE(route->animationValue(), 1.0);
        QCOMPARE(route->contentGeometry().width(), width);
        auto *d = qobject_cast<PermissionPromptDialog *>(route->content());
        // Cancel takes one share of the row, confirm two.
        QVERIFY(qAbs(d->confirmButton()->width() - 2 * d->cancelButton()->width()) <= 6);
        route->pop();
    }

    void installPromptAnswers() {
        Window win(800);
        // The route is already on top when startTask returns, which is why the next line can read
        // it without waiting.
        auto yes = startTask(AppInstallPermissionPromptDialog::show(&win.w));
        auto *d = qobject_cast<PermissionPromptDialog *>(QiroModalRoute::top(&win.w)->content());
        QCOMPARE(d->findChild<ThemedLabel *>(QStringLiteral("permission_prompt_title"))->text(),
                 QStringLiteral("مجوز نصب بروزرسانی برنامه"));
        QTest::mouseClick(d->confirmButton(), Qt::LeftButton);
        QTRY_VERIFY(yes->done);
        QCOMPARE(*yes->value, true);
        auto no = startTask(AppInstallPermissionPromptDialog::show(&win.w));
        QTRY_VERIFY(QiroModalRoute::top(&win.w));
        clickBarrier(QiroModalRoute::top(&win.w));
        QTRY_VERIFY(no->done);
        // Dismissing by the barrier comes back as a plain false, so a caller of show() has no
        // empty answer to handle.
        QCOMPARE(*no->value, false);
    }

    // Confirm opens the settings; while that runs the dialog is busy and cannot
    // be dismissed; it answers yes even when the page could not open.
    void gpsPromptOpensSettings_data() {
        QTest::addColumn<bool>("fail");
        QTest::newRow("opened") << false;
        QTest::newRow("no settings page") << true;
    }
    void gpsPromptOpensSettings() {
        QFETCH(bool, fail);
        FakeLauncher launcher;
        launcher.fail = fail;
        // The launcher is a local of this test, so the last line takes it out again.
        LocationSettingsLauncher::setCurrent(&launcher);
        Window win(800);
        auto pending = startTask(AppGpsPromptDialog::show(&win.w));
        QiroModalRoute *route = QiroModalRoute::top(&win.w);
        auto *d = qobject_cast<PermissionPromptDialog *>(route->content());
        QTest::mouseClick(d->confirmButton(), Qt::LeftButton);
        // No wait is needed: the click runs the handler directly, and the fake counts the call
        // before it first suspends.
        QCOMPARE(launcher.calls, 1);
        QVERIFY(d->isBusy());
        QVERIFY(!d->cancelButton()->isEnabled());
        // Both ways of dismissing are tried while the fake is still held back. The 30 ms that
        // follow cover several of its 5 ms polls, so the dialog is checked during the running call
        // and not just at its start.
        clickBarrier(route);
        QTest::keyClick(route, Qt::Key_Escape);
        QTest::qWait(30);
        QVERIFY(!route->isClosing());
        // The next poll sees the flag and ends the call, by a return in one row and by a throw in
        // the other. Both rows expect the same yes.
        launcher.release = true;
        QTRY_VERIFY(pending->done);
        QCOMPARE(*pending->value, true);
        LocationSettingsLauncher::setCurrent(nullptr);
    }

    // ---- Sheet frame ----

    void dragHandleAndCorners_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<bool>("handle");
        QTest::addColumn<qreal>("top");
        QTest::addColumn<qreal>("bottom");
        // 1023 and 1024 sit on either side of the switch from bottom sheet to dialog. Below it the
        // handle shows and only the top corners are round; from 1024 on the handle goes and all
        // four corners get 16. Full screen has neither a handle nor round corners, even at 500.
        QTest::newRow("1023") << 1023 << false << true << 16.0 << 0.0;
        QTest::newRow("1024") << 1024 << false << false << 16.0 << 16.0;
        QTest::newRow("narrow full screen") << 500 << true << false << 0.0 << 0.0;
    }
    void dragHandleAndCorners() {
        QFETCH(int, width);
        QFETCH(bool, fullScreen);
        QFETCH(bool, handle);
        QFETCH(qreal, top);
        QFETCH(qreal, bottom);
        Window win(width);
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("برگه");
        p.isFullScreen = fullScreen;
        auto *sheet = new QiroBottomSheet(std::move(p));
        QiroBottomSheetShowOptions o;
        // The flag is given to the sheet and to the show options alike, so that the frame and the
        // route agree on the shape.
        o.isFullScreen = fullScreen;
        QiroModalRoute *route = QiroBottomSheet::present(&win.w, sheet, o);
        QTRY_COMPARE(route->animationValue(), 1.0);
        QWidget *h = sheet->findChild<QWidget *>(QStringLiteral("qiro_bottom_sheet_drag_handle"));
        // The handle exists in every row and is merely hidden where it does not apply, so its
        // visibility is what gets compared.
        QVERIFY(h);
        QCOMPARE(h->isVisible(), handle);
        if (handle) {
            QCOMPARE(h->size(), QSize(36, 5));
            QCOMPARE(h->y(), 8);
            // QRect::center() rounds down, hence the 1 px of slack: in a sheet 1000 wide a centred
            // handle covers 482 to 517, whose centre is 499 and not 500.
            QVERIFY(qAbs(h->geometry().center().x() - sheet->width() / 2) <= 1);
        }
        QCOMPARE(sheet->cornerRadii().topLeft, top);
        QCOMPARE(sheet->cornerRadii().bottomLeft, bottom);
        route->pop();
    }

    // Once on screen, a change of shape eases over 200 ms.
    void shapeChangeAnimates() {
        Window win(1100);
        auto *sheet = longSheet(2);
        QiroModalRoute *route = QiroBottomSheet::present(&win.w, sheet);
        // The resize has to come after the first frame, because a change of shape is expected to
        // ease only once the sheet is on screen.
        QTRY_VERIFY(sheet->firstFramePassed());
        QCOMPARE(sheet->cornerRadii(), CornerRadii::all(16));
        // Going from 1100 to 800 crosses the 1024 limit, so the bottom corners travel from 16 to 0
        // while the top ones keep 16.
        win.w.resize(800, 800);
        QTRY_COMPARE(sheet->shapeAnimation()->state(), QAbstractAnimation::Running);
        QCOMPARE(sheet->shapeAnimation()->duration(), 200);
        // The target switches at once while the drawn radii are still on their way; the wait below
        // ends when the two meet.
        QCOMPARE(sheet->targetCornerRadii(), CornerRadii::top(16));
        QTRY_COMPARE(sheet->cornerRadii(), CornerRadii::top(16));
        QVERIFY(sheet->dragHandle()->isVisible());
        route->pop();
    }

    // The header line fades in once the body scrolls past 0.5 px and out again.
    void dividerFades() {
        Window win(600, 500);
        auto *sheet = longSheet(60);
        QiroModalRoute *route = QiroBottomSheet::present(&win.w, sheet);
        QTRY_COMPARE(route->animationValue(), 1.0);
        SheetScreenContent *c = sheet->currentContent();
        QCOMPARE(c->dividerOpacity(), 0.0);
        QVERIFY(c->contentBelow());
        // Scroll bar values are whole numbers, so 1 is the smallest step past the 0.5 px limit.
        c->scrollArea()->verticalScrollBar()->setValue(1);
        QVERIFY(c->scrolled());
        // The 60 ms must fall inside the fade. A change to its duration has to keep this moment
        // between the two ends, or the strict check on the next line fails.
        QTest::qWait(60);
        QVERIFY(c->dividerOpacity() > 0 && c->dividerOpacity() < 1); // on its way, not a jump
        QTRY_COMPARE(c->dividerOpacity(), 1.0);
        // At the very end of the range nothing is left below, so contentBelow() must turn false
        // while the header line stays.
        c->scrollArea()->verticalScrollBar()->setValue(c->scrollArea()->verticalScrollBar()->maximum());
        QVERIFY(!c->contentBelow());
        c->scrollArea()->verticalScrollBar()->setValue(0);
        QTRY_COMPARE(c->dividerOpacity(), 0.0);
        route->pop();
    }

    // A second page change while the first fades stops the first; the sheet
    // ends on the last page, fully shown.
    void quickPageChanges() {
        Window win(700);
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("مراحل");
        for (int i = 0; i < 3; ++i) {
            QiroBottomSheetScreen s;
            s.title = QStringLiteral("مرحله %1").arg(i + 1);
            s.children = {new QLabel(QString::number(i))};
            p.screens.push_back(s);
        }
        auto *sheet = new QiroBottomSheet(std::move(p));
        QiroModalRoute *route = QiroBottomSheet::present(&win.w, sheet);
        QTRY_COMPARE(route->animationValue(), 1.0);
        sheet->setCurrentScreenIndex(1);
        // 40 ms leave the first change partway through its fade when the second one arrives.
        QTest::qWait(40);
        sheet->setCurrentScreenIndex(2);
        QTRY_COMPARE(sheet->shownScreen(), 2);
        // The opacity effect is taken off when the fade is over, so a null effect means that the
        // last page is drawn at full strength.
        QTRY_VERIFY(sheet->currentContent()->graphicsEffect() == nullptr);
        // The extra 200 ms would reveal a late step of the stopped change that pulled the sheet
        // back to page 1.
        QTest::qWait(200);
        QCOMPARE(sheet->shownScreen(), 2);
        // The history also keeps page 1, although its change was cut short.
        QCOMPARE(sheet->screenHistory(), (QList<int>{0, 1, 2}));
        route->pop();
    }

    // With 80 rows the body asks for more than the window allows, so the first two heights are the
    // limits themselves: 800 * 9/16 = 450 without scroll control and 800 * 0.9 = 720 with it.
    void scrollControlAndDialogSize() {
        Window narrow(600, 800);
        QiroBottomSheetShowOptions o;
        o.isScrollControlled = false;
        QiroModalRoute *r1 = QiroBottomSheet::present(&narrow.w, longSheet(80), o);
        QTRY_COMPARE(r1->animationValue(), 1.0);
        QCOMPARE(r1->contentGeometry().height(), 450); // 9/16 of the window
        r1->pop();
        QiroModalRoute *r2 = QiroBottomSheet::present(&narrow.w, longSheet(80));
        QTRY_COMPARE(r2->animationValue(), 1.0);
        QCOMPARE(r2->contentGeometry().height(), 720); // the frame's own 0.9
        r2->pop();
        // Wide: a box of at most 560 and 92 % of the height holds the dialog
        // with its 16 px margin.
        Window wide(1280, 1000);
        QiroModalRoute *r3 = QiroBottomSheet::present(&wide.w, longSheet(80));
        QTRY_COMPARE(r3->animationValue(), 1.0);
        // The 560 box less 16 px on each side leaves 528. In height, 1000 * 0.92 = 920 less the
        // same margins allows at most 888.
        QCOMPARE(r3->contentGeometry().width(), 528);
        QVERIFY(r3->contentGeometry().height() <= 920 - 32);
        r3->pop();
    }

    // ---- One-time-code sheet ----

    void otpSheetSteps() {
        // With a fake clock the countdown moves only when the test advances it, so the label can
        // be compared to the second.
        qiro::common::FakeClock clock;
        OtpConfirmBottomSheet::setClock(&clock);
        Window win(700);
        // The request lambda holds this by reference, so one sheet can fail on the first try and
        // succeed on the second.
        bool failRequest = true;
        auto *otp = new OtpConfirmBottomSheet(
            QStringLiteral("حذف مجموعه"), QStringLiteral("توضیح"),
            [&]() -> QCoro::Task<int> {
                if (failRequest) throw AppError(AppErrorCode::serverError, QStringLiteral("ارسال نشد"));
                // The returned number is the wait before a resend in seconds: 120 shows as 02:00,
                // and as 01:59 after one second.
                co_return 120;
            },
            [](QString) -> QCoro::Task<void> { co_return; }, QStringLiteral("تایید و ادامه"), QStringLiteral("انصراف"));
        QiroModalRoute *route = QiroBottomSheet::present(&win.w, otp);
        auto pending = startTask(route->result());
        // Step 1: no header, no footer: the buttons are part of the body.
        QVERIFY(!otp->sheet()->currentContent()->closeButton());
        QVERIFY(!otp->sheet()->currentContent()->footerArea());
        QVERIFY(otp->sheet()->currentContent()->isAncestorOf(otp->primaryButton()));
        otp->confirmStep1();
        // A failed request shows its message, stays on step 1 and is no longer busy, so the same
        // step can be confirmed again. The successful try then clears the message.
        QTRY_COMPARE(otp->errorText(), QStringLiteral("ارسال نشد"));
        QCOMPARE(otp->step(), 1);
        QVERIFY(!otp->isBusy());
        failRequest = false;
        otp->confirmStep1();
        QTRY_COMPARE(otp->step(), 2);
        QVERIFY(otp->errorText().isEmpty());
        QCOMPARE(otp->resendLabel(), QStringLiteral("ارسال مجدد کد (۰۲:۰۰)"));
        QCOMPARE(otp->resendButton()->text(), otp->resendLabel());
        clock.advance(1s);
        QCOMPARE(otp->resendLabel(), QStringLiteral("ارسال مجدد کد (۰۱:۵۹)"));
        // Four digits: the verify button does nothing.
        otp->input()->setText(QStringLiteral("1234"));
        QTest::mouseClick(otp->primaryButton(), Qt::LeftButton);
        QTest::qWait(20);
        QVERIFY(!pending->done);
        // Dismissing answers no.
        clickBarrier(route);
        QTRY_VERIFY(pending->done);
        // An empty result and a stored false both count as no, since a dismissed route may close
        // without a value.
        QVERIFY(!pending->value->has_value() || !pending->value->value().toBool());
        OtpConfirmBottomSheet::setClock(nullptr);
    }

    void otpInputBoxes() {
        Window win(500);
        auto *input = new OtpInputWidget(5, &win.w);
        input->setGeometry(20, 20, 300, 52);
        input->show();
        QCOMPARE(input->layoutDirection(), Qt::LeftToRight);
        // The spy is connected before any text goes in, so it sees the first completion.
        QSignalSpy completed(input, &OtpInputWidget::completed);
        input->edit()->setFocus();
        QTRY_VERIFY(input->edit()->hasFocus());
        QCOMPARE(input->activeBox(), 0);
        // Boxes run left to right even in a right-to-left window.
        QVERIFY(input->boxRect(0).x() < input->boxRect(4).x());
        // A pasted SMS: the formatter picks the code out of it.
        QApplication::clipboard()->setText(QStringLiteral("کد: ۵۴۳۲۱ برای حذف مجموعه"));
        QTest::keyClick(input->edit(), Qt::Key_V, Qt::ControlModifier);
        // The paste holds words and Persian digits; only the five digits remain, turned into
        // ASCII. The whole paste counts as one completion, not one for each digit.
        QCOMPARE(input->text(), QStringLiteral("54321"));
        QCOMPARE(completed.count(), 1);
        QCOMPARE(input->activeBox(), -1); // five digits: no box waits for input
        input->edit()->clear();
        QApplication::clipboard()->setText(QStringLiteral("1234567"));
        QTest::keyClick(input->edit(), Qt::Key_V, Qt::ControlModifier);
        // Seven digits are cut to the first five.
        QCOMPARE(input->text(), QStringLiteral("12345"));
        // Disabled: stops listening for SMS codes and ignores a delivered one.
        QVERIFY(input->isListening());
        input->setInputEnabled(false);
        QVERIFY(!input->isListening());
        // The delivered code differs from the text on purpose: had it been taken, the field would
        // read 99999.
        input->receiveCode(QStringLiteral("99999"));
        QCOMPARE(input->text(), QStringLiteral("12345"));
    }

    // ---- Danger zone ----

    void dangerZoneButton_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("buttonWidth");
        // The 24 px are 12 px of padding on either side, so 390 leaves 366 for the button.
        QTest::newRow("phone spans the box") << 390 << 390 - 24;
        QTest::newRow("desktop 260 at the start") << 1280 << 260;
    }
    void dangerZoneButton() {
        QFETCH(int, width);
        QFETCH(int, buttonWidth);
        Window win(width, 400);
        int deletes = 0;
        auto *zone = new AppDangerZoneSection(
            QStringLiteral("حذف شعبه"), QStringLiteral("توضیح"), QStringLiteral("حذف"), [&] { ++deletes; }, false, true,
            &win.w);
        zone->setGeometry(0, 0, width, 200);
        zone->show();
        // The layout runs while events are processed; before that the button does not yet have its
        // final width.
        QCoreApplication::processEvents();
        QCOMPARE(zone->button()->width(), buttonWidth);
        // QRect::right() is the last pixel inside, hence the extra 1: in the 390 window the button
        // covers 12 to 377, and 390 - 12 - 1 is 377.
        QVERIFY(zone->button()->geometry().right() >= width - 12 - 1); // start side: right in right to left
        QTest::mouseClick(zone->button(), Qt::LeftButton);
        QCOMPARE(deletes, 1);
        zone->setBusy(true);
        QVERIFY(zone->button()->isLoading());
        // While busy the button shows its loading state and swallows the click, so the count stays
        // at 1.
        QTest::mouseClick(zone->button(), Qt::LeftButton);
        QCOMPARE(deletes, 1);
        zone->setBusy(false);
        zone->setDeleteEnabled(false);
        QVERIFY(!zone->button()->isEnabled());
    }

    // ---- Card ----

    void cardPressArea() {
        Window win(400);
        auto *card = new AppCard(&win.w, {8, 8, 8, 8}, {10, 10, 10, 10});
        card->setGeometry(0, 0, 200, 100);
        card->show();
        QSignalSpy taps(card, &AppCard::tapped);
        // WA_SetCursor tells whether the card has a cursor of its own. The same check at the end
        // proves that turning taps off removes the hand cursor altogether instead of putting
        // another in its place.
        QVERIFY(!card->testAttribute(Qt::WA_SetCursor));
        card->setTappable(true);
        QCOMPARE(card->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(4, 4)); // in the margin
        QCOMPARE(taps.count(), 0);
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(100, 50));
        QCOMPARE(taps.count(), 1);
        card->setTappable(false);
        QVERIFY(!card->testAttribute(Qt::WA_SetCursor));
    }
};

// QTEST_MAIN creates the QApplication that widgets need. The .moc include below it is required
// because the Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(TestModalAudit)
#include "tst_modal_audit.moc"
