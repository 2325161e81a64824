/*
 * Acts on widgets as a test's user would (clicks, typing, scrolling, waiting for toasts and
 * buttons) and saves screenshots of them in both themes at phone and desktop width. Waits go
 * through QTest::qWaitFor, which runs the event loop, so a widget pointer taken before a wait may
 * be dead after it. screenshotsAs leaves the shot settings as properties on the top-level window,
 * and shootAllAsNamed, shootPart and shootNamed read them back, so it has to run first. A failed
 * QVERIFY2 marks the test as failed but returns from the helper alone, so the caller carries on.
 */
#include "harness/page_actions.h"

#include "components/screenshot_util.h"

#include "core/theme/app_theme.h"
#include "shared/components/app_text_field.h"
#include "shared/components/inputs/steppers/app_inline_quantity_stepper.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/qiro_toast.h"
#include "shared/widgets/app_button.h"

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include <cstdlib>

namespace apptest {

using qiro::app::AppTheme;

namespace {
// A widget shown a moment ago gets its room; false when it went meanwhile.
bool waitForRoom(QWidget *w) {
    // The QPointer turns null when the widget is deleted during the wait. A widget that already
    // has a size returns at once, and one that is still empty after 5 seconds but alive also gives
    // true.
    const QPointer<QWidget> alive(w);
    if (w->rect().isEmpty()) (void)QTest::qWaitFor([&] { return !alive || !alive->rect().isEmpty(); }, 5000);
    return alive;
}
} // namespace

// An unlaid widget has an empty rect whose centre is no useful target, hence the wait for room
// before the click.
void tap(QWidget *w) {
    QVERIFY2(w, "no widget");
    QVERIFY2(waitForRoom(w), "the widget was removed before it could be tapped");
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

void press(QWidget *w, PressOn on) {
    QVERIFY2(w, "no widget");
    if (on == PressOn::enabledOnly)
        QVERIFY2(w->isEnabled(), qPrintable(w->objectName() + QStringLiteral(" is disabled")));
    QVERIFY2(waitForRoom(w), "the widget was removed before it could be pressed");
    // A check box or radio button takes clicks only on the area its style gives to the indicator
    // and label. In a widget stretched wider than that, the centre can miss it, so these two are
    // toggled through click().
    if (auto *toggle = qobject_cast<QAbstractButton *>(w);
        toggle && (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w)))
        toggle->click();
    else
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    QApplication::processEvents();
}

// Sends the key events straight to the widget, so it needs neither focus nor a shown window. The
// key code is 0 and only the text carries the character, which suits widgets that insert by text
// but triggers nothing bound to a particular key.
void typeInto(QWidget *w, const QString &text) {
    QVERIFY2(w, "no widget");
    for (const QChar ch : text) {
        QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &down);
        QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &up);
    }
    QApplication::processEvents();
}

// Replaces the whole text through the controller with no key events, so whatever reacts to single
// keys is not exercised; typeOver is for that.
void fill(qiro::app::AppTextField *field, const QString &text) {
    QVERIFY2(field, "no field");
    field->controller()->setText(text);
    QApplication::processEvents();
}

// Replaces what the field holds by typing. With throughWindow the keys enter at the window and
// reach whichever widget has the focus, as real typing does; otherwise they go directly to a line
// edit, wherever the focus is.
void typeOver(QWidget *field, const QString &text, Keys keys) {
    QVERIFY2(field, "no field");
    auto *app = qobject_cast<qiro::app::AppTextField *>(field);
    if (keys == Keys::throughWindow) {
        QWidget *editor = app ? app->editor() : field;
        QVERIFY2(editor, "no editor");
        // The characters below are sent to the window, not to the editor, so without this focus
        // they would land in another widget.
        editor->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Delete);
        // The native window handle is null until the top-level window has been created.
        QWindow *window = editor->window()->windowHandle();
        QVERIFY2(window, "the field's window is not shown");
        for (const QChar ch : text) {
            QTest::sendKeyEvent(QTest::Press, window, Qt::Key_unknown, QString(ch), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, window, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
        QApplication::processEvents();
        return;
    }
    // The field may itself be the line edit, an AppTextField that names its own, or a plain
    // container, whose first line edit is taken.
    QLineEdit *edit = qobject_cast<QLineEdit *>(field);
    if (!edit) edit = app ? app->lineEdit() : field->findChild<QLineEdit *>();
    QVERIFY2(edit, "no line edit");
    edit->selectAll();
    edit->del();
    typeInto(edit, text);
}

namespace {
// The theme on the window and on the app's other shown top-level windows (a
// chat in a window of its own shows in the same theme).
void applyTheme(QWidget *window, bool dark) {
    const auto theme = dark ? AppTheme::dark() : AppTheme::light();
    AppTheme::apply(window, theme);
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top != window && top->isVisible()) AppTheme::apply(top, theme);
}
} // namespace

