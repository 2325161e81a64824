/*
 * Exercises modal routes and the sheets and dialogs shown in them, from width-based presentation
 * and footers to dismissal, focus, page history, insets and the one-time-code flow. Most tests
 * follow one path: build Params, create a QiroBottomSheet, present it on a test window to get a
 * QiroModalRoute, wait for animationValue() to reach 1.0, then measure or click. Answers come back
 * through route->result(), which startTask runs so that the test can poll done and value. The view
 * insets source and the code sheet's clock are process-wide, so tests that replace them put back
 * null before their local objects go out of scope.
 */
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtTest>

#include "qiro_test_paths.h"

#include "common/async/clock.h"
#include "common/fonts/fonts.h"
#include "core/errors/app_error.h"
#include "core/theme/app_theme.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/responsive/app_view_insets.h"
#include "shared/responsive/qiro_scroll_controller.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/sheet_layer.h"
#include "sheet_test_util.h"
#include "test_async.h"

using namespace qiro::app;

namespace {

using Window = SheetTestWindow;

// Searches the whole subtree and gives null when no child has both the name and the type.
template <class T>
T *findIn(QWidget *root, const QString &name) {
    return root->findChild<T *>(name);
}

} // namespace

class TestSheets : public QObject {
    Q_OBJECT
private slots:
    // Runs once before all tests. Fonts have to be registered before any label is measured, since
    // several tests compare text widths and heights.
    void initTestCase() {
        qiro::common::fonts::registerFonts();
        AppTheme::prewarm();
    }

