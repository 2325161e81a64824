/*
 * Checks a delete that can still be taken back: the item vanishes at once, an undo toast stays for
 * 5 s, and the real delete, the commit, runs when the chance to undo is over. That is on timeout,
 * on dismissal, on a second delete, on a flush or when the manager is destroyed. FakeToasts
 * records each toast together with its callbacks, and Item supplies the remove, restore and commit
 * steps and counts the commits. Tests advance the fake clock or call a recorded callback, then
 * compare the item, the toasts and the usage log.
 */
#include <QtTest>

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "core/errors/app_error.h"
#include "core/errors/offline_sync_queued_exception.h"
#include "core/ui_presentation/toast_service.h"
#include "core/undo/undo_delete_manager.h"
#include "tests/presentation/usage_log.h"

using namespace qiro::app;
using namespace std::chrono_literals;
using qiro::common::FakeClock;

namespace {

// Records every toast; undo toasts live for their 5 s in virtual time.
class FakeToasts : public ToastService {
public:
    explicit FakeToasts(FakeClock &clock) : clock_(clock) {}

    // Keeps a copy of the callbacks, so a test can still call onUndo after the toast has closed.
    // The handle turns null when the toast is deleted.
    struct Undo {
        QString message;
        UndoActions actions;
        QPointer<ToastHandle> handle;
    };
    QList<Undo> undos;
    QStringList errors; // "title|message"
    QStringList minimals;
    bool failToShow = false;

    QPointer<ToastHandle> showUndo(QWidget *, const QString &message, UndoActions actions) override {
        // Stands for a toast that could not be shown: the request is recorded, but with no handle
        // neither onTimeout nor onDismissed will ever be called.
        if (failToShow) {
            undos.append({message, actions, nullptr});
            return nullptr;
        }
        auto *handle = new ToastHandle(new QWidget, clock_, kUndoDuration);
        // Only a timeout and a dismissal by the user call back. A toast closed for another reason
        // stays silent, so closing it from code does not start a commit. The handle is also the
        // context object, so the connection ends with it.
        QObject::connect(handle, &ToastHandle::closed, handle, [actions](ToastHandle::CloseReason r) {
            if (r == ToastHandle::CloseReason::Timeout) actions.onTimeout();
            if (r == ToastHandle::CloseReason::UserDismissed) actions.onDismissed();
        });
        undos.append({message, actions, handle});
        return handle;
    }
    void showError(QWidget *, const QString &title, const QString &message) override {
        errors << title + u'|' + message;
    }
    void showMinimal(QWidget *, const QString &message) override { minimals << message; }

private:
    FakeClock &clock_;
};

// One deletable item and what happened to it.
struct Item {
    QString id;
    bool shown = true;
    int commits = 0;
    std::function<void()> failWith; // throws when set

    UndoDeleteManager::Request request(const QString &name, const QString &type = QStringLiteral("food")) {
        UndoDeleteManager::Request r;
        r.entityId = id;
        r.entityName = name;
        r.entityType = type;
        r.onRemove = [this] { shown = false; };
        r.onRestore = [this] { shown = true; };
        r.onCommit = [this]() -> QCoro::Task<void> {
            // Counted before a possible throw, so a failed commit still shows as one attempt. The
            // exception leaves through the coroutine and reaches whoever awaits it, as a failed
            // request would.
            ++commits;
            if (failWith) failWith();
            co_return;
        };
        return r;
    }
};

// A null handle counts as closed, because the toast object may be gone by the time a test asks.
bool isClosed(const QPointer<ToastHandle> &handle) { return !handle || !handle->isOpen(); }

} // namespace