// Themes and resizes the whole window of `w`, then grabs that window, not `w` alone. The window is
// left in the shot's theme and size; callers that take a series put it back afterwards.
QString shoot(QWidget *w, const QString &name, bool dark, int width, const QString &prefix, int height,
              const std::function<void()> &settle) {
    applyTheme(w->window(), dark);
    w->window()->resize(width, height);
    QApplication::processEvents();
    // Runs after the new theme and size have been laid out, so what it scrolls or opens fits the
    // picture; the second round of events then lays out its own changes.
    if (settle) {
        settle();
        QApplication::processEvents();
    }
    // A theme switch animates (the title bar's colours over 200 ms): the
    // window's animations that would end within that time jump to their end
    // instead of being waited for in real time; longer ones run on.
    for (QAbstractAnimation *animation : w->window()->findChildren<QAbstractAnimation *>()) {
        // An animation in a group is timed by its group, so only the group itself is moved. A
        // total duration of -1 means the animation has no known end to jump to.
        if (animation->group() || animation->state() != QAbstractAnimation::Running || animation->totalDuration() <= 0)
            continue;
        // One running backwards ends at time 0, not at its total duration.
        const bool forward = animation->direction() == QAbstractAnimation::Forward;
        const int end = forward ? animation->totalDuration() : 0;
        // A 200 ms fade at 40 ms has 160 ms left and jumps to its end; a 1000 ms one at 100 ms has
        // 900 ms left and runs on.
        if (std::abs(end - animation->currentTime()) <= 260) animation->setCurrentTime(end);
    }
    QApplication::processEvents();
    const QString file = screenshotFile(prefix + QLatin1Char('_') + name, dark, width);
    w->window()->grab().save(file);
    return file;
}

// Takes four shots: light at 390 and 1280 wide, then dark at both. `settle` runs before each of
// them, so it must bear being repeated. The window ends light and 1280 wide, at `heightAfter` or,
// when that is not positive, at `height`.
void shootAll(QWidget *w, const QString &name, const QString &prefix, int height, const std::function<void()> &settle,
              int heightAfter) {
    for (bool dark : {false, true})
        for (int width : {390, 1280})
            shoot(w, name, dark, width, prefix, height, settle);
    applyTheme(w->window(), false);
    w->window()->resize(1280, heightAfter > 0 ? heightAfter : height);
    QApplication::processEvents();
}

namespace {
// Names of dynamic properties on the top-level window. One that was never set reads as an empty
// string or 0, which the readers take as "not given".
constexpr const char *kShotPrefix = "qiroTestShotPrefix";
constexpr const char *kShotHeight = "qiroTestShotHeight";
constexpr const char *kShotHeightAfter = "qiroTestShotHeightAfter";
constexpr const char *kShotSettleMs = "qiroTestShotSettleMs";
constexpr const char *kShotNarrowHeight = "qiroTestShotNarrowHeight";
} // namespace

// Stored on the top-level window so that a helper handed any widget inside it finds the same
// settings. Only the height gets a default here; the other numbers are stored as given, and zero
// switches them off.
void screenshotsAs(QWidget *window, const Screenshots &shots) {
    QWidget *top = window->window();
    top->setProperty(kShotPrefix, shots.prefix);
    top->setProperty(kShotHeight, shots.height > 0 ? shots.height : 800);
    top->setProperty(kShotHeightAfter, shots.heightAfter);
    top->setProperty(kShotSettleMs, shots.settleMs);
    top->setProperty(kShotNarrowHeight, shots.narrowHeight);
}

