/*
 * Exercises the searchable picker dialog by itself, the form field that opens it, and the
 * SearchSelect wrapper around a custom trigger. Tests open the dialog in two ways: open() hands
 * back the route at once and its view is read with viewOf(), while the show functions are
 * coroutines, so startTask() runs them, openView() finds the view and the answer lands in the
 * pending object. Closing is asynchronous, so results are awaited with QTRY macros and a new
 * picker is sought only after the old one has gone. The delays around quick creation run on a
 * FakeClock.
 */
#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include "../components/test_async.h"
#include "common/async/clock.h"
#include "common/fonts/fonts.h"
#include "core/theme/app_theme.h"
#include "harness/page_actions.h"
#include "shared/components/app_text_field.h"
#include "shared/components/search_select.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"

using namespace qiro::app;
using namespace std::chrono_literals;

namespace {

// A themed, visible top-level window that acts as the parent of the pickers. It is right-to-left,
// which the click position in fieldClearAndDisabled() relies on.
struct Window {
    QWidget w;
    explicit Window(int width = 800, int height = 800) {
        w.setLayoutDirection(Qt::RightToLeft);
        AppTheme::apply(&w, AppTheme::light());
        w.resize(width, height);
        w.show();
    }
};

// The order matters, because tests compare the shown values as lists. Each entry serves a filter
// case: Latin capitals, a subtitle, the Persian yeh and kaf, and an ASCII digit.
QList<SearchSelectItem> menuItems() {
    return {
        {"pz", QStringLiteral("Pizza Margherita"), QStringLiteral("ایتالیایی"), AppIcon::fastfood, {}},
        {"kb", QStringLiteral("کباب کوبیده"), QStringLiteral("تند و داغ"), AppIcon::none, {}},
        {"ali", QStringLiteral("سالاد علی"), QString(), AppIcon::none, {}},     // Persian yeh
        {"kk", QStringLiteral("کیک شکلاتی"), QString(), AppIcon::none, {}},     // Persian kaf
        {"n2", QStringLiteral("نوشابه 2 لیتری"), QString(), AppIcon::none, {}}, // ASCII digit
    };
}

// The topmost picker once it is there.
SearchSelectDialogView *openView(QWidget *window) {
    // Polls up to 100 times with 10 ms between tries, about one second. qWait() runs the event
    // loop, which lets a pending coroutine open its dialog. The result is null if none appears, so
    // callers check it.
    SearchSelectDialogView *v = nullptr;
    for (int i = 0; i < 100 && !(v = SearchSelectDialog::topView(window)); ++i)
        QTest::qWait(10);
    return v;
}

using apptest::tap;

using apptest::typeInto;

// Wraps a ready value as a task for the quick-create callbacks. The item is taken by value, so the
// coroutine owns its copy and doesn't depend on the caller's variable.
QCoro::Task<std::optional<SearchSelectItem>> answer(std::optional<SearchSelectItem> item) { co_return item; }

} // namespace