    void presentationByWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dialog");
        // The switch lies between 1023 and 1024: a window of exactly 1024 already gets the dialog.
        QTest::newRow("1023 sheet") << 1023 << false;
        QTest::newRow("1024 dialog") << 1024 << true;
        QTest::newRow("390 sheet") << 390 << false;
    }
    // A sheet that finishes as a menu opens on the same layer takes only
    // itself down: the menu stays.
    void aFinishedSheetLeavesAMenuOpenedAfterIt() {
        QWidget page;
        page.resize(800, 600);
        page.show();
        qiro::app::compact::SheetLayer layer(&page, {QStringLiteral("t")}, [](bool) {});
        auto *sheet = new qiro::app::compact::LayerSheet;
        layer.presentSheet(sheet);
        QVERIFY(layer.isOpen());
        // The sheet is finished first and the menu goes up before the event loop runs again.
        // Whatever the layer put off until then happens in processEvents() below, with the menu
        // already in place.
        sheet->finished(true);
        QWidget *menuLayer = layer.newLayer(QStringLiteral("t_menu_layer"), false);
        auto *menu = new QWidget(menuLayer);
        menu->setObjectName(QStringLiteral("t_menu"));
        menu->resize(100, 100);
        layer.present(menuLayer, menu);
        QCoreApplication::processEvents();
        // The layer must still count as open on the menu's account, though the sheet that first
        // opened it is done.
        QVERIFY(layer.isOpen());
        auto *shown = page.findChild<QWidget *>(QStringLiteral("t_menu"));
        QVERIFY(shown && shown->isVisible());
    }

    void presentationByWidth() {
        QFETCH(int, width);
        QFETCH(bool, dialog);
        Window win(width);
        auto *edit = new QLineEdit(&win.w);
        edit->show();
        // The field takes focus first, so the check after present() shows that the route takes the
        // keyboard away at once, without waiting for the animation.
        edit->setFocus();
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("عنوان");
        p.children = {new QLabel(QStringLiteral("متن"))};
        auto *sheet = new QiroBottomSheet(std::move(p));
        QiroModalRoute *route = QiroBottomSheet::present(&win.w, sheet);
        QVERIFY(route);
        QVERIFY(!edit->hasFocus());
        QCOMPARE(route->options().presentation == QiroModalPresentation::dialog, dialog);
        // The drag handle belongs to the bottom sheet form; a dialog is not dragged down and shows
        // none.
        QCOMPARE(sheet->showsDragHandle(), !dialog);
        // Geometry is read only after the opening animation, because the content is still moving
        // until the value reaches 1.0.
        QTRY_COMPARE(route->animationValue(), 1.0);
        const QRect g = route->contentGeometry();
        if (dialog) {
            QVERIFY(g.width() <= 560);
            QVERIFY(g.center().x() - width / 2 <= 1);
        } else {
            // A sheet spans the full window width and touches its lower edge. QRect::bottom() is
            // the last row inside the rect, hence height() - 1.
            QCOMPARE(g.width(), width);
            QCOMPARE(g.bottom(), win.w.height() - 1);
        }
        // Waits until no route is left on the window, so that the window isn't destroyed in the
        // middle of the closing animation.
        route->pop();
        QTRY_VERIFY(QiroModalRoute::top(&win.w) == nullptr);
    }

    // Two buttons sharing the footer equally (the usual cancel and save) keep the
    // longer label whole on a desktop dialog, whether the row is the footer's
    // own layout or sits inside it above a note.
    void equalShareFooterKeepsLongerLabel_data() {
        QTest::addColumn<bool>("nested");
        QTest::newRow("row") << false;
        QTest::newRow("row inside a column") << true;
    }
    void equalShareFooterKeepsLongerLabel() {
        QFETCH(bool, nested);
        Window win(1400);
        auto *footer = new QWidget;
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        // In the nested case the row is a child layout of the footer's column, so code looking
        // only at footer->layout() would find the column and miss the shared row.
        if (nested) {
            auto *column = new QVBoxLayout(footer);
            column->setContentsMargins(0, 0, 0, 0);
            column->addLayout(row);
        } else {
            footer->setLayout(row);
        }
        auto *cancel = new AppButton(QStringLiteral("انصراف"), AppButtonType::outline);
        auto *save =
            new AppButton(QStringLiteral("ذخیره تغییرات بخش‌های کاری"), AppButtonType::primary);
        // With equal stretch each button gets half the row. The dialog therefore needs about twice
        // the longer button's width, not the sum of both; sizing by the sum would cut the save
        // label.
        row->addWidget(cancel, 1);
        row->addWidget(save, 1);
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("ساعات کاری");
        p.children = {new QLabel(QStringLiteral("شنبه تا جمعه"))};
        p.footer = footer;
        QiroModalRoute *route = QiroBottomSheet::present(&win.w, new QiroBottomSheet(std::move(p)));
        QTRY_COMPARE(route->animationValue(), 1.0);
        // The opening animation covers the route alone. This extra wait lets a late footer layout
        // settle before labels are measured.
        QTest::qWait(400);
        for (AppButton *b : {cancel, save})
            QVERIFY2(!b->isLabelElided(),
                     qPrintable(b->text() + QStringLiteral(" %1 of %2").arg(b->width()).arg(b->sizeHint().width())));
        route->pop();
        QTRY_VERIFY(QiroModalRoute::top(&win.w) == nullptr);
    }

    // A footer of three buttons keeps every label whole: wider than 320 on a
    // desktop window, a column where even the sheet's width is too narrow.
    void footerButtonsShowTheirLabels_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("column");
        // At 1280 the three buttons are expected in one row, at 390 in a column. The theme must
        // make no difference to that.
        QTest::newRow("1280 light") << 1280 << false << false;
        QTest::newRow("1280 dark") << 1280 << true << false;
        QTest::newRow("390 light") << 390 << false << true;
        QTest::newRow("390 dark") << 390 << true << true;
    }
    void footerButtonsShowTheirLabels() {
        QFETCH(int, width);
        QFETCH(bool, dark);
        QFETCH(bool, column);
        Window win(width);
        AppTheme::apply(&win.w, dark ? AppTheme::dark() : AppTheme::light());
        auto *footer = new QWidget;
        auto *row = new QHBoxLayout(footer);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        QList<AppButton *> buttons{
            new AppButton(QStringLiteral("ذخیره تغییرات"), AppButtonType::primary, AppIcon::check),
            new AppButton(QStringLiteral("حذف دائمی"), AppButtonType::dangerOutline, AppIcon::deleteOutline),
            new AppButton(QStringLiteral("انصراف"), AppButtonType::outline)};
        // The first button alone has stretch and takes the spare width; the other two stay at
        // their preferred size.
        row->addWidget(buttons[0], 1);
        row->addWidget(buttons[1]);
        row->addWidget(buttons[2]);
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("استودیوی طراحی تم منو");
        p.children = {new QLabel(QStringLiteral("پیش‌نمایش رنگ‌ها و قلم‌ها"))};
        p.footer = footer;
        QiroModalRoute *route = QiroBottomSheet::present(&win.w, new QiroBottomSheet(std::move(p)));
        QTRY_COMPARE(route->animationValue(), 1.0);
        QTest::qWait(400); // a height the footer changed eases in over 300 ms
        const QString dir = qiro_test_paths::binaryDir() + QStringLiteral("/screenshots/");
        QDir().mkpath(dir);
        // The picture is for looking at and no check depends on it. It is taken before the label
        // checks, so a failing run leaves one as well.
        win.w.grab().save(dir + QStringLiteral("sheet_footer_three_buttons_%1_%2.png")
                                    .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                    .arg(width));
        for (AppButton *b : buttons) {
            QVERIFY2(!b->isLabelElided(),
                     qPrintable(b->text() + QStringLiteral(" %1 of %2").arg(b->width()).arg(b->sizeHint().width())));
            QVERIFY(b->isVisible());
        }
        // Side by side or one above the other, never over each other.
        for (int i = 0; i < buttons.size(); ++i)
            for (int j = i + 1; j < buttons.size(); ++j) {
                // Both rects are mapped to window coordinates, so the overlap test holds whatever
                // parent the buttons have by now.
                const QRect a(buttons[i]->mapTo(&win.w, QPoint()), buttons[i]->size());
                const QRect b(buttons[j]->mapTo(&win.w, QPoint()), buttons[j]->size());
                QVERIFY2(!a.intersects(b), qPrintable(buttons[i]->text() + " / " + buttons[j]->text()));
                QVERIFY(win.w.rect().contains(a) && win.w.rect().contains(b));
            }
        // Different y positions of the first two buttons mean a column, equal ones a row.
        QCOMPARE(buttons[0]->y() != buttons[1]->y(), column);
        route->pop();
        QTRY_VERIFY(QiroModalRoute::top(&win.w) == nullptr);
    }

    void fullScreenWideIsWiderDialog() {
        Window win(1280);
        QiroBottomSheetShowOptions o;
        // On a wide window full screen still gives a dialog, but with a maximum of 760 in place of
        // the usual 560.
        o.isFullScreen = true;
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("تمام صفحه");
        p.body = new QLabel(QString(400, QChar('x')));
        QiroModalRoute *route = QiroBottomSheet::present(&win.w, new QiroBottomSheet(std::move(p)), o);
        QCOMPARE(route->options().dialogMaxWidth, 760);
        route->pop();
        Window narrow(500);
        QiroBottomSheet::Params p2;
        p2.title = QStringLiteral("تمام صفحه");
        // Full screen is set twice: in Params for the sheet's own look and in the show options for
        // the route.
        p2.isFullScreen = true;
        auto *s2 = new QiroBottomSheet(std::move(p2));
        QiroModalRoute *r2 = QiroBottomSheet::present(&narrow.w, s2, o);
        // In the narrow window the barrier is fully transparent, dragging is off and the handle is
        // gone, and the content takes the whole window height.
        QCOMPARE(r2->options().barrier.alpha(), 0);
        QVERIFY(!r2->options().enableDrag);
        QVERIFY(!s2->showsDragHandle());
        QTRY_COMPARE(r2->contentGeometry().height(), narrow.w.height());
    }

    // A route left without a barrier dims with its window theme's scrim; a sheet on a wide
    // window and a confirm dialog keep their own strengths.
    void barrierComesFromTheWindowsTheme() {
        Window win(1280);
        AppTheme::apply(&win.w, AppTheme::dark());
        const ThemeData &t = AppTheme::dark();
        // The options are left at their defaults, and the barrier is read right after
        // construction. The route must therefore resolve the colour from the window's theme in its
        // constructor.
        auto *plain = new QiroModalRoute(&win.w, new QLabel(QStringLiteral("x")), QiroModalOptions{});
        QCOMPARE(plain->options().barrier, withOpacity(t.colors.scrim, 0.5));
        plain->pop();
        QTRY_VERIFY(QiroModalRoute::top(&win.w) == nullptr);
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("برگه");
        QiroModalRoute *sheet = QiroBottomSheet::present(&win.w, new QiroBottomSheet(std::move(p)));
        QCOMPARE(sheet->options().barrier, withOpacity(t.colors.scrim, 0.5));
        sheet->pop();
        QTRY_VERIFY(QiroModalRoute::top(&win.w) == nullptr);
    }

    void confirmSheetAnswers_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("expected");
        // Only the confirm button answers true. Cancel, a click beside the sheet and Escape all
        // count as a plain no.
        QTest::newRow("confirm") << "confirm" << true;
        QTest::newRow("cancel") << "cancel" << false;
        QTest::newRow("barrier") << "barrier" << false;
        QTest::newRow("escape") << "escape" << false;
    }
    void confirmSheetAnswers() {
        QFETCH(QString, how);
        QFETCH(bool, expected);
        Window win(600);
        // startTask runs the coroutine up to its first wait, so the route is already on the window
        // when top() is asked for it on the next statement.
        auto pending =
            startTask(QiroConfirmBottomSheet::show(&win.w, QStringLiteral("حذف"), QStringLiteral("مطمئن هستید؟"),
                                                   QStringLiteral("حذف غذا"), QStringLiteral("انصراف"), true));
        QiroModalRoute *route = QiroModalRoute::top(&win.w);
        QVERIFY(route);
        // The clicks aim at positions on screen, so the sheet must have stopped moving first.
        QTRY_COMPARE(route->animationValue(), 1.0);
        if (how == "confirm")
            QTest::mouseClick(findIn<AppButton>(route, "qiro_confirm_ok"), Qt::LeftButton);
        else if (how == "cancel")
            QTest::mouseClick(findIn<AppButton>(route, "qiro_confirm_cancel"), Qt::LeftButton);
        else if (how == "barrier")
            clickBarrier(route);
        else
            QTest::keyClick(route, Qt::Key_Escape);
        // The value exists only once the task is done; reading it earlier would dereference
        // nothing.
        QTRY_VERIFY(pending->done);
        QCOMPARE(*pending->value, expected);
    }

    void dismissedDialogAnswersNo() {
        Window win(1200);
        auto pending = startTask(AppPermissionPrompts::showGpsPrompt(&win.w));
        QiroModalRoute *route = QiroModalRoute::top(&win.w);
        QVERIFY(route);
        // The prompt is dismissed without an answer, and its caller still gets a definite false,
        // not an empty result.
        clickBarrier(route);
        QTRY_VERIFY(pending->done);
        QCOMPARE(*pending->value, false);
    }

    // The route deletes itself as it finishes; a deferred-delete flush before
    // the answer is delivered, or the window going away, must not lose it.
    void routeAnswerSurvivesItsDeletion_data() {
        QTest::addColumn<bool>("destroyWindow");
        QTest::newRow("deferred delete flushed") << false;
        QTest::newRow("window destroyed") << true;
    }
    void routeAnswerSurvivesItsDeletion() {
        QFETCH(bool, destroyWindow);
        // The window is held by pointer so that one row can destroy it in the middle of the test
        // while the pending result lives on.
        auto win = std::make_unique<Window>(1200);
        auto *content = new QWidget;
        content->setFixedSize(200, 100);
        QPointer<QiroModalRoute> route = new QiroModalRoute(&win->w, content, QiroModalOptions{});
        // The wait for the answer must begin before the route goes away; afterwards there would be
        // no object left to ask.
        auto pending = startTask(route->result());
        if (destroyWindow) {
            // The route is a child of the window and dies with it, synchronously, so the QPointer
            // is null right away.
            win.reset();
            QVERIFY(route.isNull());
        } else {
            route->pop(QVariant(QStringLiteral("answer")));
            // Either state means the route has finished: it may already be deleted or still be
            // hidden and waiting for deletion.
            QTRY_VERIFY(route.isNull() || !route->isVisible());
            // Forces the pending deletion to run now, ahead of the check for the answer. Relying
            // on the event loop would leave the order of the two to chance.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QTRY_VERIFY(pending->done);
        // A destroyed window resolves the result with no value, so the awaiting code continues
        // instead of hanging. A normal pop delivers its QVariant even though the route is gone.
        if (destroyWindow)
            QVERIFY(!pending->value->has_value());
        else
            QCOMPARE(pending->value->value().toString(), QStringLiteral("answer"));
    }

    // A closed sheet gives the keyboard back to the field that had it, or to the
    // window when that field went away: never on along the tab chain to the
    // first button (the title bar's minimise, where a Space minimises).
    void closedSheetGivesFocusBack_data() {
        QTest::addColumn<bool>("fieldRemoved");
        QTest::newRow("field still there") << false;
        QTest::newRow("field removed meanwhile") << true;
    }
    void closedSheetGivesFocusBack() {
        QFETCH(bool, fieldRemoved);
        Window win(1200);
        auto *l = new QVBoxLayout(&win.w);
        auto *minimise = new QPushButton(QStringLiteral("_"));
        // The button can be reached by Tab and comes first in the layout, so it is where focus
        // would land if Qt simply moved it along the chain.
        minimise->setFocusPolicy(Qt::TabFocus);
        l->addWidget(minimise);
        QPointer<QLineEdit> field = new QLineEdit;
        l->addWidget(field);
        // hasFocus() is true only in the active window, so activation has to succeed before any
        // focus check can be trusted.
        QApplication::setActiveWindow(&win.w);
        QVERIFY(QTest::qWaitForWindowActive(&win.w));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        auto *content = new QWidget;
        content->setFixedSize(200, 100);
        QPointer<QiroModalRoute> route = new QiroModalRoute(&win.w, content, QiroModalOptions{});
        // A bare route takes the focus in its constructor, even though its content has no field to
        // receive it.
        QVERIFY(!field->hasFocus());
        // The field is deleted while the route is still open, so the route can't hand focus back
        // to it and must cope with the widget being gone.
        if (fieldRemoved) delete field;
        route->pop(QVariant());
        QTRY_VERIFY(route.isNull() || !route->isVisible());
        QVERIFY(!minimise->hasFocus());
        // With the field gone the window itself gets the focus. Otherwise it returns to the very
        // field that had it.
        if (fieldRemoved)
            QCOMPARE(QApplication::focusWidget(), &win.w);
        else
            QVERIFY(field->hasFocus());
    }

    // The window's own title bar stays clear of sheets and their dimming, so
    // its window buttons still work under a full-screen sheet.
    void sheetsLeaveTheTitleBarClear() {
        Window win(800, 600);
        auto *l = new QVBoxLayout(&win.w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        auto *bar = new QWidget;
        // The bar is a plain QWidget; the object name is what sets it apart as the title bar.
        bar->setObjectName(QStringLiteral("qiroTitleBarSlot"));
        bar->setFixedHeight(36);
        l->addWidget(bar);
        l->addWidget(new QWidget, 1);
        // The bar needs its real 36 px before the route is built, because the route's geometry is
        // checked immediately after construction.
        QTRY_VERIFY(bar->isVisible());
        QTRY_COMPARE(bar->height(), 36);
        auto *content = new QWidget;
        // Content far taller than the window would spill over the bar if the route didn't keep it
        // in bounds.
        content->setMinimumHeight(2000);
        QiroModalOptions o;
        o.isFullScreen = true;
        QPointer<QiroModalRoute> route = new QiroModalRoute(&win.w, content, o);
        // The route starts below the bar and is 600 - 36 = 564 high. contentGeometry() is relative
        // to the route, so its top is 0 and not 36.
        QCOMPARE(route->geometry(), QRect(0, 36, 800, 600 - 36));
        QTRY_COMPARE(route->contentGeometry().bottom(), route->height() - 1);
        QCOMPARE(route->contentGeometry().top(), 0);
        // The route must follow a window resize and keep the bar clear: 500 - 36 = 464 high.
        win.w.resize(700, 500);
        QTRY_COMPARE(route->geometry(), QRect(0, 36, 700, 500 - 36));
        route->pop(QVariant());
    }

    void busyDialogCannotBeDismissed() {
        Window win(1200);
        // The flag is shared by the test and the dialog's action, so it stays valid for as long as
        // either of them still uses it.
        auto gate = std::make_shared<bool>(false);
        auto *d =
            new AppConfirmDialog(QStringLiteral("حذف"), QStringLiteral("پیام"), QStringLiteral("حذف"),
                                 QStringLiteral("انصراف"), true, [gate]() -> QCoro::Task<void> {
                                     // Stays busy until the test lets it finish.
                                     while (!*gate)
                                         co_await qiro::common::systemClock().sleep(std::chrono::milliseconds(10));
                                 });
        QiroModalRoute *route = AppConfirmDialog::open(&win.w, d);
        auto pending = startTask(route->result());
        QTest::mouseClick(d->confirmButton(), Qt::LeftButton);
        // Busy is checked straight after the click: the action has to start synchronously, leaving
        // no gap for a second click.
        QVERIFY(d->isBusy());
        QVERIFY(!d->cancelButton()->isEnabled());
        clickBarrier(route);
        QTest::keyClick(route, Qt::Key_Escape);
        // Gives a wrongly accepted dismissal time to show itself before the route is checked.
        QTest::qWait(50);
        QVERIFY(!route->isClosing());
        *gate = true;
        // Once the flag is set the action ends, and the dialog closes by itself with the answer
        // true.
        QTRY_VERIFY(pending->done);
        QCOMPARE(pending->value->value().toBool(), true);
    }

    void unsavedChangesAsksFirst() {
        Window win(700);
        bool discarded = false;
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("ویرایش");
        p.hasUnsavedChanges = true;
        p.onDiscard = [&] { discarded = true; };
        auto *sheet = new QiroBottomSheet(std::move(p));
        QiroModalRoute *route = QiroBottomSheet::present(&win.w, sheet);
        auto pending = startTask(route->result());
        clickBarrier(route);
        // The click doesn't close the sheet; it puts the question on top as a route of its own.
        QTRY_VERIFY(QiroModalRoute::top(&win.w) != route);
        QiroModalRoute *ask = QiroModalRoute::top(&win.w);
        auto *dialog = qobject_cast<AppConfirmDialog *>(ask->content());
        QVERIFY(dialog);
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton); // "ادامه ویرایش"
        // Refusing to discard removes the question alone. The sheet is on top again, its result is
        // still pending and onDiscard hasn't run.
        QTRY_COMPARE(QiroModalRoute::top(&win.w), route);
        QVERIFY(!pending->done);
        QVERIFY(!discarded);
        // Close button, then agree to discard.
        QTest::mouseClick(sheet->currentContent()->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(QiroModalRoute::top(&win.w) != route);
        // The question is built anew for each attempt, so the earlier dialog pointer must be
        // replaced before it is used.
        dialog = qobject_cast<AppConfirmDialog *>(QiroModalRoute::top(&win.w)->content());
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        QTRY_VERIFY(pending->done);
        QVERIFY(discarded);
        // Discarding ends the route without a value, so the caller can tell it from a real answer.
        QVERIFY(!pending->value->has_value());
    }

    void closeGuardRefusesWithoutQuestion() {
        Window win(700);
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("ویرایش");
        p.hasUnsavedChanges = true;
        // A guard that answers false settles the matter. Even with hasUnsavedChanges set, no
        // question appears and the sheet stays on top.
        p.onCloseRequested = []() -> QCoro::Task<bool> { co_return false; };
        auto *sheet = new QiroBottomSheet(std::move(p));
        QiroModalRoute *route = QiroBottomSheet::present(&win.w, sheet);
        clickBarrier(route);
        // The guard is a coroutine, so the test allows some time in which a wrong close or an
        // unwanted question could appear.
        QTest::qWait(50);
        QCOMPARE(QiroModalRoute::top(&win.w), route);
        QVERIFY(!route->isClosing());
        route->pop();
    }

    // A page's scroll view runs on the page's controller, else the sheet's,
    // else one of its own; a controller handed in outlives the sheet.
    void scrollControllerOfAPage() {
        Window win(700);
        // The controllers belong to the test and are only lent to the sheets. They live on the
        // stack and outlast both sheets, which are deleted further down.
        QiroScrollController sheetWide, ofPage;
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("چندمرحله‌ای");
        p.scrollController = &sheetWide;
        for (int i = 0; i < 2; ++i) {
            QiroBottomSheetScreen s;
            s.title = QStringLiteral("صفحه %1").arg(i);
            s.children = {new QLabel(QString::number(i))};
            if (i == 1) s.scrollController = &ofPage;
            p.screens.push_back(s);
        }
        auto *sheet = new QiroBottomSheet(std::move(p));
        // Page 0 has no controller of its own and falls back to the sheet's. After the switch,
        // page 1 uses the one it was given.
        QCOMPARE(QiroScrollController::of(sheet->currentContent()->scrollArea()), &sheetWide);
        sheet->setCurrentScreenIndex(1);
        QTRY_COMPARE(QiroScrollController::of(sheet->currentContent()->scrollArea()), &ofPage);
        QiroBottomSheet::Params q;
        q.title = QStringLiteral("ساده");
        q.children = {new QLabel(QStringLiteral("متن"))};
        auto *plain = new QiroBottomSheet(std::move(q));
        // With no controller from page or sheet, the scroll view makes a private one, which must
        // not be either of the shared two.
        QiroScrollController *own = QiroScrollController::of(plain->currentContent()->scrollArea());
        QVERIFY(own && own != &sheetWide && own != &ofPage);
        // Neither sheet was presented, so no route owns them and the test deletes them itself.
        delete sheet;
        delete plain;
        QVERIFY(!ofPage.area()); // let go, not deleted
    }

    void screenHistory() {
        Window win(700);
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("چندمرحله‌ای");
        int told = -1;
        p.onScreenChanged = [&](int i) { told = i; };
        for (int i = 0; i < 3; ++i) {
            QiroBottomSheetScreen s;
            s.title = QStringLiteral("صفحه %1").arg(i);
            s.children = {new QLabel(QString::number(i))};
            p.screens.push_back(s);
        }
        // With three pages the index 5 is out of range. The page shown is limited to the last one,
        // 2, while the history keeps the raw 5.
        p.currentScreenIndex = 5;
        auto *sheet = new QiroBottomSheet(std::move(p));
        QCOMPARE(sheet->shownScreen(), 2);
        // The first history entry has nowhere to go back to, so the header shows no back button.
        QVERIFY(!sheet->currentContent()->backButton());
        sheet->setCurrentScreenIndex(1);
        QCOMPARE(sheet->screenHistory(), (QList<int>{5, 1}));
        QVERIFY(sheet->currentContent()->backButton());
        // With more than one history entry the sheet itself may not be popped: going back has to
        // leave the page first.
        QVERIFY(!sheet->canPop());
        // The parent going back itself shortens the history.
        sheet->setCurrentScreenIndex(2);
        QCOMPARE(sheet->screenHistory(), (QList<int>{5, 1, 2}));
        // Index 1 is the entry just before the current one, so this counts as going back: {5, 1,
        // 2} becomes {5, 1} and not {5, 1, 2, 1}.
        sheet->setCurrentScreenIndex(1);
        QCOMPARE(sheet->screenHistory(), (QList<int>{5, 1}));
        // Back by the header button tells the parent and shows the earlier
        // page itself, so a parent that only listens leaves no one stuck.
        QVERIFY(sheet->popScreen());
        // The callback receives the raw history value 5, while the page on screen is again the
        // limited index 2.
        QCOMPARE(told, 5);
        QCOMPARE(sheet->shownScreen(), 2);
        QVERIFY(!sheet->currentContent()->backButton());
        // At the first entry popScreen() changes nothing and says so by returning false.
        QVERIFY(!sheet->popScreen());
        // Never presented, so no route will delete the sheet.
        delete sheet;
    }

    // A sheet class hands its body, footer and pages over after construction;
    // the page built before them leaves nothing behind for a lookup to find.
    void partsSetAfterConstruction() {
        Window win(700);
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("اول");
        // The constructor already builds a page from the title alone. Each setter below has to
        // bring that page up to date.
        auto *sheet = new QiroBottomSheet(std::move(p));
        auto *body = new QLabel(QStringLiteral("بدنه"));
        auto *save = new QPushButton(QStringLiteral("ذخیره"));
        sheet->setBody(body);
        sheet->setFooter(save);
        sheet->setTitle(QStringLiteral("دوم"));
        // Exactly one title label may exist. A leftover from the earlier page would be found by
        // name too and could return the old text.
        QCOMPARE(sheet->findChildren<QLabel *>(QStringLiteral("qiro_bottom_sheet_title")).size(), 1);
        QCOMPARE(findIn<QLabel>(sheet, QStringLiteral("qiro_bottom_sheet_title"))->text(), QStringLiteral("دوم"));
        QVERIFY(sheet->currentContent()->isAncestorOf(body));
        QVERIFY(sheet->currentContent()->footerArea());
        QVERIFY(sheet->currentContent()->footerArea()->isAncestorOf(save));

        QiroModalRoute *route = QiroBottomSheet::present(&win.w, sheet);
        QTRY_COMPARE(route->animationValue(), 1.0);
        // Replaced on screen: the new body shows, the old one stays the sheet's, hidden.
        auto *other = new QLabel(QStringLiteral("دیگر"));
        // The swap happens while the sheet is open, so the new label must be made visible
        // explicitly; a child added to a visible parent starts out hidden.
        sheet->setBody(other);
        QVERIFY(other->isVisible());
        QVERIFY(!body->isVisible());
        // The replaced body goes back to the sheet as parent, so it is neither deleted under a
        // caller that still holds it nor leaked when the sheet goes.
        QCOMPARE(body->parent(), sheet);
        QVERIFY(save->isVisible());

        std::vector<QiroBottomSheetScreen> screens(2);
        screens[0].title = QStringLiteral("صفحه ۱");
        screens[0].body = new QLabel(QStringLiteral("۱"));
        screens[1].title = QStringLiteral("صفحه ۲");
        screens[1].body = new QLabel(QStringLiteral("۲"));
        int told = -1;
        // setScreens() starts a fresh history at the given index, {1}, whatever was shown before.
        sheet->setScreens(screens, 1);
        sheet->setOnScreenChanged([&](int i) { told = i; });
        QCOMPARE(sheet->shownScreen(), 1);
        QCOMPARE(sheet->screenHistory(), (QList<int>{1}));
        // The sheet works from its own list, but the body widgets are the same objects, so the
        // test's pointers still identify them.
        QVERIFY(sheet->currentContent()->isAncestorOf(screens[1].body));
        sheet->setCurrentScreenIndex(0);
        // The sheet is on screen now, so the page change is animated and has to be waited for.
        QTRY_COMPARE(sheet->shownScreen(), 0);
        // Going back from page 0 returns to the starting entry, so the callback is told 1.
        QVERIFY(sheet->popScreen());
        QCOMPARE(told, 1);
        route->pop();
    }

    void animatedPageChange() {
        Window win(700);
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("مراحل");
        for (int i = 0; i < 2; ++i) {
            QiroBottomSheetScreen s;
            s.title = QStringLiteral("مرحله %1").arg(i + 1);
            s.children = {new QLabel(QString::number(i))};
            p.screens.push_back(s);
        }
        auto *sheet = new QiroBottomSheet(std::move(p));
        QiroModalRoute *route = QiroBottomSheet::present(&win.w, sheet);
        QTRY_COMPARE(route->animationValue(), 1.0);
        sheet->setCurrentScreenIndex(1);
        // Read right after the call, the shown page is still the old one; the index switches
        // partway through the animation.
        QCOMPARE(sheet->shownScreen(), 0); // the old page fades out first
        QTRY_COMPARE(sheet->shownScreen(), 1);
        QVERIFY(sheet->currentContent()->backButton());
        // The fade's graphics effect must be removed at the end, and the page must rest at x = 0,
        // so no trace of the transition stays on the new page.
        QTRY_VERIFY(sheet->currentContent()->graphicsEffect() == nullptr);
        QCOMPARE(sheet->currentContent()->x(), 0);
        route->pop();
    }

    // The keyboard lifts the current sheet and replaces the bottom safe area;
    // a sheet covered by another route ignores it.
    void keyboardInset() {
        FakeViewInsets insets;
        // The source is a global pointer to a local object. It is installed before the sheet
        // exists and set back to null before the test ends.
        AppViewInsetsSource::setCurrent(&insets);
        insets.setKeyboard(0, QMarginsF(0, 0, 0, 20));
        Window win(600, 800);
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("فرم");
        p.children = {new QLineEdit};
        auto *sheet = new QiroBottomSheet(std::move(p));
        QiroModalRoute *route = QiroBottomSheet::present(&win.w, sheet);
        QTRY_COMPARE(route->animationValue(), 1.0);
        // Maps the point one past the page's last row to the window, so the expected values are
        // 800 minus the inset without a further -1.
        auto pageBottom = [&](QiroBottomSheet *s) {
            return s->currentContent()->mapTo(&win.w, QPoint(0, s->currentContent()->height())).y();
        };
        QCOMPARE(sheet->keyboardInset(), 0);
        QCOMPARE(sheet->bottomInset(), 20);
        QCOMPARE(pageBottom(sheet), 800 - 20);

        insets.setKeyboard(300, QMarginsF(0, 0, 0, 20));
        QCOMPARE(sheet->keyboardInset(), 300);
        // The keyboard covers the safe area, so the insets aren't added up: the page ends at 800 -
        // 300 = 500, not at 480.
        QCOMPARE(sheet->bottomInset(), 0);
        QCOMPARE(pageBottom(sheet), 800 - 300);
        // The sheet's frame still reaches the window's last row. Only the page inside is lifted,
        // so no gap opens behind the keyboard.
        QCOMPARE(route->contentGeometry().bottom(), 799);

        // Another route on top takes the keyboard; the sheet below settles back.
        QiroBottomSheet::Params p2;
        p2.title = QStringLiteral("بالایی");
        auto *top = new QiroBottomSheet(std::move(p2));
        QiroModalRoute *route2 = QiroBottomSheet::present(&win.w, top);
        // The covered sheet drops its keyboard inset as soon as another route is on top and gets
        // its 20 px safe area back. The page itself moves down with an animation, hence the wait
        // for 780.
        QCOMPARE(sheet->keyboardInset(), 0);
        QCOMPARE(sheet->bottomInset(), 20);
        QCOMPARE(top->keyboardInset(), 300);
        QTRY_COMPARE(pageBottom(sheet), 800 - 20);
        route2->pop();
        // Once the upper route is gone, the lower sheet is current again and rises to 500.
        QTRY_COMPARE(pageBottom(sheet), 800 - 300);
        AppViewInsetsSource::setCurrent(nullptr);
        QCOMPARE(sheet->keyboardInset(), 0);
        route->pop();
    }

    void fullScreenTopInset() {
        FakeViewInsets insets;
        AppViewInsetsSource::setCurrent(&insets);
        AppViewInsetsData d = AppViewInsetsData::from(QMarginsF(0, 24, 0, 0), 0, 2);
        insets.set(d);
        Window win(400, 700);
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("تمام صفحه");
        p.isFullScreen = true;
        auto *sheet = new QiroBottomSheet(std::move(p));
        QiroBottomSheetShowOptions o;
        o.isFullScreen = true;
        QiroModalRoute *route = QiroBottomSheet::present(&win.w, sheet, o);
        QTRY_COMPARE(route->animationValue(), 1.0);
        QCOMPARE(sheet->topInset(), 24); // 48 device pixels at ratio 2
        // The inset moves the page down inside the frame, which itself still covers all 700 px of
        // the window.
        QCOMPARE(sheet->currentContent()->y(), 24);
        QCOMPARE(route->contentGeometry().height(), 700);
        // Without a physical value the logical padding counts.
        d.physicalViewPadding = {};
        insets.set(d);
        QCOMPARE(sheet->topInset(), 24);
        AppViewInsetsSource::setCurrent(nullptr);
        // Without a source the inset is 0 at once; the sheet keeps no earlier value.
        QCOMPARE(sheet->topInset(), 0);
        route->pop();
    }

    // Opens at its final size; later page changes animate the height, and a
    // page hiding its footer collapses the footer slot.
    void animatedSizes() {
        Window win(600, 900);
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("مراحل");
        // Two pages that differ in height on purpose: one row with a footer against six rows
        // without one, so that the change of page has to grow the sheet.
        QiroBottomSheetScreen small;
        small.title = QStringLiteral("کوتاه");
        small.children = {new QLabel(QStringLiteral("یک"))};
        small.footer = new AppButton(QStringLiteral("بعدی"));
        QiroBottomSheetScreen tall;
        tall.title = QStringLiteral("بلند");
        for (int i = 0; i < 6; ++i)
            tall.children.append(new QLabel(QStringLiteral("سطر %1").arg(i)));
        p.screens = {small, tall};
        auto *sheet = new QiroBottomSheet(std::move(p));
        QiroModalRoute *route = QiroBottomSheet::present(&win.w, sheet);
        QCoreApplication::processEvents();
        // The first layout must not start the size animation, or the sheet would grow while it is
        // still sliding in.
        QVERIFY(sheet->sizeAnimation()->state() != QAbstractAnimation::Running);
        // Later height changes animate only after the first frame has passed, so the test waits
        // for that before it changes anything.
        QTRY_VERIFY(sheet->firstFramePassed());
        QTRY_COMPARE(route->animationValue(), 1.0);
        const int before = route->contentGeometry().height();
        QCOMPARE(before, sheet->heightForWidth(600));

        // Footer of the shown page: collapses over 220 ms instead of vanishing.
        auto *content = sheet->currentContent();
        // The footer's height is noted before hiding, because the collapse animation must start
        // from exactly this value.
        const int footerH = content->footerArea()->height();
        QVERIFY(footerH > 0);
        sheet->setScreenShowFooter(0, false);
        QVariantAnimation *fa = content->footerAnimation();
        QCOMPARE(fa->state(), QAbstractAnimation::Running);
        QCOMPARE(fa->duration(), 220);
        QCOMPARE(fa->easingCurve().type(), QEasingCurve::InOutCubic);
        QCOMPARE(fa->startValue().toInt(), footerH);
        QCOMPARE(fa->endValue().toInt(), 0);
        QTRY_COMPARE(content->footerArea()->height(), 0);
        // Collapsing the footer changes the sheet's height too. Both animations must be over, or
        // shortH would be an intermediate value.
        QTRY_VERIFY(sheet->sizeAnimation()->state() != QAbstractAnimation::Running);

        const int shortH = route->contentGeometry().height();
        QVERIFY(shortH < before);
        sheet->setCurrentScreenIndex(1);
        // The height starts to change some time after the call, so the test waits for the
        // animation to start before reading its values.
        QTRY_COMPARE(sheet->sizeAnimation()->state(), QAbstractAnimation::Running);
        QVariantAnimation *a = sheet->sizeAnimation();
        QCOMPARE(a->duration(), 300);
        QCOMPARE(a->easingCurve().type(), QEasingCurve::OutCubic);
        // The target is the new page's height at the window width of 600, known before the frame
        // has grown to it.
        QCOMPARE(a->endValue().toInt(), sheet->pageTargetHeight(600));
        QVERIFY(a->endValue().toInt() > a->startValue().toInt());
        // The frame follows the animation and ends at the new page's height.
        QTRY_VERIFY(a->state() != QAbstractAnimation::Running);
        QTRY_COMPARE(route->contentGeometry().height(), sheet->heightForWidth(600));
        QVERIFY(route->contentGeometry().height() > shortH);
        route->pop();
    }

    void otpCountdownAndResend() {
        qiro::common::FakeClock clock;
        // The clock is set before the sheet is created, so its countdown runs on fake time from
        // the start. It is set back to null at the end because the clock is local.
        OtpConfirmBottomSheet::setClock(&clock);
        Window win(700);
        int requests = 0;
        // The first callback asks for a code and is counted. The second checks it: it accepts one
        // value and throws an AppError for others, whose message the sheet is expected to show.
        auto *otp = new OtpConfirmBottomSheet(
            [&]() -> QCoro::Task<int> {
                ++requests;
                co_return 0;
            },
            [](QString code) -> QCoro::Task<void> {
                if (code != QStringLiteral("12345"))
                    throw AppError(AppErrorCode::validation, QStringLiteral("کد نادرست است"));
                co_return;
            });
        QiroModalRoute *route = QiroBottomSheet::present(&win.w, otp);
        auto pending = startTask(route->result());
        // Confirming the first step requests a code, and when that succeeds the sheet moves to
        // step 2 with a countdown of 60 seconds.
        otp->confirmStep1();
        QTRY_COMPARE(otp->step(), 2);
        QCOMPARE(requests, 1);
        QCOMPARE(otp->countdown(), 60);
        QVERIFY(otp->resendLabel().startsWith(QStringLiteral("ارسال مجدد کد (")));
        QVERIFY(!otp->resendEnabled());
        // While the countdown runs, resend() does nothing even when called directly, so the count
        // of requests stays at 1.
        otp->resend();
        QCOMPARE(requests, 1);
        // Fake time jumps the full 60 seconds with no real waiting. The label then loses its
        // counter and resending is allowed.
        clock.advance(std::chrono::seconds(60));
        QCOMPARE(otp->countdown(), 0);
        QCOMPARE(otp->resendLabel(), QStringLiteral("ارسال مجدد کد"));
        QVERIFY(otp->resendEnabled());
        // Two calls in a row must lead to one new request, taking the count from 1 to 2. The
        // second call is refused, and the countdown starts again at 60.
        otp->resend();
        otp->resend();
        QTRY_COMPARE(requests, 2);
        QTRY_COMPARE(otp->countdown(), 60);
        // Typing has to wait until the resend is finished, since the next steps expect the sheet
        // to be free to check a code.
        QTRY_VERIFY(!otp->isBusy());
        // Five digits submit the code by themselves, with no button pressed. The failed check
        // shows the error's message and frees the sheet for another try.
        otp->input()->setText(QStringLiteral("11111"));
        QTRY_COMPARE(otp->errorText(), QStringLiteral("کد نادرست است"));
        QVERIFY(!otp->isBusy());
        // Changing the text clears the old error, and four digits are too few to start a new
        // check.
        otp->input()->setText(QStringLiteral("1234"));
        QVERIFY(otp->errorText().isEmpty());
        QPointer<OtpConfirmBottomSheet> guard(otp);
        // The accepted code closes the sheet, and the route answers true.
        otp->input()->setText(QStringLiteral("12345"));
        QTest::qWait(20);
        QTRY_VERIFY(pending->done);
        QCOMPARE(pending->value->value().toBool(), true);
        OtpConfirmBottomSheet::setClock(nullptr);
    }
};

QTEST_MAIN(TestSheets)
#include "tst_sheets.moc"