void shootAllAsNamed(QWidget *w, const QString &name, const std::function<void()> &settle) {
    QVERIFY2(w, "no widget");
    const QWidget *top = w->window();
    const QString prefix = top->property(kShotPrefix).toString();
    QVERIFY2(!prefix.isEmpty(), "the window was given no screenshot prefix");
    const int settleMs = top->property(kShotSettleMs).toInt();
    // The fixed wait comes before the caller's step, so that step meets a page that has had its
    // time to settle. The lambda holds copies of both.
    const std::function<void()> settled = [settle, settleMs] {
        if (settleMs > 0) QTest::qWait(settleMs);
        if (settle) settle();
    };
    if (const int narrow = top->property(kShotNarrowHeight).toInt(); narrow > 0) {
        // A phone's shot has a height of its own.
        const int height = top->property(kShotHeight).toInt();
        // With a narrow height of 700 and a height of 900, the shots are 390 by 700 and 1280 by
        // 900. When there is neither a wait nor a step, the empty function is passed on, so shoot
        // skips its settling round.
        for (bool dark : {false, true})
            for (int width : {390, 1280})
                shoot(w, name, dark, width, prefix, width < 600 ? narrow : height,
                      settleMs > 0 || settle ? settled : settle);
        const int after = top->property(kShotHeightAfter).toInt();
        applyTheme(w->window(), false);
        w->window()->resize(1280, after > 0 ? after : height);
        QApplication::processEvents();
        return;
    }
    shootAll(w, name, prefix, top->property(kShotHeight).toInt(), settleMs > 0 || settle ? settled : settle,
             top->property(kShotHeightAfter).toInt());
}

// Scrolls the nearest enclosing scroll area only; outer ones stay put. The position is measured in
// the content widget, so the current scroll offset does not matter: a target at y 500 with margin
// 20 sets the bar to 480. The bar clamps to its range, so a target near the end stays below the
// top.
void scrollToTop(QWidget *target, int margin) {
    if (!target) return;
    for (QWidget *w = target->parentWidget(); w; w = w->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
            scroll->verticalScrollBar()->setValue(target->mapTo(scroll->widget(), QPoint()).y() - margin);
            return;
        }
}

// The title is compared in full with the toast's accessible name.
bool toastSays(QWidget *window, const QString &title) {
    for (qiro::app::QiroToastItem *toast : qiro::app::QiroToast::visibleToasts(window))
        if (toast->accessibleName() == title) return true;
    return false;
}

bool waitForToast(QWidget *window, const QString &title, int ms) {
    return QTest::qWaitFor([&] { return toastSays(window, title); }, ms);
}

namespace {
// The layout (at any depth under `layout`) that holds `widget` itself.
const QLayout *holdingLayout(const QLayout *layout, const QWidget *widget) {
    if (!layout) return nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == widget) return layout;
        // An item that holds a widget has no layout of its own here, so the search goes through
        // nested layouts but never into the layouts inside child widgets.
        if (const QLayout *inner = holdingLayout(item->layout(), widget)) return inner;
    }
    return nullptr;
}
} // namespace