class UndoDeleteManagerTest : public QObject {
    Q_OBJECT
private slots:
    // The name is put in guillemets unless it already contains some, which avoids nested ones. A
    // blank name leaves only the bare text, and spaces around a real name are kept as they are.
    void toastText_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "پیتزا"
                               << "بازگردانی حذف «پیتزا»";
        QTest::newRow("guillemets") << "منوی «ناهار»"
                                    << "بازگردانی حذف منوی «ناهار»";
        QTest::newRow("blank") << "   "
                               << "بازگردانی حذف";
        QTest::newRow("untrimmed") << " پیتزا "
                                   << "بازگردانی حذف « پیتزا »";
    }
    void toastText() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QCOMPARE(UndoDeleteManager::undoToastText(name), text);
    }

    // Undo comes 3 s into the 5 s window. It restores the item, closes the toast and ends the
    // pending action, so the further 10 s bring no late commit.
    void undoWithinTheWindow() {
        FakeClock clock;
        qiro::app::test::UsageLog usage(clock);
        FakeToasts toasts(clock);
        UndoDeleteManager manager(toasts, &usage.tracker, clock);
        Item item{"f1"};
        manager.scheduleDelete(nullptr, item.request("پیتزا"));
        QVERIFY(!item.shown);
        QCOMPARE(toasts.undos.size(), 1);
        QCOMPARE(toasts.undos[0].message, QStringLiteral("بازگردانی حذف «پیتزا»"));
        // The action's id begins with the entity type and the entity id, joined by underscores.
        QVERIFY(manager.pendingAction()->id.startsWith(QStringLiteral("food_f1_")));

        clock.advance(3s);
        toasts.undos[0].actions.onUndo();
        QVERIFY(item.shown);
        QCOMPARE(toasts.minimals, QStringList{"حذف لغو شد"});
        QVERIFY(isClosed(toasts.undos[0].handle));
        QVERIFY(!manager.pendingAction());
        clock.advance(10s);
        QCOMPARE(item.commits, 0);
        QCOMPARE(usage.actions(), (QStringList{"stage_delete_food:f1", "undo_delete_food:f1"}));
    }

    // Nothing happens at 4999 ms and the commit runs at 5000 ms. The entity type, here category,
    // becomes part of the logged action names.
    void noReactionCommitsAtToastTimeout() {
        FakeClock clock;
        qiro::app::test::UsageLog usage(clock);
        FakeToasts toasts(clock);
        UndoDeleteManager manager(toasts, &usage.tracker, clock);
        Item item{"c1"};
        manager.scheduleDelete(nullptr, item.request("نوشیدنی", "category"));
        clock.advance(4999ms);
        QCOMPARE(item.commits, 0);
        clock.advance(1ms);
        QCOMPARE(item.commits, 1);
        QVERIFY(!manager.pendingAction());
        clock.advance(450ms); // the backstop finds the action closed
        clock.advance(5s);
        QCOMPARE(item.commits, 1);
        QVERIFY(!item.shown);
        QCOMPARE(usage.actions(), (QStringList{"stage_delete_category:c1", "commit_delete_category:c1"}));
    }

    // With no toast to report a timeout, the manager's own timer has to commit. It fires at 5450
    // ms, 450 ms after a toast would have ended, so a working toast always comes first. The null
    // argument shows that the manager also works without a usage tracker.
    void backstopCommitsWithoutToast() {
        FakeClock clock;
        FakeToasts toasts(clock);
        toasts.failToShow = true;
        UndoDeleteManager manager(toasts, nullptr, clock);
        Item item{"m1"};
        manager.scheduleDelete(nullptr, item.request("منو", "menu"));
        clock.advance(5449ms);
        QCOMPARE(item.commits, 0);
        clock.advance(1ms);
        QCOMPARE(item.commits, 1);
    }

    void userDismissalCommits() {
        FakeClock clock;
        FakeToasts toasts(clock);
        UndoDeleteManager manager(toasts, nullptr, clock);
        Item item{"t1"};
        manager.scheduleDelete(nullptr, item.request("میز ۱", "table"));
        // Dismissing the toast gives up the chance to undo, so the commit runs at once and not at
        // the end of the 5 s.
        toasts.undos[0].handle->dismissByUser();
        QCOMPARE(item.commits, 1);
        toasts.undos[0].actions.onUndo(); // too late: nothing comes back
        QVERIFY(!item.shown);
    }

    // Only one delete can be open at a time. The second one, at 1 s, commits the first immediately
    // and closes its toast, then gets a full window of its own.
    void secondDeleteCommitsTheFirst() {
        FakeClock clock;
        FakeToasts toasts(clock);
        UndoDeleteManager manager(toasts, nullptr, clock);
        Item a{"a"};
        Item b{"b"};
        manager.scheduleDelete(nullptr, a.request("اول"));
        clock.advance(1s);
        manager.scheduleDelete(nullptr, b.request("دوم"));
        QCOMPARE(a.commits, 1);
        QVERIFY(isClosed(toasts.undos[0].handle));
        QCOMPARE(toasts.undos[1].message, QStringLiteral("بازگردانی حذف «دوم»"));
        QCOMPARE(manager.pendingAction()->entityId, QStringLiteral("b"));
        // The clock is now at 6 s, the end of b's window. It is also past the 5 s and 5450 ms
        // marks of a, whose count must still be 1.
        clock.advance(5s);
        QCOMPARE(b.commits, 1);
        QCOMPARE(a.commits, 1);
    }

    // The error shown depends on what was thrown: the field's text for a validation error, the
    // error's own message if it has no fields, the fixed notice for a delete queued offline, and a
    // general sentence for anything else.
    void failedCommitRestores_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("validation") << 0 << "خطا در حذف «پیتزا»: این غذا در سفارش باز است";
        QTest::newRow("app error without fields") << 1 << "خطا در حذف «پیتزا»: خطای سرور";
        QTest::newRow("queued offline") << 2 << "خطا در حذف «پیتزا»: " + OfflineSyncQueuedException::noticeText();
        QTest::newRow("other: a library's own text stays off the screen")
            << 3 << "خطا در حذف «پیتزا»: خطایی رخ داد. دوباره تلاش کنید.";
    }
    // A commit that fails brings the item back and shows an error. It is tried once, and the log
    // keeps the staging entry only.
    void failedCommitRestores() {
        QFETCH(int, kind);
        QFETCH(QString, message);
        FakeClock clock;
        qiro::app::test::UsageLog usage(clock);
        FakeToasts toasts(clock);
        UndoDeleteManager manager(toasts, &usage.tracker, clock);
        Item item{"f9"};
        item.failWith = [kind] {
            if (kind == 0) {
                ValidationErrors errors;
                errors.set(QStringLiteral("food_id"), QStringLiteral("این غذا در سفارش باز است"));
                throw AppError(AppErrorCode::validation, QStringLiteral("اطلاعات نامعتبر"), 422, errors);
            }
            if (kind == 1) throw AppError(AppErrorCode::serverError, QStringLiteral("خطای سرور"), 500);
            if (kind == 2) throw OfflineSyncQueuedException();
            throw std::runtime_error("socket closed");
        };
        manager.scheduleDelete(nullptr, item.request("پیتزا"));
        clock.advance(5s);
        QCOMPARE(item.commits, 1);
        QVERIFY(item.shown);
        QCOMPARE(toasts.errors, QStringList{"خطا در حذف|" + message});
        QCOMPARE(usage.actions(), QStringList{"stage_delete_food:f9"}); // no commit recorded
    }

    // An id that is not the pending one changes nothing, so a late callback from an earlier delete
    // cannot undo or commit the current one. waitFor() runs the commit task to its end before the
    // checks.
    void otherIdsDoNothing() {
        FakeClock clock;
        FakeToasts toasts(clock);
        UndoDeleteManager manager(toasts, nullptr, clock);
        Item item{"x"};
        manager.scheduleDelete(nullptr, item.request("x"));
        manager.undo(QStringLiteral("food_other_1"));
        qiro::common::waitFor(manager.commit(QStringLiteral("food_other_1")));
        QVERIFY(manager.pendingAction());
        QVERIFY(!item.shown);
        QCOMPARE(item.commits, 0);
    }

    // Harmless with nothing pending. Otherwise the commit has finished by the time the call
    // returns: the clock does not move in this test.
    void flushAll() {
        FakeClock clock;
        FakeToasts toasts(clock);
        UndoDeleteManager manager(toasts, nullptr, clock);
        manager.flushAll(); // nothing open
        Item item{"x"};
        manager.scheduleDelete(nullptr, item.request("x"));
        manager.flushAll();
        QCOMPARE(item.commits, 1);
        QVERIFY(isClosed(toasts.undos[0].handle));
        QVERIFY(!manager.pendingAction());
    }

    // The app's services shut down under the commit's request: no list is
    // left to restore and no window to show an error in.
    void abandonedCommitRestoresNothing() {
        FakeClock clock;
        FakeToasts toasts(clock);
        UndoDeleteManager manager(toasts, nullptr, clock);
        Item item{"x"};
        // Unlike the errors in failedCommitRestores, this one leaves the item hidden and shows no
        // toast, yet the pending action is closed all the same.
        item.failWith = [] { throw qiro::common::WaitAbandoned{}; };
        manager.scheduleDelete(nullptr, item.request("پیتزا"));
        manager.flushAll();
        QCOMPARE(item.commits, 1);
        QVERIFY(!item.shown);
        QVERIFY(toasts.errors.isEmpty());
        QVERIFY(!manager.pendingAction());
    }

    void destroyedManagerCommitsOpenDelete() {
        FakeClock clock;
        FakeToasts toasts(clock);
        // Declared outside the inner block because the manager's destructor still calls the item's
        // commit step.
        Item item{"x"};
        {
            UndoDeleteManager manager(toasts, nullptr, clock);
            manager.scheduleDelete(nullptr, item.request("x"));
        }
        QCOMPARE(item.commits, 1);
    }
};

// Gives this class its own main(), so it runs as a separate program.
QTEST_MAIN(UndoDeleteManagerTest)
#include "undo_delete_manager_test.moc"
