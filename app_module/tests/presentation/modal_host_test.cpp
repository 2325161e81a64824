/*
 * Drives the host that shows sheets, dialogs and toasts over a window, with real clicks and keys
 * and a clock moved by hand. Opening a route gives a task, and a small coroutine stores its result
 * where the test can look. A route ends through its content, the barrier or the back key, and the
 * tests check right after the input, without waiting for events. Confirm questions and toasts run
 * on the same host.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include "common/async/clock.h"
#include "core/ui_presentation/form_dirtiness_mixin.h"
#include "core/ui_presentation/modal_host.h"
#include "core/ui_presentation/toast_service.h"
#include "tests/presentation/test_registry.h"

using namespace qiro::app;
using namespace std::chrono_literals;
using qiro::common::FakeClock;

namespace {

// A window with a host and its own clock, made anew in each test. The host is declared last
// because it is built from the other two, and so it is also destroyed before them.
struct Window {
    FakeClock clock;
    QWidget window;
    ModalHost host{&window, clock};
    Window() {
        window.resize(1200, 800);
        window.show();
    }
    // Null when no route is open, so the two input helpers below need an open one.
    QWidget *layer() const { return host.topRoute() ? host.topRoute()->widget() : nullptr; }
    // The point lies near the top left corner, away from content that is centred or sits at the
    // bottom, so the click lands on the barrier.
    void tapBarrier() { QTest::mouseClick(layer(), Qt::LeftButton, {}, QPoint(5, 5)); }
    void pressBack() { QTest::keyClick(layer(), Qt::Key_Escape); }
};

// The flag is separate from the value because a dismissed route ends with an empty value, which
// would look the same as one still open.
template <class T>
struct Result {
    bool done = false;
    T value{};
};

// Callers drop the returned task: a QCoro task starts at once and runs on without being held. The
// result is written through the pointer later, so it must outlive the route.
QCoro::Task<void> collect(QCoro::Task<QVariant> task, Result<QVariant> *out) {
    out->value = co_await std::move(task);
    out->done = true;
}
QCoro::Task<void> collectBool(QCoro::Task<bool> task, Result<bool> *out) {
    out->value = co_await std::move(task);
    out->done = true;
}

// Looks below the given widget only, so passing layer() finds the buttons of the topmost dialog.
QPushButton *button(QWidget *root, const char *name) {
    return root->findChild<QPushButton *>(QString::fromLatin1(name));
}

} // namespace

class ModalHostTest : public QObject {
    Q_OBJECT
private slots:
    void sheetReturnsItsResult() {
        Window w;
        auto *content = new QPushButton(QStringLiteral("انتخاب"));
        Result<QVariant> r;
        collect(w.host.showSheet(content), &r);
        QVERIFY(w.host.hasOpenRoute());
        QCOMPARE(ModalRoute::of(content), w.host.topRoute());
        // Qt's bottom() is the last row inside the rectangle, so content touching the edge of an
        // 800 high window would have 799 here.
        QCOMPARE(ModalHost::of(content), &w.host);
        // A sheet on a wide window is centred; on a narrow one it sits at the bottom.
        QVERIFY(content->geometry().bottom() < w.window.height() - 1);
        // The content closes its own route, which it finds through itself; the value given to
        // close() becomes the task's result.
        QObject::connect(content, &QPushButton::clicked, content,
                         [content] { ModalRoute::of(content)->close(QStringLiteral("picked")); });
        QTest::mouseClick(content, Qt::LeftButton);
        QVERIFY(r.done);
        QCOMPARE(r.value.toString(), QStringLiteral("picked"));
        QVERIFY(!w.host.hasOpenRoute());

        // Resized before the second sheet is shown, so that it is laid out for a narrow window
        // from the start.
        w.window.resize(400, 700);
        auto *narrow = new QLabel(QStringLiteral("x"));
        w.host.present(NavigatorRoute::Kind::Sheet, narrow);
        QCOMPARE(narrow->geometry().bottom(), w.window.height() - 1);
        QCOMPARE(narrow->width(), 400);
    }

    void barrierAndBackDismiss() {
        Window w;
        Result<QVariant> r;
        collect(w.host.showDialog(new QLabel(QStringLiteral("پیام"))), &r);
        w.tapBarrier();
        QVERIFY(r.done);
        // Dismissing gives an invalid value, which tells it apart from a picked one.
        QVERIFY(!r.value.isValid());

        Result<QVariant> back;
        collect(w.host.showSheet(new QLabel(QStringLiteral("s"))), &back);
        w.pressBack();
        QVERIFY(back.done);
    }

    void notDismissibleStaysOpen() {
        Window w;
        ModalOptions options;
        options.dismissible = false;
        Result<QVariant> r;
        collect(w.host.showDialog(new QLabel(QStringLiteral("busy")), options), &r);
        w.tapBarrier();
        w.pressBack();
        QVERIFY(!r.done);
        // The setting can change while the route is open, for instance when busy work ends; the
        // same key press then closes it.
        w.host.topRoute()->setDismissible(true);
        w.pressBack();
        QVERIFY(r.done);
    }

    void popGuardDecides() {
        Window w;
        bool allow = false;
        int asked = 0;
        ModalOptions options;
        // The guard answers without suspending, so its effect can be checked straight after the
        // key press. It captures locals by reference, which outlive the route's use of it.
        options.popGuard = [&]() -> QCoro::Task<bool> {
            ++asked;
            co_return allow;
        };
        Result<QVariant> r;
        collect(w.host.showSheet(new QLabel(QStringLiteral("form")), options), &r);
        w.pressBack();
        QCOMPARE(asked, 1);
        QVERIFY(!r.done);
        // The answer is not remembered from the refused attempt, and the barrier goes through the
        // guard's new answer as well.
        allow = true;
        w.tapBarrier();
        QVERIFY(r.done);
    }

    void stackedRoutesCloseFromTop() {
        Window w;
        ModalRoute *first = w.host.present(NavigatorRoute::Kind::Sheet, new QLabel(QStringLiteral("1")));
        ModalRoute *second = w.host.present(NavigatorRoute::Kind::Dialog, new QLabel(QStringLiteral("2")));
        QVERIFY(first->isFirst());
        QVERIFY(!second->isFirst());
        QCOMPARE(w.host.topRoute(), second);
        w.pressBack();
        QCOMPARE(w.host.topRoute(), first);
        // Closes what is left without asking for a back press; here that is the first sheet.
        w.host.closeAll();
        QVERIFY(!w.host.hasOpenRoute());
    }

    // The last route to close gives the keyboard back to the field that had it,
    // not to the next button along the tab chain.
    void lastRouteGivesFocusBack() {
        Window w;
        auto *l = new QVBoxLayout(&w.window);
        auto *first = new QPushButton(QStringLiteral("_"));
        // Takes the keyboard by Tab and stands before the field, so focus handed along the tab
        // chain could land on it.
        first->setFocusPolicy(Qt::TabFocus);
        l->addWidget(first);
        auto *field = new QLineEdit;
        l->addWidget(field);
        // A widget has focus only in an active window, so the window must be active before the
        // field can be checked.
        QApplication::setActiveWindow(&w.window);
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        w.host.present(NavigatorRoute::Kind::Sheet, new QLabel(QStringLiteral("1")));
        w.host.present(NavigatorRoute::Kind::Dialog, new QLabel(QStringLiteral("2")));
        w.pressBack();
        // The sheet is still open after the dialog closes, so the keyboard must not return to the
        // page behind it yet.
        QVERIFY(!field->hasFocus());
        w.pressBack();
        QVERIFY(!w.host.hasOpenRoute());
        QVERIFY(field->hasFocus());
        QVERIFY(!first->hasFocus());
    }

    void plainConfirm() {
        Window w;
        Result<bool> yes, no, dismissed;
        collectBool(w.host.confirm({QStringLiteral("حذف"), QStringLiteral("مطمئن هستید؟")}), &yes);
        QTest::mouseClick(button(w.layer(), "qiroConfirmOk"), Qt::LeftButton);
        QVERIFY(yes.done && yes.value);
        collectBool(w.host.confirm({QStringLiteral("حذف"), QStringLiteral("مطمئن هستید؟")}), &no);
        QTest::mouseClick(button(w.layer(), "qiroConfirmCancel"), Qt::LeftButton);
        QVERIFY(no.done && !no.value);
        // Tapping beside the dialog counts as a no. The check on done matters, as the value is
        // false from the start.
        collectBool(w.host.confirm({QStringLiteral("حذف"), QStringLiteral("مطمئن هستید؟")}), &dismissed);
        w.tapBarrier();
        QVERIFY(dismissed.done && !dismissed.value);
    }

    void discardQuestion() {
        Window w;
        auto *form = new QLabel(QStringLiteral("form"));
        w.host.present(NavigatorRoute::Kind::Sheet, form);
        Result<bool> answer;
        // The host is found through the form widget. The message comes first and the title second,
        // which the title check below confirms.
        collectBool(confirmFormDiscardInHost(form, QStringLiteral("تغییرات ذخیره نمی‌شود"),
                                             QStringLiteral("خروج بدون ذخیره")),
                    &answer);
        QWidget *dialog = w.layer();
        QCOMPARE(button(dialog, "qiroConfirmOk")->text(), QStringLiteral("لغو تغییرات"));
        QCOMPARE(button(dialog, "qiroConfirmCancel")->text(), QStringLiteral("ادامه ویرایش"));
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("qiroConfirmTitle"))->text(),
                 QStringLiteral("خروج بدون ذخیره"));
        // Leaving the question unanswered means going on with the form, so the changes are kept.
        w.tapBarrier();
        QVERIFY(answer.done && !answer.value);
        QVERIFY(w.host.hasOpenRoute()); // the form's sheet stays

        // The styled dialog of the shared components takes over when set.
        ConfirmRequest seen;
        // The presenter answers yes by itself, so no dialog has to be clicked, and it keeps the
        // request for the check of its danger mark.
        w.host.setConfirmPresenter([&seen](ModalHost &, ConfirmRequest request) -> QCoro::Task<bool> {
            seen = request;
            co_return true;
        });
        Result<bool> styled;
        collectBool(confirmFormDiscardInHost(form, QStringLiteral("m"), QStringLiteral("t")), &styled);
        QVERIFY(styled.value);
        QVERIFY(seen.isDanger);

        Result<bool> noHost;
        // A widget outside any host cannot show the question. The answer is then no at once, so
        // the form is not discarded.
        QLabel orphan;
        collectBool(confirmFormDiscardInHost(&orphan, QStringLiteral("m"), QStringLiteral("t")), &noHost);
        QVERIFY(noHost.done && !noHost.value);
    }

    void toastsCloseInVirtualTime() {
        Window w;
        HostToastService toasts;
        int timeouts = 0, undos = 0, dismissals = 0;
        ToastService::UndoActions actions;
        actions.onTimeout = [&] { ++timeouts; };
        actions.onUndo = [&] { ++undos; };
        actions.onDismissed = [&] { ++dismissals; };
        // Held by QPointer, because the handle may be deleted when its toast closes and a plain
        // pointer would dangle.
        QPointer<ToastHandle> undo = toasts.showUndo(&w.window, QStringLiteral("بازگردانی حذف «پیتزا»"), actions);
        toasts.showMinimal(&w.window, QStringLiteral("حذف لغو شد"));
        toasts.showError(&w.window, QStringLiteral("خطا در حذف"), QStringLiteral("پیام"));
        QCOMPARE(w.host.toasts().size(), 3);
        // The three toasts end at different times: the minimal one is gone at 2 seconds, the error
        // one at 4 and the undo one at 5, each checked after moving the clock.
        w.clock.advance(2s);
        QCOMPARE(w.host.toasts().size(), 2); // the minimal one
        w.clock.advance(2s);
        QCOMPARE(w.host.toasts().size(), 1); // the error one
        QVERIFY(undo && undo->isOpen());
        w.clock.advance(1s);
        QCOMPARE(timeouts, 1);
        QVERIFY(w.host.toasts().isEmpty());

        // Undo tap: the undo action runs, and the timeout never comes.
        QPointer<ToastHandle> second = toasts.showUndo(&w.window, QStringLiteral("x"), actions);
        QTest::mouseClick(second->view()->findChild<QPushButton *>(QStringLiteral("qiroUndoToastButton")),
                          Qt::LeftButton);
        // Goes well past the five seconds of the undo toast, to show that a used toast leaves no
        // timer behind: timeouts stays at the 1 from before.
        w.clock.advance(10s);
        QCOMPARE(undos, 1);
        QCOMPARE(timeouts, 1);
        // Neither running out nor tapping undo is reported as a dismissal.
        QCOMPARE(dismissals, 0);

        QLabel orphan;
        QVERIFY(!toasts.showUndo(&orphan, QStringLiteral("x"), actions)); // no host: no toast
    }
};

// Registers the class before main runs, as part of the shared presentation tests.
static qiro::app::test::RegisterPresentationTest<ModalHostTest> registerModalHost;
#include "modal_host_test.moc"