class TestSearchSelect : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, so fonts and theme are ready before a window
    // is built.
    void initTestCase() {
        qiro::common::fonts::registerFonts();
        AppTheme::prewarm();
    }

    // Plain lower-case substring over label and subtitle: no trimming, no
    // folding of Arabic letter forms or digits.
    void filtering_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("empty shows all") << "" << QStringList{"pz", "kb", "ali", "kk", "n2"};
        QTest::newRow("label ignores case") << "PIZZA" << QStringList{"pz"};
        // The word occurs only in the subtitle of kb.
        QTest::newRow("subtitle") << QStringLiteral("تند") << QStringList{"kb"};
        // The letter occurs in all five entries, but in pz only through its subtitle, so the row
        // fails if subtitles are skipped.
        QTest::newRow("label or subtitle") << QStringLiteral("ی") << QStringList{"pz", "kb", "ali", "kk", "n2"};
        // The query ends in the Arabic yeh, a different character from the Persian one in the
        // label of ali, so nothing matches. The next row uses the Persian letter and finds it.
        QTest::newRow("arabic yeh not folded") << QStringLiteral("علي") << QStringList{};
        QTest::newRow("persian yeh") << QStringLiteral("علی") << QStringList{"ali"};
        QTest::newRow("arabic kaf not folded") << QStringLiteral("كيك") << QStringList{};
        // The label holds an ASCII 2, and the Persian digit is another character.
        QTest::newRow("persian digit not folded") << QStringLiteral("۲") << QStringList{};
        QTest::newRow("ascii digit") << "2" << QStringList{"n2"};
        // The query begins with a space, but the word stands at the start of the label with no
        // space before it. Trimming the query would make this row match.
        QTest::newRow("spaces kept") << QStringLiteral(" کباب") << QStringList{};
        QTest::newRow("inner space") << QStringLiteral("و داغ") << QStringList{"kb"};
    }
    void filtering() {
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        Window win;
        QiroModalRoute *route =
            SearchSelectDialog::open(&win.w, {}, true, menuItems(), QString(), QStringLiteral("غذا"));
        SearchSelectDialogView *v = SearchSelectDialog::viewOf(route);
        QVERIFY(v);
        v->setSearchText(query);
        // The view keeps the query in lower case, so "PIZZA" is stored as "pizza".
        QCOMPARE(v->query(), query.toLower());
        QCOMPARE(v->shownValues(), shown);
        // The empty text and the rows exclude each other: it appears exactly when no value is
        // left.
        QCOMPARE(v->showsEmptyText(), shown.isEmpty());
        route->pop();
    }

    void typingInTheSearchBoxFilters() {
        Window win;
        QiroModalRoute *route =
            SearchSelectDialog::open(&win.w, {}, false, menuItems(), QStringLiteral("جستجو"), QStringLiteral("غذا"));
        SearchSelectDialogView *v = SearchSelectDialog::viewOf(route);
        auto *field = qobject_cast<AppTextField *>(v->searchBox());
        QVERIFY(field);
        QVERIFY(!field->lineEdit()->hasFocus()); // no autofocus
        // The clear button exists only while there is text: null here, present after typing, null
        // again after the tap.
        QVERIFY(!v->searchClearButton());
        typeInto(field->lineEdit(), QStringLiteral("کب"));
        QCOMPARE(v->shownValues(), QStringList{"kb"});
        QWidget *clear = v->searchClearButton();
        QVERIFY(clear && clear->isVisibleTo(v));
        tap(clear);
        // Clearing has to empty the text field as well as the filter, so both are checked.
        QCOMPARE(field->controller()->text(), QString());
        QCOMPARE(v->shownValues().size(), 5);
        QVERIFY(!v->searchClearButton());
        route->pop();
    }

    void noMatchOffersQuickCreateOnlyWhenConfigured() {
        Window win;
        for (bool withCreate : {false, true}) {
            SearchSelectOptions o;
            // Setting the callback is all that enables quick creation; without it neither of the
            // two buttons is created.
            if (withCreate) o.onQuickCreate = [](QWidget *, QString) { return answer(std::nullopt); };
            QiroModalRoute *route = SearchSelectDialog::open(&win.w, {}, false, menuItems(), QString(), "t", o);
            SearchSelectDialogView *v = SearchSelectDialog::viewOf(route);
            v->setSearchText(QStringLiteral("هیچ"));
            QVERIFY(v->showsEmptyText());
            // One button belongs to the empty state and the other to the dialog itself; with a
            // callback and no match both are present.
            QCOMPARE(v->emptyQuickCreateButton() != nullptr, withCreate);
            QCOMPARE(v->quickCreateButton() != nullptr, withCreate);
            if (withCreate) QCOMPARE(v->quickCreateButton()->toolTip(), QStringLiteral("افزودن مورد جدید"));
            route->pop();
        }
    }

    void singleChoiceClosesWithTheValue() {
        Window win;
        // show() finishes only when the dialog closes, so it is started as a task and its answer
        // is read from pending afterwards.
        auto pending = startTask(SearchSelectDialog::show(&win.w, QStringLiteral("kb"), menuItems(), QString(), "t"));
        SearchSelectDialogView *v = openView(&win.w);
        QVERIFY(v);
        QVERIFY(!v->isMultiSelect());
        // A single choice needs no confirmation: the tap on a row is itself the answer.
        QVERIFY(!v->confirmButton());
        QVERIFY(v->rowShowsSelected("kb"));
        QVERIFY(!v->rowShowsSelected("ali"));
        tap(v->rowFor("ali"));
        QTRY_VERIFY(pending->done);
        QCOMPARE(*pending->value, std::optional<QString>("ali"));
        QVERIFY(!SearchSelectDialog::topView(&win.w));
    }

    void dismissReturnsNone_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("multi");
        // Two modes times three ways of closing give six rows. Qt Test copies the row name, so the
        // temporary QByteArray is enough.
        for (bool multi : {false, true}) {
            const char *m = multi ? " multi" : " single";
            QTest::newRow(QByteArray("close button") + m) << "close" << multi;
            QTest::newRow(QByteArray("tap outside") + m) << "outside" << multi;
            QTest::newRow(QByteArray("escape") + m) << "escape" << multi;
        }
    }
    void dismissReturnsNone() {
        QFETCH(QString, how);
        QFETCH(bool, multi);
        // At 1280 px the panel is only 480 px wide, which leaves free space around it for the tap
        // outside.
        Window win(1280);
        QStringList initial{"pz"};
        auto pending =
            startTask(SearchSelectDialog::showSelection(&win.w, initial, multi, menuItems(), QString(), "t"));
        SearchSelectDialogView *v = openView(&win.w);
        QVERIFY(v);
        if (multi) tap(v->rowFor("kb")); // a change that must not be reported
        // The view sits inside the modal, so a click outside the panel has to be sent to the
        // parent.
        auto *modal = qobject_cast<SearchSelectBlurModal *>(v->parentWidget());
        if (how == "close") {
            tap(v->closeButton());
        } else if (how == "outside") {
            tap(v); // a tap on the panel itself is absorbed
            QVERIFY(!pending->done);
            // The point (5, 5) is in the corner of the modal, away from the panel.
            QTest::mouseClick(modal, Qt::LeftButton, {}, QPoint(5, 5));
        } else {
            // The key goes to the route, not to the view.
            QTest::keyClick(QiroModalRoute::of(v), Qt::Key_Escape);
        }
        QTRY_VERIFY(pending->done);
        // Dismissal gives no value at all, which callers can tell apart from a confirmed empty
        // list.
        QVERIFY(!pending->value->has_value());
        QCOMPARE(initial, QStringList{"pz"}); // the caller's list is never changed
    }

    void multiSelectionKeepsOrderOfChoosing() {
        Window win;
        // The selection goes from kk to kk, ali, then to ali when kk is switched off, and to ali,
        // pz at the end. Menu order would put pz first, so the final comparison proves the order
        // of choosing.
        auto pending = startTask(SearchSelectDialog::showMulti(&win.w, {"kk"}, menuItems(), QString(), "t"));
        SearchSelectDialogView *v = openView(&win.w);
        QVERIFY(v && v->confirmButton());
        QCOMPARE(v->confirmButton()->text(), QStringLiteral("تایید"));
        tap(v->rowFor("ali"));
        tap(v->rowFor("kk")); // off again
        // The filter hides the row of ali, but its selection has to survive until confirmation.
        v->setSearchText("pizza");
        tap(v->rowFor("pz"));
        QVERIFY(v->rowShowsSelected("pz"));
        QVERIFY(!pending->done); // rows never close a multiple selection
        tap(v->confirmButton());
        QTRY_VERIFY(pending->done);
        QCOMPARE(*pending->value, std::optional<QStringList>(QStringList{"ali", "pz"}));
    }

    void quickCreateInsideTheDialog_data() {
        QTest::addColumn<bool>("multi");
        QTest::addColumn<QString>("createdValue");
        QTest::newRow("single, new item closes with it") << false << "new";
        QTest::newRow("single, same value replaces the item") << false << "kb";
        // The created value kb already exists in the menu, so the item is replaced instead of
        // listed twice.
        QTest::newRow("multi, stays open with it selected") << true << "kb";
    }
    void quickCreateInsideTheDialog() {
        QFETCH(bool, multi);
        QFETCH(QString, createdValue);
        Window win;
        QStringList seenQueries;
        SearchSelectOptions o;
        // The callback receives the current search text, which can serve as the name of the new
        // item.
        o.onQuickCreate = [&](QWidget *, QString q) {
            seenQueries << q;
            return answer(SearchSelectItem{createdValue, QStringLiteral("ساخته شده"), QString(), AppIcon::none, {}});
        };
        QiroModalRoute *route = SearchSelectDialog::open(&win.w, {"pz"}, multi, menuItems(), QString(), "t", o);
        auto pending = startTask(route->result());
        SearchSelectDialogView *v = SearchSelectDialog::viewOf(route);
        v->setSearchText(QStringLiteral("ساخته"));
        QVERIFY(v->showsEmptyText());
        tap(v->emptyQuickCreateButton());
        QTRY_COMPARE(seenQueries, QStringList{QStringLiteral("ساخته")});
        if (!multi) {
            QTRY_VERIFY(pending->done);
            // selectionFrom() turns the route's raw result into a list. The created value replaces
            // the earlier choice pz, because only one value is allowed here.
            QCOMPARE(SearchSelectDialog::selectionFrom(*pending->value),
                     std::optional<QStringList>(QStringList{createdValue}));
            return;
        }
        // Put in front, once, selected after the earlier choice; search emptied.
        QCOMPARE(v->query(), QString());
        // kb was second and is now first: pz, kb, ali, kk, n2 becomes kb, pz, ali, kk, n2, still
        // five entries.
        QCOMPARE(v->shownValues(), (QStringList{"kb", "pz", "ali", "kk", "n2"}));
        QCOMPARE(v->selectedValues(), (QStringList{"pz", "kb"}));
        QCOMPARE(qobject_cast<AppTextField *>(v->searchBox())->controller()->text(), QString());
        QVERIFY(!pending->done);
        // In multiple mode creating an item doesn't finish the dialog; it takes an explicit
        // confirmation.
        v->confirm();
        QTRY_VERIFY(pending->done);
    }

    void cancelledQuickCreateLeavesTheDialogAsItWas() {
        Window win;
        SearchSelectOptions o;
        o.onQuickCreate = [](QWidget *, QString) { return answer(std::nullopt); };
        QiroModalRoute *route = SearchSelectDialog::open(&win.w, {}, true, menuItems(), QString(), "t", o);
        SearchSelectDialogView *v = SearchSelectDialog::viewOf(route);
        v->toggleSelection("kb");
        v->setSearchText("zzz");
        tap(v->quickCreateButton());
        // A cancelled creation gives no signal to wait for, so the pause lets the task finish
        // before the unchanged state is checked.
        QTest::qWait(20);
        QVERIFY(!route->isClosing());
        QCOMPARE(v->query(), QStringLiteral("zzz"));
        QCOMPARE(v->selectedValues(), QStringList{"kb"});
        route->pop();
    }

    void fieldDisplayText_data() {
        QTest::addColumn<std::optional<QString>>("value");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("shown");
        QTest::newRow("nothing chosen") << std::optional<QString>() << QString() << QStringLiteral("انتخاب کنید...");
        QTest::newRow("own placeholder") << std::optional<QString>() << QStringLiteral("میز را انتخاب کنید")
                                         << QStringLiteral("میز را انتخاب کنید");
        QTest::newRow("label of the value")
            << std::optional<QString>("kb") << QString() << QStringLiteral("کباب کوبیده");
        // A value missing from the items is shown as it is, so a choice whose item has gone stays
        // visible.
        QTest::newRow("unknown value shown raw")
            << std::optional<QString>("gone-42") << QString() << QStringLiteral("gone-42");
    }
    void fieldDisplayText() {
        QFETCH(std::optional<QString>, value);
        QFETCH(QString, placeholder);
        QFETCH(QString, shown);
        AppSelectInputField f;
        f.setItems(menuItems());
        // An empty column means the placeholder is never set, which leaves the field's default
        // text in place.
        if (!placeholder.isEmpty()) f.setPlaceholder(placeholder);
        f.setValue(value);
        QCOMPARE(f.displayText(), shown);
    }

    void fieldOpensThePickerAndReportsTheChoice() {
        Window win;
        auto *f = new AppSelectInputField(&win.w);
        f->setLabel(QStringLiteral("غذا *"));
        f->setItems(menuItems());
        f->setValue(QStringLiteral("kb"));
        f->setShowSearch(false);
        QList<std::optional<QString>> reported;
        f->setOnChanged([&](const std::optional<QString> &v) { reported << v; });
        f->show();
        tap(f->box());
        SearchSelectDialogView *v = openView(&win.w);
        QVERIFY(v);
        QCOMPARE(v->title(), QStringLiteral("غذا *")); // the label when no title is given
        QVERIFY(!v->hasSearchBox());
        QCOMPARE(v->selectedValues(), QStringList{"kb"});
        tap(v->rowFor("kk"));
        // The choice arrives after the dialog has closed, so the report is awaited.
        QTRY_COMPARE(reported.size(), 1);
        QCOMPARE(reported[0], std::optional<QString>("kk"));
        // The field has taken over the choice itself; the test never calls setValue() with kk.
        QCOMPARE(f->displayText(), QStringLiteral("کیک شکلاتی"));
        // A dismissed dialog reports nothing.
        QTRY_VERIFY(!QiroModalRoute::top(&win.w));
        tap(f->box());
        v = openView(&win.w);
        v->dismiss();
        QTRY_VERIFY(!QiroModalRoute::top(&win.w));
        // Gives a mistaken late report time to arrive before the count is compared.
        QTest::qWait(20);
        QCOMPARE(reported.size(), 1);
    }

    void fieldClearAndDisabled() {
        Window win;
        auto *f = new AppSelectInputField(&win.w);
        f->setItems(menuItems());
        f->setValue(QStringLiteral("kb"));
        f->setShowClear(true);
        QList<std::optional<QString>> reported;
        f->setOnChanged([&](const std::optional<QString> &v) { reported << v; });
        f->resize(300, 80);
        f->show();
        f->setEnabled(false);
        // A disabled field hides the clear control even though it has a value.
        QVERIFY(!f->showsClearControl());
        tap(f->box());
        QTest::qWait(20);
        QVERIFY(!QiroModalRoute::top(&win.w)); // a disabled field does not open
        f->setEnabled(true);
        QVERIFY(f->showsClearControl());
        auto *box = f->box();
        // The clear control sits before the arrow at the line end (left in RTL).
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(12 + 22 + 4 + 9, box->height() / 2));
        // Clearing reports "no value" once, not an empty string, and the next check shows that the
        // same click doesn't open the picker.
        QCOMPARE(reported, (QList<std::optional<QString>>{std::nullopt}));
        QVERIFY(!QiroModalRoute::top(&win.w));
        QCOMPARE(f->displayText(), QStringLiteral("انتخاب کنید..."));
        QVERIFY(!f->showsClearControl());
    }

    void fieldWithoutCallbackDoesNotReact() {
        AppSelectInputField f;
        f.setItems(menuItems());
        f.setValue(QStringLiteral("kb"));
        // Without a change callback the choice is ignored, so the value stays kb.
        f.choose(QStringLiteral("kk"));
        QCOMPARE(f.value(), std::optional<QString>("kb"));
    }

    void fieldShowsErrorUnderTheBox() {
        AppSelectInputField f;
        f.setErrorText(QStringLiteral("انتخاب غذا الزامی است"));
        QVERIFY(f.showsError());
        // The error widget is found by its object name, which is therefore part of what this test
        // depends on.
        auto *err = f.findChild<QWidget *>(QStringLiteral("search_select_field_error"));
        // isHidden() is used because the field is never shown: isVisible() would be false whatever
        // the state of the error.
        QVERIFY(err && !err->isHidden());
        f.setErrorText(QString()); // empty text: no error shown
        QVERIFY(!f.showsError());
        // The widget is hidden, not deleted, so the pointer found above is still valid.
        QVERIFY(err->isHidden());
    }

    void dialogWidthFollowsTheWindow_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("panel");
        // Up to 600 px the panel is the window width less 32, so 390 gives 358 and 600 gives 568.
        // From 601 on it is fixed at 480.
        QTest::newRow("390") << 390 << 358;
        QTest::newRow("600") << 600 << 568;
        QTest::newRow("601") << 601 << 480;
        QTest::newRow("1280") << 1280 << 480;
    }
    void dialogWidthFollowsTheWindow() {
        QFETCH(int, width);
        QFETCH(int, panel);
        Window win(width, 700);
        // Sixty rows are more than the height limit can show, which forces the list to scroll.
        QList<SearchSelectItem> many;
        for (int i = 0; i < 60; ++i)
            many.append({QString::number(i), QStringLiteral("میز %1").arg(i), {}, AppIcon::none, {}});
        QiroModalRoute *route = SearchSelectDialog::open(&win.w, {}, false, many, QString(), "t");
        SearchSelectDialogView *v = SearchSelectDialog::viewOf(route);
        auto *modal = qobject_cast<SearchSelectBlurModal *>(v->parentWidget());
        // Sizes are compared only after the opening animation has ended.
        QTRY_COMPARE(modal->animationValue(), 1.0);
        QCOMPARE(v->width(), panel);
        // 700 * 0.75 = 525 px.
        QCOMPARE(v->height(), int(700 * 0.75)); // a long list is capped and scrolls
        // Scrolling shows the divider under the search box; a new search resets it.
        auto *list = v->findChild<QScrollArea *>(QStringLiteral("search_select_list"));
        list->verticalScrollBar()->setValue(40);
        QVERIFY(v->isScrolled());
        // The numbers run from 0 to 59, so this text matches a single row, and the panel has to
        // become shorter than 525 px.
        v->setSearchText(QStringLiteral("میز 7"));
        QVERIFY(!v->isScrolled());
        QTRY_VERIFY(v->height() < int(700 * 0.75)); // the panel shrinks to the shorter list
        route->pop();
    }

    void searchSelectQuickCreateRunsAfterTheDialog() {
        Window win;
        qiro::common::FakeClock clock;
        auto *s = new SearchSelect(&win.w);
        // The 150 ms pauses now run on the fake clock, so the test controls them to the
        // millisecond.
        s->setClock(&clock);
        s->setTitle(QStringLiteral("برچسب ها"));
        s->setItems(menuItems());
        s->setMultiSelect(true);
        s->setSelectedValues({"pz"});
        QList<QStringList> changes;
        s->setOnChanged([&](const QStringList &v) { changes << v; });
        QStringList createTexts;
        // Read by reference in the callback: the first creation is cancelled, and the flag is
        // flipped for the second.
        bool cancel = true;
        s->setOnQuickCreate([&](QWidget *, QString text) {
            createTexts << text;
            if (cancel) return answer(std::nullopt);
            return answer(SearchSelectItem{"new", QStringLiteral("جدید"), QString(), AppIcon::none, {}});
        });
        std::function<void()> openAction;
        // The builder gets a function that opens the picker. The test keeps it and calls it
        // directly instead of clicking the button.
        s->setBuilder([&](QWidget *parent, std::function<void()> open) {
            openAction = open;
            return new AppButton(QStringLiteral("انتخاب"), AppButtonType::outline, AppIcon::none, parent);
        });
        QVERIFY(s->trigger());
        openAction();
        SearchSelectDialogView *v = openView(&win.w);
        QVERIFY(v && v->hasSearchBox());
        v->toggleSelection("kb");
        v->setSearchText(QStringLiteral("کاهو"));
        tap(v->emptyQuickCreateButton());
        // The creation waits 150 ms after the dialog has closed.
        QTRY_COMPARE(clock.pendingSleepers(), std::size_t(1));
        QVERIFY(!SearchSelectDialog::topView(&win.w));
        // 149 ms is one short of the pause, so the callback must not have run; the next
        // millisecond starts it.
        clock.advance(149ms);
        QVERIFY(createTexts.isEmpty());
        clock.advance(1ms);
        QCOMPARE(createTexts, QStringList{QStringLiteral("کاهو")});
        // Cancelled: the picker comes back 150 ms later as it was left, search empty.
        QCOMPARE(clock.pendingSleepers(), std::size_t(1));
        QVERIFY(!SearchSelectDialog::topView(&win.w));
        clock.advance(150ms);
        v = openView(&win.w);
        QVERIFY(v);
        // kb was ticked but never confirmed, and it is still selected after the detour.
        QCOMPARE(v->selectedValues(), (QStringList{"pz", "kb"}));
        QCOMPARE(v->query(), QString());
        // A cancelled creation reports nothing, although the selection in the dialog differs from
        // the one set at the start.
        QVERIFY(changes.isEmpty());
        // This time the creation succeeds: the new value joins the selection.
        cancel = false;
        tap(v->quickCreateButton());
        QTRY_COMPARE(clock.pendingSleepers(), std::size_t(1));
        clock.advance(150ms);
        // One report holds everything: the original pz, the unconfirmed kb and the created value
        // at the end.
        QCOMPARE(changes, (QList<QStringList>{{"pz", "kb", "new"}}));
        // In the items the created entry goes to the front, while in the selection it comes last.
        QCOMPARE(s->items().first().value, QStringLiteral("new"));
        QTest::qWait(20);
        QVERIFY(!SearchSelectDialog::topView(&win.w)); // not reopened
        // No sleeper is left, so no reopening is waiting on the clock.
        QCOMPARE(clock.pendingSleepers(), std::size_t(0));
    }

    void searchSelectWithoutQuickCreateReportsTheList() {
        Window win;
        auto *s = new SearchSelect(&win.w);
        s->setItems(menuItems());
        s->setSelectedValues({"kb"});
        QList<QStringList> changes;
        s->setOnChanged([&](const QStringList &v) { changes << v; });
        s->open();
        SearchSelectDialogView *v = openView(&win.w);
        // Without a creation callback the dialog has no create button.
        QVERIFY(v && !v->quickCreateButton());
        QCOMPARE(v->selectedValues(), QStringList{"kb"});
        tap(v->rowFor("ali"));
        // Multiple choice was not switched on, so ali replaces kb, and the report is still a list,
        // with one entry.
        QTRY_COMPARE(changes, QList<QStringList>{{"ali"}});
    }
};

// The macro supplies main() with the application object that the widgets need. The moc output
// follows because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestSearchSelect)
#include "tst_search_select.moc"