// Describes the first fault found among the visible chips, or returns an empty string when there
// is none. Each visible chip needs a parent widget.
QString chipLayoutFault(const QList<QWidget *> &chips) {
    QList<std::pair<QWidget *, QRect>> placed;
    for (QWidget *chip : chips) {
        if (!chip->isVisible()) continue;
        const QString name =
            chip->objectName().isEmpty() ? QString::fromLatin1(chip->metaObject()->className()) : chip->objectName();
        // A chip wider than its row is narrowed to the row (its label elides): it takes the row's whole width.
        const QLayout *row = holdingLayout(chip->parentWidget()->layout(), chip);
        // A chip that wants 120 but is 90 wide passes in a row 90 wide, and is reported in a row
        // of 200.
        const bool fillsRow = row && chip->width() >= row->contentsRect().width();
        if (chip->width() < chip->sizeHint().width() && !fillsRow)
            return QStringLiteral("%1 is %2 wide of the %3 it needs")
                .arg(name)
                .arg(chip->width())
                .arg(chip->sizeHint().width());
        if (!chip->parentWidget()->rect().contains(chip->geometry()))
            return QStringLiteral("%1 leaves its parent").arg(name);
        // Chips may have different parents, so they are compared in window coordinates. Chips that
        // merely touch do not intersect: one covering x 0 to 49 and the next 50 to 99 are fine.
        const QRect onWindow(chip->mapTo(chip->window(), QPoint()), chip->size());
        for (const auto &[other, rect] : placed)
            if (rect.intersects(onWindow)) return QStringLiteral("%1 overlaps %2").arg(name, other->objectName());
        placed.push_back({chip, onWindow});
    }
    return {};
}

// Moves the nearest scroll area only as far as needed to show the target with its margins, where
// scrollToTop brings it to the upper edge.
void scrollIntoView(QWidget *target, int xMargin, int yMargin) {
    if (!target) return;
    for (QWidget *w = target->parentWidget(); w; w = w->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            area->ensureWidgetVisible(target, xMargin, yMargin);
            return;
        }
}

bool pressOnceRisen(QWidget &window, const QString &name, int ms, int riseMs) {
    QWidget *w = nullptr;
    if (!QTest::qWaitFor([&] { return (w = window.findChild<QWidget *>(name)) != nullptr && w->isVisible(); }, ms))
        return false;
    QTest::qWait(riseMs);
    // The wait ran the event loop, so the widget found earlier may have been deleted or replaced;
    // it is looked up again, not reused.
    w = window.findChild<QWidget *>(name);
    if (!w || !w->isVisible()) return false;
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    return true;
}

// Like shootAllAsNamed, but the picture holds only the named part. Both widths use the same stored
// height.
void shootPart(QWidget *window, const QString &part, const QString &name) {
    QVERIFY2(window, "no window");
    QWidget *top = window->window();
    const QString prefix = top->property(kShotPrefix).toString();
    QVERIFY2(!prefix.isEmpty(), "the window was given no screenshot prefix");
    const int height = top->property(kShotHeight).toInt();
    const int heightAfter = top->property(kShotHeightAfter).toInt();
    const int settleMs = top->property(kShotSettleMs).toInt();
    for (bool dark : {false, true})
        for (int width : {390, 1280}) {
            applyTheme(top, dark);
            top->resize(width, height);
            QApplication::processEvents();
            if (settleMs > 0) QTest::qWait(settleMs);
            // Looked up for every shot, since a change of width can make the page build the part
            // anew.
            QWidget *shown = findShown<QWidget>(*top, part);
            QVERIFY2(shown, qPrintable(part + QStringLiteral(" is not shown")));
            shown->grab().save(screenshotFile(prefix + QLatin1Char('_') + name, dark, width));
        }
    applyTheme(top, false);
    top->resize(1280, heightAfter > 0 ? heightAfter : height);
    QApplication::processEvents();
}

// Takes a single shot and leaves the window in that theme and size. It returns a string, so
// QVERIFY2, whose bare return fits void functions, gives way to qFail and an empty result.
QString shootNamed(QWidget *w, const QString &name, bool dark, int width) {
    if (!w) {
        QTest::qFail("no widget", __FILE__, __LINE__);
        return {};
    }
    const QWidget *top = w->window();
    const QString prefix = top->property(kShotPrefix).toString();
    if (prefix.isEmpty()) {
        QTest::qFail("the window was given no screenshot prefix", __FILE__, __LINE__);
        return {};
    }
    const int narrow = top->property(kShotNarrowHeight).toInt();
    const int height = width < 600 && narrow > 0 ? narrow : top->property(kShotHeight).toInt();
    const int settleMs = top->property(kShotSettleMs).toInt();
    return shoot(w, name, dark, width, prefix, height,
                 settleMs > 0 ? std::function<void()>([settleMs] { QTest::qWait(settleMs); })
                              : std::function<void()>());
}

// Searches all widgets of the application, so the option is found whichever window holds it. Tiles
// are told apart by tooltip; if several match, the last one listed wins. Null when none shows
// within `ms`.
QWidget *overlayOption(const QString &label, int ms) {
    QWidget *entry = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget *b : QApplication::allWidgets())
                if (b->objectName() == QStringLiteral("option_tile") && b->isVisible() && b->toolTip() == label)
                    entry = b;
            return entry != nullptr;
        },
        ms);
    return entry;
}

bool toastSays(QWidget *window, const QString &title, const QString &message) {
    for (qiro::app::QiroToastItem *toast : qiro::app::QiroToast::visibleToasts(window))
        if (toast->accessibleName() == title && toast->accessibleDescription() == message) return true;
    return false;
}

// Actions a few pages need beyond the ones above.

void tapAt(QWidget *w, const QPoint &at) {
    // `at` is in the widget's own coordinates, and there is no wait for a size as in tap.
    QVERIFY2(w, "no widget");
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
    QApplication::processEvents();
}

void tapWhenShown(QWidget &root, const QString &name, int ms) {
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     // A widget can be visible before it is laid out, so the wait also asks for a
                     // size.
                     auto *w = findShown<QWidget>(root, name, Which::topmost);
                     return w && !w->rect().isEmpty();
                 },
                 ms),
             qPrintable(name));
    tap(findShown<QWidget>(root, name, Which::topmost));
}

// Gets its prefix and height as arguments, so it works without screenshotsAs. Only the part's own
// window is themed, not the other open ones.
void shootWidget(QWidget *part, const QString &name, const QString &prefix, int height, int settleMs) {
    QVERIFY2(part, "no widget");
    for (bool dark : {false, true})
        for (int width : {390, 1280}) {
            AppTheme::apply(part->window(), dark ? AppTheme::dark() : AppTheme::light());
            part->window()->resize(width, height);
            QApplication::processEvents();
            if (settleMs > 0) QTest::qWait(settleMs);
            part->grab().save(screenshotFile(prefix + QLatin1Char('_') + name, dark, width));
        }
    AppTheme::apply(part->window(), AppTheme::light());
    part->window()->resize(1280, height);
    QApplication::processEvents();
}

// Calls the option's action directly, without opening the dial or clicking. The first option with
// the label runs; false means there was no dial or no such option.
bool runDialOption(qiro::app::SpeedDialRegistrar *dial, const QString &label) {
    if (!dial) return false;
    for (const qiro::app::SpeedDialOption &o : dial->config().options)
        if (o.label == label) {
            o.onTap();
            QApplication::processEvents();
            return true;
        }
    return false;
}

// Pops the sheet's route with no result. The wait happens even when no route was found.
void closeSheet(QWidget *sheet, int settleMs) {
    if (auto *route = qiro::app::QiroModalRoute::of(sheet)) route->pop(std::nullopt);
    if (settleMs > 0) QTest::qWait(settleMs);
}

QString sheetTitle(QWidget *sheet) {
    auto *title = sheet ? sheet->findChild<QLabel *>(QStringLiteral("qiro_bottom_sheet_title")) : nullptr;
    return title ? title->text() : QString();
}

qiro::app::AppButton *waitFindButton(QWidget &root, const QString &text, int ms) {
    qiro::app::AppButton *found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            // The loop does not stop at a match, so of several visible buttons with this exact
            // text the last one listed is returned.
            for (auto *b : root.findChildren<qiro::app::AppButton *>())
                if (b->isVisible() && b->text() == text) found = b;
            return found != nullptr;
        },
        ms);
    return found;
}

// tap would hit the middle of the stepper, so the click is aimed at the centre of its plus area
// instead.
void tapPlus(QWidget *stepper) {
    auto *s = qobject_cast<qiro::app::AppInlineQuantityStepper *>(stepper);
    QVERIFY2(s, "no stepper");
    tapAt(s, s->plusRect().center().toPoint());
}

} // namespace apptest
