// The tables and QR codes pages through the real composition root and router
// against the stand-in cloud: every page of tables in its section, the section
// and table forms, delete with undo, the QR list, form and detail, the claim
// of a label by its code and by the scanner, and the screenshots.

#include "common/text/persian_digits.h"
#include "tables_harness.h"
#include "tests/components/animation_clock.h"
#include "tests/components/widgets_built.h"

#include "common/async/spawn.h"
#include "common/async/wait_for.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/networking/foundation_providers.h"
#include "core/networking/network_service.h"
#include "core/platform/camera/barcode_scanner.h"
#include "core/platform/camera/fake_barcode_scanner.h"
#include "core/state/realtime_clock.h"
#include "core/undo/pending_delete_action.h"
#include "core/undo/undo_delete_manager.h"
#include "features/qr_codes/data/qr_codes_repository.h"
#include "features/qr_codes/presentation/qr_claim_sheet.h"
#include "features/qr_codes/presentation/qr_code_detail_page.h"
#include "features/qr_codes/presentation/qr_code_form.h"
#include "features/qr_codes/presentation/qr_codes_page.h"
#include "features/qr_codes/presentation/qr_studio.h"
#include "features/qr_codes/render/qr_renderer.h"
#include "features/tables/data/table_mutations.h"
#include "features/tables/data/tables_lists.h"
#include "features/tables/data/tables_repository.h"
#include "features/tables/module/tables_module.h"
#include "features/tables/presentation/table_form_sheet.h"
#include "features/tables/presentation/table_group_extras.h"
#include "features/tables/presentation/table_group_form_sheet.h"
#include "features/tables/presentation/tables_page.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_switch.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/components/scaffold/paged_list_page.h"
#include "shared/components/search_select.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/components/venue_branch_picker.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/page_states.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextDocumentFragment>
#include <QVariantAnimation>

#include <zip.h>

// Lets a QrCode travel through a test table's column and QFETCH. The macro has to stand at global
// scope and before the first addColumn that uses the type.
Q_DECLARE_METATYPE(qiro::app::qr::QrCode)

using namespace tables_test;
namespace tbl = qiro::app::tables;
namespace qr = qiro::app::qr;

namespace {

using apptest::overlayOption;
using apptest::press;
using apptest::tap;
using apptest::tapAt;
using apptest::typeOver;
using qiro::app::AppSwitch;

// Goes through the router as a user would and returns once tables are loaded. It gives null only
// when the page itself does not appear in 10 seconds. The result of the second wait is ignored, so
// a page without tables is still returned and the caller has to check the counts it needs.
tbl::TablesPage *openTables(Harness &h) {
    h.view->router().go(QStringLiteral("/tables"));
    tbl::TablesPage *page = nullptr;
    (void)QTest::qWaitFor([&] { return (page = h.find<tbl::TablesPage>(QStringLiteral("tables_page"))) != nullptr; },
                          10000);
    if (!page) return nullptr;
    (void)QTest::qWaitFor([&] { return page->loadedTables() > 0; }, 10000);
    return page;
}

// The visible grid that holds a table's card.
tbl::TableGridView *gridWith(Harness &h, const QString &id) {
    // A section that was built again leaves its old grid waiting for deletion under the same
    // object name. Carrying out the deferred deletes first keeps the search from finding a grid
    // that is about to go. The pointer returned is good only until the next rebuild, so tests ask
    // again after each step.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The sections' grids share one object name, so the table's id is what picks the right one. A
    // grid that is hidden does not count as showing the table.
    for (QWidget *w : h.window.findChildren<QWidget *>(QStringLiteral("tables_grid")))
        if (auto *g = dynamic_cast<tbl::TableGridView *>(w); g && g->isVisible() && g->hasTable(id)) return g;
    return nullptr;
}

// Sections that came after the page's first load start closed: "گسترش همه" opens them.
void expandAll(Harness &h) {
    // The button's text names what the next press will do. It is pressed only while it offers to
    // open the sections; pressed in the other state it would close them all. A failed QVERIFY in
    // here returns from this helper only, and the calling test runs on.
    QAbstractButton *toggle = nullptr;
    QVERIFY(
        QTest::qWaitFor([&] { return (toggle = h.find<QAbstractButton>(QStringLiteral("tables_toggle_all"))); }, 5000));
    if (toggle->text() == QStringLiteral("گسترش همه")) press(toggle);
    QTRY_COMPARE(toggle->text(), QStringLiteral("بستن همه"));
}

// Scrolls the list to its end until its last page is in.
void loadEveryCode(qr::QrCodesPage *page) {
    // The bar's maximum grows with each page that comes in, so it is read and set again on every
    // poll. One jump to the end would bring in only one further page.
    QScrollBar *bar = page->findChild<QScrollArea *>(QStringLiteral("qr_list_scroll"))->verticalScrollBar();
    (void)QTest::qWaitFor(
        [&] {
            bar->setValue(bar->maximum());
            return !page->hasMoreCodes();
        },
        10000);
}

// Like openTables(), but it also pages to the end, so callers start with all 13 codes. Tests that
// need the first page alone, or need it to fail, navigate by the router themselves.
qr::QrCodesPage *openCodes(Harness &h) {
    h.view->router().go(QStringLiteral("/qr-codes"));
    qr::QrCodesPage *page = nullptr;
    (void)QTest::qWaitFor([&] { return (page = h.find<qr::QrCodesPage>(QStringLiteral("qr_codes_page"))) != nullptr; },
                          10000);
    if (!page) return nullptr;
    (void)QTest::qWaitFor([&] { return !page->codes().empty(); }, 10000);
    loadEveryCode(page);
    return page;
}

// Puts the image on white paper with 20 pixels to spare on each side, because a code needs a quiet
// margin to be read and an exported image may be transparent at its edges. The results are sorted,
// so the order in which the decoder finds codes does not matter.
QStringList decodedOn(const QImage &image) {
    QImage paper(image.size() + QSize(40, 40), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter p(&paper);
    p.drawImage(20, 20, image);
    p.end();
    QStringList out;
    for (const qiro::app::ScannedCode &c : qiro::app::decodeQrCodes(paper))
        out << c.rawValue.value_or(QString());
    out.sort();
    return out;
}

// An empty branch id or branch name leaves the optional unset instead of holding an empty string,
// so the rows built from it test a missing value. Only the two names are read as UTF-8; the other
// texts are plain ASCII.
qr::QrCode codeOf(const char *type, const char *branchId, const char *name, const char *codeText,
                  const char *branchName) {
    qr::QrCode c;
    c.type = QString::fromLatin1(type);
    if (*branchId) c.branchId = QString::fromLatin1(branchId);
    c.name = QString::fromUtf8(name);
    c.code = QString::fromLatin1(codeText);
    if (*branchName) c.branchName = QString::fromUtf8(branchName);
    return c;
}

// The keys a saved code's body carries.
QStringList keysOf(const Json &body) {
    // Sorted, so the expected lists are written alphabetically and the order of the body's keys
    // plays no part in these checks.
    QStringList out;
    for (auto it = body.begin(); it != body.end(); ++it)
        out << QString::fromStdString(it.key());
    out.sort();
    return out;
}

} // namespace

// The first tests call plain rules without a harness; the others each build their own Harness,
// sign in and drive the shown window through the router, object names and taps. Widgets are looked
// up again after every step that can rebuild them. Network answers and animations end later than
// the call that starts them, which is why most results are polled for.
class TablesPagesTest : public QObject {
    Q_OBJECT

private slots:
    void timerBadgeText_data() {
        QTest::addColumn<int>("duration");
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("state");
        using State = tbl::TableTimerBadge::State;
        // The badge shows duration less elapsed: 90 - 40 leaves 50 minutes.
        QTest::newRow("plenty left") << 90 << 40 << "۵۰ دقیقه" << int(State::normal);
        // 90 - 75 is exactly 15, so the warning includes its limit.
        QTest::newRow("fifteen left warns") << 90 << 75 << "۱۵ دقیقه" << int(State::warning);
        // Zero minutes left still warns; overdue begins only below zero.
        QTest::newRow("none left") << 90 << 90 << "۰ دقیقه" << int(State::warning);
        // 90 - 100 is -10, shown as a plus sign and the minutes over, not as a negative number.
        QTest::newRow("overrun") << 90 << 100 << "+۱۰ دقیقه" << int(State::overdue);
        QTest::newRow("hours") << 600 << 0 << "۱۰ ساعت" << int(State::normal);
        // 60 - 3000 is 2940 minutes over, which is 49 hours. The badge keeps the largest unit and
        // drops the rest: two whole days, with the odd hour left out.
        QTest::newRow("days over") << 60 << 3000 << "+۲ روز" << int(State::overdue);
    }
    void timerBadgeText() {
        QFETCH(int, duration);
        QFETCH(int, elapsed);
        QFETCH(QString, text);
        QFETCH(int, state);
        // The text takes both numbers and the state only their difference, so a row checks that
        // the two agree about the same seating.
        QCOMPARE(tbl::TableTimerBadge::remainingText(duration, elapsed), text);
        QCOMPARE(int(tbl::TableTimerBadge::stateFor(duration - elapsed)), state);
    }

    void qrListFilterAndSearch_data() {
        QTest::addColumn<qr::QrCode>("code");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("shown");
        // A table code without a branch. It passes the venue, global and table filters alike, so
        // the venue filter looks at the missing branch as well as at the type.
        const qr::QrCode tableNoBranch = codeOf("table", "", "Patio", "QRT-1", "");
        const qr::QrCode venueWithBranch = codeOf("venue", "brn-1", "Poster", "QRV-1", "Centre");
        QTest::newRow("venue filter keeps a code without branch") << tableNoBranch << "venue"
                                                                  << "" << true;
        QTest::newRow("global is venue") << tableNoBranch << "global"
                                         << "" << true;
        QTest::newRow("table filter") << tableNoBranch << "table"
                                      << "" << true;
        // The code has a branch, but its type is venue, and the branch filter goes by the type.
        QTest::newRow("branch filter is exact") << venueWithBranch << "branch"
                                                << "" << false;
        QTest::newRow("unknown filter is all") << venueWithBranch << "other"
                                               << "" << true;
        QTest::newRow("blank search") << venueWithBranch << "all"
                                      << "   " << true;
        // The search is trimmed and ignores case, so " abc " finds "ABC Hall". A search of blanks
        // alone counts as none.
        QTest::newRow("name any case") << codeOf("table", "b", "ABC Hall", "Q", "") << "all"
                                       << " abc " << true;
        QTest::newRow("code text") << codeOf("table", "b", "N", "xabcx", "") << "all"
                                   << "abc" << true;
        QTest::newRow("branch name") << codeOf("table", "b", "N", "Q", "Abc") << "all"
                                     << "abc" << true;
        QTest::newRow("no match") << codeOf("table", "b", "N", "Q", "Z") << "all"
                                  << "abc" << false;
    }
    void qrListFilterAndSearch() {
        QFETCH(qr::QrCode, code);
        QFETCH(QString, filter);
        QFETCH(QString, search);
        QFETCH(bool, shown);
        // The rule is a plain function of code, filter and search, so it is checked without a
        // page. The page's own use of it is covered by qrListSearchFilterAndUndoDelete().
        QCOMPARE(qr::qrCodeMatches(code, filter, search), shown);
    }

    void qrRowScopeLine_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("branch");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("line");
        QTest::newRow("table") << "table"
                               << "مرکزی"
                               << "5" << QStringLiteral("مرکزی • میز 5");
        QTest::newRow("table without branch") << "table"
                                              << ""
                                              << "5" << QStringLiteral("شعبه • میز 5");
        // With no number the line keeps its trailing blank. The expected text includes it on
        // purpose, since the comparison is exact.
        QTest::newRow("table without number") << "table"
                                              << ""
                                              << "" << QStringLiteral("شعبه • میز ");
        QTest::newRow("branch without name") << "branch"
                                             << ""
                                             << "" << QStringLiteral("شعبه اختصاصی");
        // A venue code covers everything, so a branch name it may carry is not shown.
        QTest::newRow("venue") << "venue"
                               << "مرکزی"
                               << "" << QStringLiteral("کل مجموعه (سراسری)");
    }
    void qrRowScopeLine() {
        QFETCH(QString, type);
        QFETCH(QString, branch);
        QFETCH(QString, number);
        QFETCH(QString, line);
        qr::QrCode c;
        c.type = type;
        // An empty column leaves the field unset. The rows without a branch or number therefore
        // test the fallback for a missing value.
        if (!branch.isEmpty()) c.branchName = branch;
        if (!number.isEmpty()) c.tableNumber = number;
        QCOMPARE(qr::qrCardScopeLine(c), line);
    }

    // A code's card offers its more button only once it is given an action.
    void qrCardMoreNeedsAnAction() {
        qr::QrCode c;
        c.id = QStringLiteral("qr-1");
        c.type = QStringLiteral("venue");
        qr::QrCodeCard card(c);
        QVERIFY(!card.moreButton()->isEnabled());
        int pressed = 0;
        card.setOnMore([&pressed] { ++pressed; });
        QVERIFY(card.moreButton()->isEnabled());
        // Taking the action away with an empty function has to disable the button again, not just
        // leave it as it was.
        card.setOnMore({});
        QVERIFY(!card.moreButton()->isEnabled());
    }

    void qrFormScopeAndPayload_data() {
        QTest::addColumn<QString>("startType");
        QTest::addColumn<QString>("newType");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QStringList>("keys");
        // The values start as a table code of a branch, section and table.
        QTest::newRow("venue sends no branch")
            << "table"
            << "venue" << QString() << QStringList{"name", "status", "type", "venue_id"};
        QTest::newRow("branch clears section and table")
            << "table"
            << "branch" << QString() << QStringList{"branch_id", "name", "status", "type", "venue_id"};
        QTest::newRow("section clears the table")
            << "table"
            << "table_group" << QString()
            << QStringList{"branch_id", "name", "status", "table_group_id", "type", "venue_id"};
        QTest::newRow("table kept") << "table"
                                    << "table" << QString()
                                    << QStringList{"branch_id", "name", "status", "table_id", "type", "venue_id"};
        // Starts by becoming a venue code, which drops the branch for good. Turning it into a
        // branch code afterwards does not bring the branch back, so the form has to ask for one.
        QTest::newRow("no branch") << "venue"
                                   << "branch" << QStringLiteral("برای کد غیر سراسری، انتخاب شعبه الزامی است.")
                                   << QStringList{};
    }
    void qrFormScopeAndPayload() {
        QFETCH(QString, startType);
        QFETCH(QString, newType);
        QFETCH(QString, problem);
        QFETCH(QStringList, keys);
        qr::QrFormValues v;
        // The blanks at both ends must be gone in the body, while the Persian digit in the name
        // stays as typed: a name is text, not a number.
        v.name = QStringLiteral(" میز ۵ ");
        v.venueId = QStringLiteral("ven-1");
        v.branchId = QStringLiteral("brn-1");
        v.tableGroupId = QStringLiteral("tgr-1");
        v.tableId = QStringLiteral("tbl-1");
        // Two switches in a row, because setType() changes the stored values and not only the
        // type. What the first switch clears is missing for the second.
        v.setType(startType);
        v.setType(newType);
        QCOMPARE(v.scopeProblem().value_or(QString()), problem);
        // A row that expects a problem has nothing to send, so the payload is not built for it.
        if (!problem.isEmpty()) return;
        const Json body = v.payload().toJson();
        QCOMPARE(keysOf(body), keys);
        QCOMPARE(body["name"], Json("میز ۵"));
        // A venue code has lost its branch as well as its table, so the table check below would
        // not be about the table alone.
        if (newType == QLatin1String("venue")) return;
        // A table code without its table.
        v.setType(QStringLiteral("table"));
        // Only the row that remained a table code still has its table. The branch and section rows
        // lost it at their switch, and going back to a table code must ask for it again.
        QCOMPARE(v.scopeProblem().value_or(QString()),
                 newType == QLatin1String("table") ? QString() : QStringLiteral("لطفاً یک میز انتخاب کنید."));
    }

    void qrCardFileName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        // A run of blanks becomes a single underscore: the two blanks before VIP give one.
        QTest::newRow("blanks join") << QStringLiteral("Hall A  VIP") << QStringLiteral("Hall_A_VIP");
        QTest::newRow("punctuation only") << QStringLiteral("!!!") << QString();
        QTest::newRow("persian kept") << QStringLiteral("میز ۱") << QStringLiteral("میز_۱");
        // Dots and slashes are removed and not replaced, so a code's name cannot lead the file
        // into another folder.
        QTest::newRow("path signs dropped") << QStringLiteral("../a/b") << QStringLiteral("ab");
        // The zero-width joiner sign goes without leaving an underscore, the outer blanks are
        // trimmed, and an underscore that was already there stays.
        QTest::newRow("joiner dropped") << QStringLiteral(" می\u200Cشود_1 ") << QStringLiteral("میشود_1");
        // Letters outside the kept ranges are dropped one by one: é and Ñ vanish, and the blank
        // that then ends the name leaves no underscore behind.
        QTest::newRow("other scripts dropped") << QStringLiteral("Café Ñ") << QStringLiteral("Caf");
    }

    void qrCardFileName() {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(qr::QrCodeDetailPage::safeFileName(name), safe);
    }

    void sectionMenuChoiceRules() {
        // A selection is an ordered list of menu ids, each with its flag for being shown online.
        // The order matters, since it is the order in which managerBuildsSectionsAndTables() finds
        // the menus in the request.
        tbl::SectionMenuSelection s{{QStringLiteral("m1"), true}, {QStringLiteral("m2"), false}};
        // The label counts the chosen menus in Persian digits. With nothing chosen, as checked
        // further down, it shows the bare word and no zero.
        QCOMPARE(tbl::section_rules::confirmLabel(s), QStringLiteral("تایید (۲ منو)"));
        // Cleared and ticked again: unshown and last.
        tbl::section_rules::toggleMenu(s, QStringLiteral("m1"), false);
        tbl::section_rules::toggleMenu(s, QStringLiteral("m1"), true);
        QCOMPARE(s, (tbl::SectionMenuSelection{{QStringLiteral("m2"), false}, {QStringLiteral("m1"), false}}));
        tbl::section_rules::toggleMenu(s, QStringLiteral("m2"), false);
        tbl::section_rules::toggleMenu(s, QStringLiteral("m1"), false);
        QCOMPARE(tbl::section_rules::confirmLabel(s), QStringLiteral("تایید"));
        const std::vector<tbl::SectionMenuChoice> menus{{QStringLiteral("a"), QStringLiteral("Lunch Menu")},
                                                        {QStringLiteral("b"), QStringLiteral("Drinks")}};
        // The menu search trims and ignores case too, so " LUNCH " finds "Lunch Menu". An empty
        // search keeps both.
        QCOMPARE(tbl::section_rules::visibleMenus(menus, QStringLiteral(" LUNCH ")).size(), size_t(1));
        QCOMPARE(tbl::section_rules::visibleMenus(menus, QString()).size(), size_t(2));
        // A printer row without a template is not sent.
        tbl::TableGroupPrinterAssignmentModel full, half;
        full.printerId = QStringLiteral("p1");
        full.templateId = QStringLiteral("t1");
        half.printerId = QStringLiteral("p2");
        QCOMPARE(tbl::section_rules::sendable({half, full}).size(), size_t(1));
        // With one branch the waiter page opens directly; with two the user chooses the branch
        // first.
        QCOMPARE(tbl::TablesPage::waiterPathFor(1), QStringLiteral("/waiter"));
        QCOMPARE(tbl::TablesPage::waiterPathFor(2), QStringLiteral("/waiter/select-branch"));
    }

    // A table written elsewhere in the app (here, straight through the
    // mutations, as the waiter floor or a QR sheet would) shows on the open page.
    void openPageHearsAWriteMadeElsewhere() {
        Harness h;
        h.signIn();
        tbl::TablesPage *page = openTables(h);
        QVERIFY(page);
        QTRY_COMPARE(h.find<QLabel>(QStringLiteral("tables_count"))->text(), QStringLiteral("۲ گروه • ۱۲ میز"));
        // Given only the repository and the invalidation hub, and no page or list. The open page
        // can learn of the table through that hub alone.
        tbl::TableMutations mutations(h.root().tablesModule().tables(), h.root().cloud().cacheInvalidation());
        tbl::TablePayload t;
        t.branchId = standin::kBranchCenterId;
        t.tableGroupId = QStringLiteral("tgr-0001");
        t.tableNumber = QStringLiteral("31");
        qiro::common::waitFor(mutations.createTable(t));
        // The table count moves from 12 to 13 and the group count stays at 2, since the table goes
        // into a section that already exists.
        QTRY_COMPARE(h.find<QLabel>(QStringLiteral("tables_count"))->text(), QStringLiteral("۲ گروه • ۱۳ میز"));
    }

    // A table's delete takes it out of the page's own list at once; undo and
    // a refused delete put back that list as it stood when the delete was
    // asked for (a fresher page read meanwhile included); a delete that went
    // through reloads every open list, one another view holds too. Without a
    // key the delete changes the list of every branch, not the page's.
    void tableDeleteWithUndo_data() {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("keyed");
        QTest::newRow("undone") << QStringLiteral("undo") << true;
        QTest::newRow("refused by the cloud") << QStringLiteral("refused") << true;
        QTest::newRow("gone for good") << QStringLiteral("done") << true;
        QTest::newRow("no list key") << QStringLiteral("done") << false;
    }
    // Three lists with different keys are open at once: the page's own, the floor's with its page
    // size of 100, and the one of every branch. The test follows which of them changes when the
    // delete is asked for, and which when it is undone, refused or carried out.
    void tableDeleteWithUndo() {
        QFETCH(QString, ending);
        QFETCH(bool, keyed);
        Harness h;
        h.signIn();
        tbl::TablesPage *page = openTables(h);
        QVERIFY(page);
        QTRY_COMPARE(page->loadedTables(), 12);
        tbl::TablesLists &lists = h.root().tablesModule().lists();
        // Finds the list the page already holds instead of making one, so the key must equal the
        // page's own. It would be null if the page used another key.
        const std::shared_ptr<tbl::TablesListNotifier> shown =
            lists.liveTables({standin::kBranchCenterId, std::nullopt, 1, std::nullopt});
        QVERIFY(shown);
        // The waiter floor's list of the branch, and the list of every branch.
        const auto floor = lists.tables({standin::kBranchCenterId, std::nullopt, 1, 100});
        const auto every = lists.tables({});
        QTRY_VERIFY(floor->valueOrNull() && !floor->isLoading() && every->valueOrNull() && !every->isLoading());
        // A list without a value counts as not showing the table. That is why the test waited for
        // the lists to load before trusting a negative answer from it.
        const auto listed = [](const tbl::TablesListNotifier &list, const QString &id) {
            const auto *state = list.valueOrNull();
            return state && std::any_of(state->items.begin(), state->items.end(),
                                        [&](const tbl::TableModel &t) { return t.id == id; });
        };
        const QString id = QStringLiteral("tbl-0104");
        const QString path = QStringLiteral("/v1/vendor/tables/") + id;
        // A copy, because the item leaves the list as soon as the delete is asked for.
        std::optional<tbl::TableModel> table;
        for (const tbl::TableModel &t : shown->valueOrNull()->items)
            if (t.id == id) table = t;
        QVERIFY(table);
        // Armed before the delete, although the request goes out only when the undo time has
        // passed. It is limited to one DELETE on this path, so reads are answered as usual.
        if (ending == QLatin1String("refused"))
            h.cloud->fake().failNext(path, 422, 1, QByteArrayLiteral(R"({"message":"میز سفارش باز دارد"})"),
                                     QStringLiteral("DELETE"));
        if (keyed) {
            page->deleteTable(*table);
        } else {
            // Here the mutations also get the lists and the undo manager, which the delete needs,
            // but no list key is passed on. The list changed at once is then the one with the
            // empty key, which is the list of every branch.
            tbl::TableMutations mutations(h.root().tablesModule().tables(), h.root().cloud().cacheInvalidation(),
                                          &lists, &h.root().undoDeleteManager());
            mutations.deleteTableWithUndo(page, id, table, tbl::tableDisplayName(*table));
        }
        // The delete is already waiting at this point, before any request is made.
        QVERIFY(h.root().undoDeleteManager().pendingAction());
        // The undo toast names the table in the digits its card shows.
        if (keyed)
            QCOMPARE(h.root().undoDeleteManager().pendingAction()->entityName,
                     qiro::common::toPersianDigits(tbl::tableDisplayName(*table)));
        // Which list loses the table at once depends on the key. The other one, like the floor's,
        // still shows it while the undo time runs.
        tbl::TablesListNotifier &changed = keyed ? *shown : *every;
        tbl::TablesListNotifier &untouched = keyed ? *every : *shown;
        QVERIFY(!listed(changed, id));
        QVERIFY(listed(untouched, id));
        QVERIFY(listed(*floor, id));
        if (keyed) {
            QTRY_VERIFY(gridWith(h, id) == nullptr);
            QTRY_COMPARE(h.find<QLabel>(QStringLiteral("tables_count"))->text(), QStringLiteral("۲ گروه • ۱۱ میز"));
        }
        if (ending == QLatin1String("undo")) {
            // Another device adds a table; the page reads it inside the undo window.
            QStringList before;
            for (const tbl::TableModel &t : shown->valueOrNull()->items)
                before << t.id;
            QString added;
            for (const QString &grown : qiro::testkit::growStandInFloor(*h.cloud, 13))
                if (grown != id && !before.contains(grown)) added = grown;
            QVERIFY(!added.isEmpty());
            qiro::common::waitFor(page->reload());
            QTRY_VERIFY(listed(*shown, added));
            // The cloud still has the table, because no DELETE was sent, so the fresh page
            // contains it. The list has to leave it out for as long as the delete is waiting.
            QVERIFY(!listed(*shown, id));
            h.root().undoDeleteManager().undo(h.root().undoDeleteManager().pendingAction()->id);
            // The list as it stood when the delete was asked for.
            QVERIFY(listed(*shown, id));
            // Undo puts back the stored state and does not merge the two, so the table read in the
            // meantime is gone from the list until the next reload.
            QVERIFY(!listed(*shown, added));
            QTRY_VERIFY(gridWith(h, id) != nullptr);
            QVERIFY(h.bodiesTo(path, QStringLiteral("DELETE")).isEmpty());
            return;
        }
        // Moves the harness's clock past the undo time, so the waiting delete is carried out
        // without the test having to sit through it.
        h.clock.advance(std::chrono::milliseconds(5500));
        QVERIFY(h.cloud->fake().waitForRequest(path, 10000));
        if (ending == QLatin1String("refused")) {
            // Polled, because the table returns only after the cloud's refusal has come back. The
            // floor's list never lost it, so that one is checked directly.
            QTRY_VERIFY(listed(*shown, id));
            QVERIFY(listed(*floor, id));
            QTRY_VERIFY(gridWith(h, id) != nullptr);
            QTRY_COMPARE(h.find<QLabel>(QStringLiteral("tables_count"))->text(), QStringLiteral("۲ گروه • ۱۲ میز"));
            return;
        }
        // Gone for good: every open list reloads without it, the floor's too.
        QTRY_VERIFY(!listed(*floor, id));
        QTRY_VERIFY(!listed(*every, id));
        QTRY_VERIFY(!listed(*shown, id));
        // The page takes part in the reload as well: 12 less the deleted one.
        QTRY_COMPARE(page->loadedTables(), 11);
        QTRY_COMPARE(h.find<QLabel>(QStringLiteral("tables_count"))->text(), QStringLiteral("۲ گروه • ۱۱ میز"));
    }

    // A section's delete leaves it out of the section lists while it waits
    // (they reload without it); undo reloads them with it, and nothing of the
    // section reaches the cloud.
    void sectionDeleteWaitsOutOfTheLists() {
        Harness h;
        h.signIn();
        tbl::TablesPage *page = openTables(h);
        QVERIFY(page);
        QLabel *count = h.find<QLabel>(QStringLiteral("tables_count"));
        QTRY_COMPARE(count->text(), QStringLiteral("۲ گروه • ۱۲ میز"));
        const QString section = QStringLiteral("tables_section_tgr-0002");
        QTRY_VERIFY(apptest::findShown<QWidget>(h.window, section) != nullptr);
        // An id and a name are enough here; the model is built by hand instead of being read from
        // the page.
        page->deleteGroup(tbl::TableGroupModel::fromJson(Json::object({{"id", "tgr-0002"}, {"name", "تراس"}})));
        QVERIFY(h.root().undoDeleteManager().pendingAction());
        // Only the group count drops. The section's tables are still there and still counted while
        // the delete waits.
        QTRY_COMPARE(count->text(), QStringLiteral("۱ گروه • ۱۲ میز"));
        QTRY_VERIFY(apptest::findShown<QWidget>(h.window, section) == nullptr);
        h.root().undoDeleteManager().undo(h.root().undoDeleteManager().pendingAction()->id);
        QTRY_COMPARE(count->text(), QStringLiteral("۲ گروه • ۱۲ میز"));
        QTRY_VERIFY(apptest::findShown<QWidget>(h.window, section) != nullptr);
        QVERIFY(h.bodiesTo(QStringLiteral("/v1/vendor/table-groups/tgr-0002"), QStringLiteral("DELETE")).isEmpty());
        // No PUT either: hiding the section is a matter of the lists alone and must not be saved
        // as a change of the section.
        QVERIFY(h.bodiesTo(QStringLiteral("/v1/vendor/table-groups/tgr-0002"), QStringLiteral("PUT")).isEmpty());
    }

    void pageShowsEveryPageOfTablesInTheirSections() {
        Harness h;
        h.signIn();
        tbl::TablesPage *page = openTables(h);
        QVERIFY(page);
        QCOMPARE(page->loadedTables(), 12); // 10 + 2 over two pages
        QCOMPARE(h.find<QLabel>(QStringLiteral("tables_count"))->text(), QStringLiteral("۲ گروه • ۱۲ میز"));
        // tbl-0112 is among the last of the twelve tables, so its card shows that the second page
        // reached the sections and not only the count.
        QVERIFY(QTest::qWaitFor([&] { return gridWith(h, QStringLiteral("tbl-0112")) != nullptr; }, 5000));
        QVERIFY(h.find<QWidget>(QStringLiteral("tables_section_tgr-0002")));
        // The section's arrow is drawn (a typed triangle came out as "۱") and closes and reopens it.
        auto toggleOf = [&] {
            QWidget *section = h.find<QWidget>(QStringLiteral("tables_section_tgr-0002"));
            return section ? section->findChild<AppIconButton *>(QStringLiteral("section_toggle")) : nullptr;
        };
        QVERIFY(toggleOf());
        QCOMPARE(toggleOf()->icon(), AppIcon::chevronDown);
        QCOMPARE(toggleOf()->turn(), 180.0); // open: turned up
        auto *scroll = h.find<QScrollArea>(QStringLiteral("tables_scroll"));
        QVERIFY(scroll);
        const int scrolled = scroll->verticalScrollBar()->value();
        // A click gives the arrow the focus, as on a desktop.
        QApplication::setActiveWindow(&h.window);
        toggleOf()->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(toggleOf()->hasFocus());
        QTest::mouseClick(toggleOf(), Qt::LeftButton);
        // The closed card's arrow turns back down in 250 ms from where it stood.
        QVariantAnimation *turn = nullptr;
        // The new card's button runs the turn from where the old one stood. The animation is found
        // by its name and has to be read while it is still there.
        QTRY_VERIFY(toggleOf() && (turn = toggleOf()->findChild<QVariantAnimation *>(
                                       QStringLiteral("section_toggle_turn"))) != nullptr);
        QCOMPARE(turn->duration(), 250);
        QCOMPARE(turn->easingCurve().type(), QEasingCurve::InOutCubic);
        // Starting at 180 shows that the arrow continues from its open position; a new button
        // starting at 0 would jump.
        QCOMPARE(turn->startValue().toReal(), 180.0);
        QTRY_COMPARE(toggleOf()->turn(), 0.0);
        // The pressed arrow's focus went with its old card and passed to no other control (the next one
        // down the list, or past the last the title bar's buttons), so the list stays where it was.
        QWidget *focused = QApplication::focusWidget();
        QVERIFY2(!focused || h.find<QWidget>(QStringLiteral("tables_section_tgr-0002"))->isAncestorOf(focused),
                 qPrintable(focused ? focused->objectName() : QString()));
        QCOMPARE(scroll->verticalScrollBar()->value(), scrolled);
        QTest::mouseClick(toggleOf(), Qt::LeftButton);
        QTRY_COMPARE(toggleOf()->turn(), 180.0);
        // The seated table (40 minutes of 90) shows its time left; a free one none.
        const QString left = gridWith(h, QStringLiteral("tbl-0103"))->timerText(QStringLiteral("tbl-0103"));
        QVERIFY2(left == QStringLiteral("۵۰ دقیقه") || left == QStringLiteral("۵۱ دقیقه"), qPrintable(left));
        QVERIFY(gridWith(h, QStringLiteral("tbl-0104"))->timerText(QStringLiteral("tbl-0104")).isEmpty());
        QVERIFY(h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/tables")).size() >= 2);
        // Behind the route's guard, with waiter mode's card while no search runs.
        QVERIFY(h.find<QWidget>(QStringLiteral("tablesRouteGuard")));
        QVERIFY(h.find<QWidget>(QStringLiteral("tables_launch_card"))->isVisible());
        shootAll(&h.window, QStringLiteral("page"));
        // The launch card has to go at once with the typed text, without waiting for the search's
        // answer, so this is checked directly and not polled.
        h.find<QLineEdit>(QStringLiteral("tables_search"))->setText(QStringLiteral("1"));
        QVERIFY(!h.find<QWidget>(QStringLiteral("tables_launch_card"))->isVisible());
    }

    // On the station that runs its branch's hub (as `make run` does) the
    // lists come from the hub's copy: a saved table shows in the group it
    // was given and the counts move at once; a deleted group's tables go
    // to the ungrouped section. Tables sort by their number's value.
    void hubStationShowsSavesAtOnceInTheirGroups() {
        Harness h(true);
        h.signIn();
        tbl::TablesPage *page = openTables(h);
        QVERIFY(page);
        QTRY_COMPARE(h.find<QLabel>(QStringLiteral("tables_count"))->text(), QStringLiteral("۲ گروه • ۱۲ میز"));
        // A single listing is enough here because the hub gives all twelve tables in one page.
        const std::vector<tbl::TableModel> listed =
            qiro::common::waitFor(h.root().tablesModule().tables().list(standin::kBranchCenterId, 1)).tables;
        QStringList numbers;
        for (const tbl::TableModel &t : listed)
            numbers << t.tableNumber;
        // Compared as text, 10, 11 and 12 would follow right after 1 and the last would be 9. The
        // expected 1, 2, 3 and a last 12 hold only when the numbers sort by value.
        QCOMPARE(numbers.mid(0, 3), QStringList({"1", "2", "3"}));
        QCOMPARE(numbers.last(), QStringLiteral("12"));

        // Made before the save, so the page's reload cannot be missed. The check after the press
        // accepts a signal that has already come as well as one still to come.
        QSignalSpy loaded(page, &tbl::TablesPage::loaded);
        // No table means a new one, and the second argument is the group the form has to show as
        // chosen already.
        page->openTableForm(std::nullopt, QStringLiteral("tgr-0002"));
        QTRY_VERIFY(h.find<QWidget>(QStringLiteral("table_form")));
        QCOMPARE(h.find<AppSelectInputField>(QStringLiteral("table_form_group"))->value(),
                 std::optional<QString>(QStringLiteral("tgr-0002")));
        QCOMPARE(h.find<AppSelectInputField>(QStringLiteral("table_form_group"))->dialogTitle(),
                 QStringLiteral("انتخاب گروه میز"));
        // The examples are in Persian digits too.
        QCOMPARE(h.find<QLineEdit>(QStringLiteral("table_form_number"))->placeholderText(),
                 QStringLiteral("مثلاً: ۱۲ یا VIP-۱"));
        QCOMPARE(h.find<QLineEdit>(QStringLiteral("table_form_capacity"))->placeholderText(),
                 QStringLiteral("مثلاً: ۴"));
        // Latin digits typed show Persian at once; the cloud gets them in ASCII.
        typeOver(h.find<QLineEdit>(QStringLiteral("table_form_number")), QStringLiteral("40"));
        QCOMPARE(h.find<QLineEdit>(QStringLiteral("table_form_number"))->text(), QStringLiteral("۴۰"));
        // A decimal typed as a capacity ends as the whole part: the body checked below holds 4,
        // not 47 or an error.
        typeOver(h.find<QLineEdit>(QStringLiteral("table_form_capacity")), QStringLiteral("4.7"));
        // A saved table tells every other table view: the app's tables invalidation runs.
        QStringList told;
        // Records the name of each invalidation as it runs. The hub belongs to the harness, which
        // outlives the list captured here, so the trace has to be taken off again before the test
        // ends.
        h.root().cloud().cacheInvalidation().setTrace([&told](const QString &effect) { told << effect; });
        press(h.find<QAbstractButton>(QStringLiteral("table_form_save")));
        QVERIFY(loaded.count() > 0 || loaded.wait(10000));
        // The sheet closes with its result; the page's list is the word that it was made.
        QTRY_VERIFY(!h.find<QWidget>(QStringLiteral("table_form")));
        QVERIFY(!apptest::toastSays(&h.window, QStringLiteral("میز ایجاد شد")));
        // Saving a table also invalidates the table sessions, because views of seatings show
        // tables too.
        QTRY_VERIFY(told.contains(QStringLiteral("group:/v1/vendor/tables")));
        QVERIFY(told.contains(QStringLiteral("group:/v1/vendor/table-sessions")));
        told.clear();
        const Json body = h.bodiesTo(QStringLiteral("/v1/vendor/tables"), QStringLiteral("POST")).last();
        QCOMPARE(body["table_number"], Json("40"));
        QCOMPARE(body["table_group_id"], Json("tgr-0002"));
        QCOMPARE(body["capacity"], Json(4));
        // The duration was never typed: 90 is what the form starts with and sends.
        QCOMPARE(body["seating_duration_minutes"], Json(90));
        QTRY_COMPARE(h.find<QLabel>(QStringLiteral("tables_count"))->text(), QStringLiteral("۲ گروه • ۱۳ میز"));
        QString id;
        // The id was given on saving, so it is found by the number. The model holds that number in
        // ASCII although the form showed it in Persian digits.
        for (const tbl::TableModel &t :
             qiro::common::waitFor(h.root().tablesModule().tables().list(standin::kBranchCenterId, 1)).tables)
            if (t.tableNumber == QLatin1String("40")) id = t.id;
        QVERIFY(!id.isEmpty());
        tbl::TableGridView *grid = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (grid = gridWith(h, id)) != nullptr; }, 5000));
        // Being somewhere on the page is not enough: the grid with the new table has to lie inside
        // the section it was saved into.
        QVERIFY(h.find<QWidget>(QStringLiteral("tables_section_tgr-0002"))->isAncestorOf(grid));

        // The group goes (after its undo time); its tables stay, ungrouped.
        page->deleteGroup(tbl::TableGroupModel::fromJson(Json::object({{"id", "tgr-0002"}, {"name", "تراس"}})));
        h.clock.advance(std::chrono::milliseconds(5500));
        QVERIFY(QTest::qWaitFor(
            [&] { return h.find<QLabel>(QStringLiteral("tables_count"))->text() == QStringLiteral("۱ گروه • ۱۳ میز"); },
            10000));
        // The committed delete tells the other views too.
        QTRY_VERIFY(told.contains(QStringLiteral("group:/v1/vendor/table-groups")));
        // Takes the trace off while the list it writes to still exists.
        h.root().cloud().cacheInvalidation().setTrace({});
        QVERIFY(
            QTest::qWaitFor([&] { return h.find<QWidget>(QStringLiteral("tables_section___ungrouped__")); }, 10000));
        // The section without a group has only just appeared and so starts closed; its grid can be
        // found only once it is open.
        expandAll(h);
        QVERIFY(QTest::qWaitFor([&] { return (grid = gridWith(h, id)) != nullptr; }, 5000));
        QVERIFY(h.find<QWidget>(QStringLiteral("tables_section___ungrouped__"))->isAncestorOf(grid));
    }

    // On the hub station with every branch in view, the first answer is the
    // hub's copy, which holds its own branch; the other branches' tables the
    // cloud adds reach the shown list and its count when they come, not only
    // at the next save.
    void hubStationEveryBranchListTakesTheCloudsTables() {
        Harness h(true);
        h.signIn();
        tbl::TablesPage *page = openTables(h);
        QVERIFY(page);
        QTRY_COMPARE(h.find<QLabel>(QStringLiteral("tables_count"))->text(), QStringLiteral("۲ گروه • ۱۲ میز"));
        // No filter means every branch. The page then needs a list under another key, which the
        // hub can fill only in part.
        h.root().vendorContext().setBranchFilter(std::nullopt);
        // The north branch's one table joins the centre's twelve.
        QTRY_COMPARE(page->loadedTables(), 13);
        QTRY_COMPARE(h.find<QLabel>(QStringLiteral("tables_count"))->text(), QStringLiteral("۲ گروه • ۱۳ میز"));
    }

    // A reload answered from the response cache shows the cached first page
    // at once, then the cloud's fresh one when it comes (another device added
    // tables meanwhile).
    void cachedTablesAreCorrectedByTheFreshPage() {
        Harness h;
        h.signIn();
        tbl::TablesPage *page = openTables(h);
        QVERIFY(page);
        QTRY_COMPARE(page->totalTables(), 12);
        // Grows the cloud's floor to 14 tables behind the app's back. No invalidation runs, so the
        // cached page with 12 still looks valid to the app.
        QVERIFY(!qiro::testkit::growStandInFloor(*h.cloud, 14).isEmpty());
        qiro::common::waitFor(page->reload());
        // The awaited reload may already be done with the cached answer, so the fresh total is
        // polled for.
        QTRY_COMPARE(page->totalTables(), 14);
        // Takes only the part after the bullet, the count of tables. The group count before it is
        // not the subject here.
        QTRY_COMPARE(h.find<QLabel>(QStringLiteral("tables_count"))->text().section(u'•', 1).trimmed(),
                     QStringLiteral("۱۴ میز"));
    }

    // A group saved while every section is open opens with them: the toggle still offers to close all.
    // Sections open once, when the groups are first known; a group added later starts closed.
    void aLaterGroupStartsClosed() {
        Harness h;
        h.signIn();
        tbl::TablesPage *page = openTables(h);
        QVERIFY(page);
        QTRY_COMPARE(h.find<QAbstractButton>(QStringLiteral("tables_toggle_all"))->text(), QStringLiteral("بستن همه"));
        tbl::TableGroupPayload group;
        group.branchId = standin::kBranchCenterId;
        group.name = QStringLiteral("بالکن");
        const tbl::TableGroupModel saved = qiro::common::waitFor(h.root().tablesModule().groups().create(group));
        // The group was created through the repository and not through the mutations, so nothing
        // told the page of it and it is reloaded by hand.
        qiro::common::waitFor(page->reload());
        QTRY_VERIFY(h.find<QWidget>(QStringLiteral("tables_section_") + saved.id));
        QCOMPARE(h.find<QAbstractButton>(QStringLiteral("tables_toggle_all"))->text(), QStringLiteral("گسترش همه"));
    }

    // A section opened by hand grows open first (240 ms), then its cells
    // come in one after another (320 ms); closing runs the other way round;
    // one built open shows at once.
    void openedSectionRevealsThenBringsItsCellsIn() {
        // Declared before the harness, so it is in place before any widget starts an animation and
        // is destroyed after them. From here on settle() moves the animations by the given
        // milliseconds, and the figures below add up along that line.
        AnimationTestClock animations;
        Harness h;
        h.signIn();
        tbl::TablesPage *page = openTables(h);
        QVERIFY(page);
        const QString table = QStringLiteral("tbl-0001");
        tbl::TableGridView *grid = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (grid = gridWith(h, table)) != nullptr; }, 5000));
        // A section open from the page's first build shows its cells in place, with no entrance to
        // run.
        QCOMPARE(grid->entrance(), 1.0);
        // Finds the section's button anew each time, since a rebuilt card has a new one. The
        // events are processed so that what the tap started is under way before the clock is
        // moved.
        const auto toggle = [&] {
            tap(h.find<QWidget>(QStringLiteral("tables_section_tgr-0001"))
                    ->findChild<QWidget *>(QStringLiteral("section_toggle")));
            QApplication::processEvents();
        };
        // Closing: the cells shrink away (220 ms), then the panel closes (240 ms), then it is built closed.
        QWidget *card = h.find<QWidget>(QStringLiteral("tables_section_tgr-0001"));
        QWidget *header = card->findChild<QWidget *>(QStringLiteral("section_header"));
        const int openHeight = card->height(), headerHeight = header->height();
        toggle();
        // The grid stays for the whole closing run. It is taken away at the end, not at the press.
        QCOMPARE(gridWith(h, table), grid);
        // 110 of the 220 ms: the cells are half gone and the panel still has its full height.
        animations.settle(110);
        QVERIFY(grid->entrance() > 0 && grid->entrance() < 1);
        // 110 + 120 is 230 ms, just past the cells' 220, so the panel has begun to close.
        animations.settle(120);
        QVERIFY(grid->maximumHeight() > 0 && grid->maximumHeight() <= grid->height());
        // At 330 ms the panel is 110 into its 240. The card has to shrink along with it, and the
        // header must not stretch into the room that becomes free.
        animations.settle(100);
        QVERIFY2(card->height() < openHeight, "the card keeps its height while its panel closes");
        QCOMPARE(header->height(), headerHeight); // the header does not take the panel's room
        // A toggle while it closes keeps it open.
        toggle();
        animations.settle(400);
        // Reversed in mid-run, the section keeps the grid it had; building a new one would show as
        // a jump. The height limit is also lifted completely, so the grid can grow again later.
        QCOMPARE(gridWith(h, table), grid);
        QCOMPARE(grid->entrance(), 1.0);
        QCOMPARE(grid->maximumHeight(), QWIDGETSIZE_MAX);
        toggle();
        // 500 ms covers the whole closing run of 220 + 240 = 460.
        animations.settle(500);
        QTRY_VERIFY(gridWith(h, table) == nullptr);
        animations.settle(300); // the arrow's turn
        toggle();
        QVERIFY(QTest::qWaitFor([&] { return (grid = gridWith(h, table)) != nullptr; }, 5000));
        // A grid built by opening starts with no height and its cells out of sight. If it started
        // at full height the section would flash open before the animation.
        QCOMPARE(grid->maximumHeight(), 0);
        QCOMPARE(grid->entrance(), 0.0);
        // Half of the panel's 240 ms, so the height lies between nothing and the full height for
        // this width.
        animations.settle(120);
        QVERIFY(grid->maximumHeight() > 0 && grid->maximumHeight() < grid->fullHeightForWidth(grid->width()));
        QCOMPARE(grid->entrance(), 0.0); // the cells wait for the panel
        // 120 + 200 is 320 ms: the panel was done at 240 and its height limit is gone, and the
        // cells are now 80 ms into their run.
        animations.settle(200);
        QCOMPARE(grid->maximumHeight(), QWIDGETSIZE_MAX);
        // At 420 ms the cells are 180 into their 320. The following 300 ms go past the end of the
        // whole run at 240 + 320 = 560.
        animations.settle(100);
        QVERIFY(grid->entrance() > 0 && grid->entrance() < 1);
        animations.settle(300);
        QCOMPARE(grid->entrance(), 1.0);
        // "بستن همه" closes every section the same way, "گسترش همه" opens them so.
        auto *all = h.find<QAbstractButton>(QStringLiteral("tables_toggle_all"));
        QCOMPARE(all->text(), QStringLiteral("بستن همه"));
        press(all);
        // Closing all keeps the grid until its run is over, the same as closing one section by its
        // own arrow.
        QCOMPARE(gridWith(h, table), grid);
        animations.settle(600);
        QTRY_VERIFY(gridWith(h, table) == nullptr);
        QCOMPARE(all->text(), QStringLiteral("گسترش همه"));
        animations.settle(300);
        press(all);
        QVERIFY(QTest::qWaitFor([&] { return (grid = gridWith(h, table)) != nullptr; }, 5000));
        QCOMPARE(grid->maximumHeight(), 0);
        animations.settle(600);
        QCOMPARE(grid->entrance(), 1.0);
        QCOMPARE(grid->maximumHeight(), QWIDGETSIZE_MAX);
    }

    // The cells' entrance: the step is 0.45 over the cells, each cell scales
    // and rises over 0.45 of the run from its start and fades in over 0.28.
    void cellEntranceSteps_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("cells");
        QTest::addColumn<double>("progress");
        QTest::addColumn<bool>("leaving");
        QTest::addColumn<double>("scale"); // -1: not checked; -2: still shrinking (below 0.9)
        QTest::addColumn<double>("opacity");
        // Before its start a cell is small and invisible: 0.65 of its size, with no opacity.
        QTest::newRow("one cell, at rest") << 0 << 1 << 0.0 << false << 0.65 << 0.0;
        QTest::newRow("one cell, faded in at 0.28") << 0 << 1 << 0.28 << false << -1.0 << 1.0;
        QTest::newRow("one cell, in place at 0.45") << 0 << 1 << 0.45 << false << 1.0 << 1.0;
        // With two cells the step is 0.45 / 2 = 0.225. At 0.2 the second has not begun and still
        // has its resting values.
        QTest::newRow("second of two waits for 0.225") << 1 << 2 << 0.2 << false << 0.65 << 0.0;
        // 40 steps of 0.45 / 41 make about 0.439, so at 0.43 the last cell is only just waiting.
        QTest::newRow("last of 41 waits for 0.44") << 40 << 41 << 0.43 << false << 0.65 << 0.0;
        // The last of 41 starts near 0.439 and needs 0.45, so it is in place at about 0.889,
        // before the run ends.
        QTest::newRow("every cell in place at 1") << 40 << 41 << 1.0 << false << 1.0 << 1.0;
        QTest::newRow("leaving, the last cell stays longest") << 40 << 41 << 0.5 << true << 1.0 << 1.0;
        // On the way out the order is turned round. Counted as on the way in, the first cell would
        // be in place from 0.45 on; at 0.5 it is already below 0.9 while the last is still whole.
        QTest::newRow("leaving, the first goes first") << 0 << 41 << 0.5 << true << -2.0 << -1.0;
    }
    void cellEntranceSteps() {
        QFETCH(int, index);
        QFETCH(int, cells);
        QFETCH(double, progress);
        QFETCH(bool, leaving);
        QFETCH(double, scale);
        QFETCH(double, opacity);
        const tbl::TableGridView::CellEntrance e = tbl::TableGridView::cellEntrance(index, cells, progress, leaving);
        // Negative values in the columns mean that a figure is not compared. The others are
        // floating-point results and are compared within a small tolerance.
        if (scale >= 0) QVERIFY2(qAbs(e.scale - scale) < 1e-6, qPrintable(QString::number(e.scale)));
        if (scale == -2.0) QVERIFY2(e.scale < 0.9, qPrintable(QString::number(e.scale)));
        if (opacity >= 0) QVERIFY2(qAbs(e.opacity - opacity) < 1e-6, qPrintable(QString::number(e.opacity)));
        // A cell at full size must also have arrived at its own height, with no rise left over.
        if (scale == 1.0) QVERIFY(qAbs(e.rise) < 1e-6);
    }

    // A seated table's countdown follows the app's clock: the same grid
    // repaints with the minutes that passed, nothing is built again.
    void seatedCountdownFollowsTheAppClock() {
        Harness h;
        h.signIn();
        tbl::TablesPage *page = openTables(h);
        QVERIFY(page);
        h.root().cloud().networkService().stopListening(); // the clock jumps; no ping waits on it
        const QString seated = QStringLiteral("tbl-0103"); // seated 40 of its 90 minutes ago
        tbl::TableGridView *grid = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (grid = gridWith(h, seated)) != nullptr; }, 5000));
        // A QPointer turns null when its grid is deleted. This is how the test notices a page that
        // was rebuilt, where a plain pointer would be left dangling.
        const QPointer<tbl::TableGridView> before(grid);
        // The grid listens to the app's realtime clock, which ticks while anyone listens.
        QVERIFY(h.root().realtimeClock().listenerCount() >= 1);
        QVERIFY(h.root().realtimeClock().isRunning());
        // Reads the number in front of the unit, after turning the Persian digits into ASCII. A
        // missing grid or badge gives 0, which fails the range check below.
        const auto minutesLeft = [&] {
            const QString text = qiro::common::toAsciiDigits(before ? before->timerText(seated) : QString());
            return text.section(u' ', 0, 0).toInt();
        };
        const int start = minutesLeft();
        QVERIFY2(start >= 49 && start <= 50, qPrintable(before->timerText(seated)));
        // 180 steps of ten seconds. Small steps let every tick of the realtime clock run as it
        // would in use, where one jump of half an hour would be a single tick.
        for (int i = 0; i < 6 * 30; ++i) // half an hour, tick by tick
            h.clock.advance(std::chrono::seconds(10));
        QApplication::processEvents();
        QVERIFY(before);
        // The same grid object still shows the table, so the minutes came from repainting and not
        // from a new grid.
        QCOMPARE(gridWith(h, seated), before.data());
        QCOMPARE(minutesLeft(), start - 30);
        // Past its time it counts the overrun.
        for (int i = 0; i < 6 * 60; ++i)
            h.clock.advance(std::chrono::seconds(10));
        QVERIFY(before->timerText(seated).startsWith(u'+'));
    }

    // A reload that brings the same lists back keeps every row: no widget is
    // built, none is dropped.
    void listsKeepTheirRowsOverReloads_data() {
        QTest::addColumn<bool>("codes");
        QTest::newRow("tables") << false;
        QTest::newRow("qr codes") << true;
    }
    void listsKeepTheirRowsOverReloads() {
        QFETCH(bool, codes);
        Harness h;
        h.signIn();
        QWidget *page = nullptr;
        // Holds the reload of either page under one type, so the counting below is written once
        // for both lists.
        std::function<QCoro::Task<void>()> reload;
        if (codes) {
            // Page 1 only: a reload brings the list back to its first page.
            h.view->router().go(QStringLiteral("/qr-codes"));
            qr::QrCodesPage *list = nullptr;
            QVERIFY(QTest::qWaitFor(
                [&] {
                    list = h.find<qr::QrCodesPage>(QStringLiteral("qr_codes_page"));
                    return list && !list->codes().empty();
                },
                10000));
            page = list;
            reload = [list] { return list->reload(); };
        } else {
            tbl::TablesPage *list = openTables(h);
            page = list;
            reload = [list] { return list->reload(); };
        }
        QVERIFY(page);
        // Lets layouts and deferred deletes finish first. A leftover widget that died during the
        // reloads would otherwise change the count for no fault of the list.
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const int widgets = page->findChildren<QWidget *>().size();
        // Counts widgets from its own construction on, so it has to be made after the page has
        // settled.
        apptest::WidgetsBuilt built;
        qiro::common::waitFor(reload());
        qiro::common::waitFor(reload());
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Both checks are needed: an equal total alone would also hold if rows were dropped and
        // the same number built again.
        QCOMPARE(built.count, 0);
        QCOMPARE(page->findChildren<QWidget *>().size(), widgets);
    }

    void qrListShowsItsOutlineThenPagesThrough() {
        Harness h;
        h.signIn();
        // The first page is held back: the list shows its outline meanwhile.
        h.cloud->fake().delayNext(QStringLiteral("/v1/vendor/qr-codes"), std::chrono::milliseconds(3000), 1,
                                  QStringLiteral("GET"));
        h.view->router().go(QStringLiteral("/qr-codes"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                QWidget *outline = h.find<QWidget>(QStringLiteral("qr_list_skeleton"));
                return outline && outline->isVisible();
            },
            10000));
        // Four cards in the code card's shape.
        QCOMPARE(h.find<QWidget>(QStringLiteral("qr_list_skeleton"))
                     ->findChildren<QWidget *>(QStringLiteral("qr_skeleton_card"))
                     .size(),
                 4);
        // Scrolls the list into view for the screenshots; it is handed to shootAll() both for the
        // outline and for the loaded list.
        const auto toTheList = [&] {
            QScrollBar *bar = h.find<QScrollArea>(QStringLiteral("qr_list_scroll"))->verticalScrollBar();
            bar->setValue(bar->maximum());
        };
        shootAll(&h.window, QStringLiteral("qr_list_skeleton"), toTheList);
        auto *page = h.find<qr::QrCodesPage>(QStringLiteral("qr_codes_page"));
        QVERIFY(QTest::qWaitFor([&] { return !page->codes().empty(); }, 10000));
        QTRY_VERIFY(!h.find<QWidget>(QStringLiteral("qr_list_skeleton"))->isVisible());
        // Ten a page: the count is the cloud's total; the rest come at the list's end.
        QCOMPARE(h.find<QLabel>(QStringLiteral("qr_count"))->text(), QStringLiteral("۱۳ کد QR"));
        loadEveryCode(page);
        QCOMPARE(int(page->codes().size()), 13);
        QStringList pages;
        for (const auto &r : h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/qr-codes"), QStringLiteral("GET")))
            if (r.queryValue(u"per_page").isEmpty()) pages << r.queryValue(u"page");
        QCOMPARE(pages, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
        shootAll(&h.window, QStringLiteral("qr_list_paged"), toTheList);
    }

    void qrDetailCardExportsAndPrintsItself() {
        Harness h;
        h.signIn();
        QTemporaryDir out;
        QString printedAs;
        // These two hooks take the place of the save and print dialogs. They capture the test's
        // locals by reference and so are of use only while this test runs.
        tbl::TablesOutput &output = h.root().tablesModule().output();
        output.savePath = [&out](const QString &name) { return out.filePath(name); };
        output.preparePrinter = [&](QPrinter &printer) {
            // The document's name is already set when the printer is prepared, so it can be read
            // here. Returning true stands for the user's consent, and the print goes into a PDF
            // file that is read back below.
            printedAs = printer.docName();
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(out.filePath(QStringLiteral("card.pdf")));
            return true;
        };
        h.view->router().go(QStringLiteral("/qr-codes/qrc-0103"));
        qr::QrCodeDetailPage *detail = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                detail = h.find<qr::QrCodeDetailPage>(QStringLiteral("qr_code_detail_page"));
                return detail && detail->code().has_value() &&
                       h.find<QAbstractButton>(QStringLiteral("qr_detail_export"));
            },
            10000));
        // A copy, so the later comparisons do not depend on the page keeping its code object
        // through the export and the print.
        const qr::QrCode code = *detail->code();
        const QString safe = qr::QrCodeDetailPage::safeFileName(code.name);
        // The framed card at four times its size, still read as the table's link.
        press(h.find<QAbstractButton>(QStringLiteral("qr_detail_export")));
        // The file is named after the code, reduced by safeFileName(). Loading it under that name
        // checks the name and the image together.
        const QImage card(out.filePath(safe + QStringLiteral(".png")));
        QVERIFY(!card.isNull());
        // Exactly one code has to be found in the card, and it must read as the landing link, so
        // the frame and its decoration do not get in the reader's way.
        QCOMPARE(decodedOn(card), QStringList{code.landingLink()});
        QVERIFY(h.find<QLabel>(QStringLiteral("qr_detail_output"))->isVisible());
        // One page through the print dialog, named after the code.
        press(h.find<QAbstractButton>(QStringLiteral("qr_detail_print")));
        QCOMPARE(printedAs, QStringLiteral("QR_") + safe + QStringLiteral(".pdf"));
        // The page holds the card as designed, which still reads as the link.
        QPdfDocument pdf;
        QCOMPARE(pdf.load(out.filePath(QStringLiteral("card.pdf"))), QPdfDocument::Error::None);
        QCOMPARE(pdf.pageCount(), 1);
        // The page is drawn as an image so that the same decoder can judge the printed card.
        const QImage page = pdf.render(0, QSize(1240, 1754));
        QCOMPARE(decodedOn(page), QStringList{code.landingLink()});
        shootAll(&h.window, QStringLiteral("qr_detail_actions"));
    }

    void sectionFormAsksBeforeDroppingChanges() {
        Harness h;
        h.signIn();
        QVERIFY(openTables(h));
        QWidget *section = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (section = h.find<QWidget>(QStringLiteral("tables_section_tgr-0001"))) != nullptr; }, 5000));
        tap(section->findChild<QWidget *>(QStringLiteral("section_options")));
        tap(overlayOption(QStringLiteral("ویرایش گروه")));
        QTRY_VERIFY(h.find<QWidget>(QStringLiteral("group_form")));
        auto *save = h.find<QAbstractButton>(QStringLiteral("group_form_save"));
        AppSwitch *active = h.find<qiro::app::AppSwitchListTile>(QStringLiteral("group_form_active"))->switchControl();
        // Saving waits for a change; a change taken back counts as none.
        QVERIFY(!save->isEnabled());
        // Switched on and back again: the save follows the comparison with the starting values,
        // not the mere fact that something was touched.
        active->toggle();
        QVERIFY(save->isEnabled());
        active->toggle();
        QVERIFY(!save->isEnabled());
        h.find<QLineEdit>(QStringLiteral("group_form_name"))->setText(QStringLiteral("سالن بالا"));
        QVERIFY(save->isEnabled());
        // Cancelling a changed form asks; staying keeps the edit.
        const auto askToLeave = [&]() -> AppConfirmDialog * {
            press(h.find<QAbstractButton>(QStringLiteral("group_form_cancel")));
            AppConfirmDialog *ask = nullptr;
            QTest::qWaitFor([&] { return (ask = h.find<AppConfirmDialog>(QStringLiteral("app_confirm_dialog"))); });
            return ask;
        };
        AppConfirmDialog *ask = askToLeave();
        QVERIFY(ask);
        shootAll(&h.window, QStringLiteral("group_form_discard"));
        press(ask->cancelButton());
        QTRY_VERIFY(!h.find<AppConfirmDialog>(QStringLiteral("app_confirm_dialog")));
        QVERIFY(h.find<QWidget>(QStringLiteral("group_form")));
        // The typed name is still in the field, so staying did not rebuild the form from the
        // stored group.
        QCOMPARE(h.find<QLineEdit>(QStringLiteral("group_form_name"))->text(), QStringLiteral("سالن بالا"));
        // Leaving drops the change without sending it.
        QVERIFY((ask = askToLeave()));
        press(ask->confirmButton());
        QTRY_VERIFY(!h.find<QWidget>(QStringLiteral("group_form")));
        // Nothing was sent during the whole test, neither by the switches nor by the two cancels.
        QVERIFY(h.bodiesTo(QStringLiteral("/v1/vendor/table-groups/tgr-0001"), QStringLiteral("PUT")).isEmpty());
    }

    // A new form opens as a change when the selector picks the vendor's lone
    // venue (and its lone branch) itself: its save is on and leaving it asks.
    // An edit left untouched has nothing to save and closes at once.
    void untouchedFormsAndTheSelectorsOwnPicks_data() {
        // The changed column is the expected outcome for two things at once: whether the save is
        // enabled, and whether cancelling asks first.
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("everyBranch");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("changed");
        QTest::newRow("new table, a branch in view") << "table_form" << false << false << true;
        QTest::newRow("new table, every branch in view") << "table_form" << true << false << true;
        QTest::newRow("edited table") << "table_form" << false << true << false;
        QTest::newRow("new group, a branch in view") << "group_form" << false << false << true;
        QTest::newRow("new group, every branch in view") << "group_form" << true << false << true;
        QTest::newRow("edited group") << "group_form" << false << true << false;
    }
    void untouchedFormsAndTheSelectorsOwnPicks() {
        QFETCH(QString, form);
        QFETCH(bool, everyBranch);
        QFETCH(bool, edit);
        QFETCH(bool, changed);
        Harness h;
        h.signIn();
        // Set before the page opens, so the page and the form both start with every branch in
        // view.
        if (everyBranch) h.root().vendorContext().setBranchFilter(std::nullopt);
        tbl::TablesPage *page = openTables(h);
        QVERIFY(page);
        const bool table = form == u"table_form";
        if (edit && table) {
            // An existing table puts the form into editing. Its first listed table will do, as
            // nothing in it is changed.
            page->openTableForm(
                qiro::common::waitFor(h.root().tablesModule().tables().list(standin::kBranchCenterId, 1))
                    .tables.front());
        } else if (edit) {
            QWidget *section = nullptr;
            QVERIFY(QTest::qWaitFor(
                [&] { return (section = h.find<QWidget>(QStringLiteral("tables_section_tgr-0001"))) != nullptr; },
                5000));
            tap(section->findChild<QWidget *>(QStringLiteral("section_options")));
            tap(overlayOption(QStringLiteral("ویرایش گروه")));
        } else {
            QVERIFY(runDialOption(h, QStringLiteral("tables_speed_dial"),
                                  table ? QStringLiteral("میز جدید") : QStringLiteral("گروه جدید")));
        }
        QTRY_VERIFY(h.find<QWidget>(form));
        // With every branch in view the form has a selector of its own, which fills in the lone
        // venue a moment after opening. Checked earlier, the save would still be in its first
        // state.
        if (everyBranch) {
            VenueBranchPicker *picker = nullptr;
            QTRY_VERIFY((picker = h.find<VenueBranchPicker>(form + QStringLiteral("_venue_branch"))));
            // The selector's own choice of the lone venue has come in.
            QTRY_VERIFY(picker->venueId().has_value());
        }
        auto *save = h.find<QAbstractButton>(form + QStringLiteral("_save"));
        QTRY_COMPARE(save->isEnabled(), changed);
        press(h.find<QAbstractButton>(form + QStringLiteral("_cancel")));
        if (changed) {
            AppConfirmDialog *ask = nullptr;
            QTRY_VERIFY((ask = h.find<AppConfirmDialog>(QStringLiteral("app_confirm_dialog"))));
            press(ask->confirmButton());
        } else {
            // Lets the event loop run once, so a question that was about to open has its chance to
            // appear before the test says there is none.
            QTest::qWait(0);
            QVERIFY(!h.find<AppConfirmDialog>(QStringLiteral("app_confirm_dialog")));
        }
        QTRY_VERIFY(!h.find<QWidget>(form));
    }

    // A user who may not see the tables gets the section's lock in either
    // form, never its fields or its save.
    void formsOfAUserWhoMayNotSeeTheTables_data() {
        QTest::addColumn<bool>("group");
        QTest::newRow("table form") << false;
        QTest::newRow("group form") << true;
    }
    void formsOfAUserWhoMayNotSeeTheTables() {
        QFETCH(bool, group);
        Harness h;
        // Rewrites the user's permissions in the cloud before signing in, so the app receives them
        // with the session. Neither of the two left has to do with the tables page.
        auto revoke = h.cloud->db().prepare(
            "UPDATE staff SET permissions = '[\"waiter.access\",\"orders.view\"]' WHERE user_id = ?");
        revoke.bindAll(standin::kWaiterUserId);
        revoke.step();
        h.signIn(standin::kWaiterPhone);
        // Guards the setup: if the user could still see the tables, the missing fields below would
        // prove nothing.
        QVERIFY(!h.root().vendorContext().state().canView(QStringLiteral("tables")));
        tbl::TablesModule &tables = h.root().tablesModule();
        QWidget *over = &h.window;
        AppServices &app = h.root();
        // A coroutine lambda reaches its captures through the lambda object. It is therefore a
        // named local that has to stay alive while the coroutine runs, and the test ends only
        // after the sheet has gone.
        const auto opened = [&tables, &app, over, group]() -> QCoro::Task<void> {
            if (group) {
                const tbl::TableGroupFormDeps deps{tables.groups(), app};
                co_await tbl::TableGroupFormSheet::open(over, deps, tbl::TableGroupFormRequest{});
            } else {
                const tbl::TableFormDeps deps{tables.tables(), tables.groups(), app};
                co_await tbl::TableFormSheet::open(over, deps, tbl::TableFormRequest{});
            }
        };
        // Started without being waited for, so the test can go on and look at the sheet while it
        // is open.
        qiro::common::spawn(opened(), QStringLiteral("denied form"));
        UnauthorizedPageView *denied = nullptr;
        QTRY_VERIFY((denied = h.find<UnauthorizedPageView>(QStringLiteral("tables_form_unauthorized"))));
        QCOMPARE(denied->findChild<QLabel *>(QStringLiteral("unauthorized_title"))->text(),
                 UnauthorizedPageView::titleFor(QStringLiteral("میزها")));
        const QString form = group ? QStringLiteral("group_form") : QStringLiteral("table_form");
        // The fields and the save must not exist at all; being hidden or disabled would not be
        // enough.
        QVERIFY(!h.find<QWidget>(form + QStringLiteral("_save")));
        QVERIFY(!h.find<QWidget>(form + QStringLiteral("_body")));
        shootAll(&h.window, form + QStringLiteral("_unauthorized"));
        // The lock's own button is the way out of the sheet, and pressing it has to close the
        // form.
        tap(denied->dashboardButton());
        QTRY_VERIFY(!h.find<QWidget>(form));
    }

    // With every branch in view, a new group asks for its branch and goes there.
    void newGroupWithEveryBranchInView() {
        Harness h;
        h.signIn();
        h.root().vendorContext().setBranchFilter(std::nullopt);
        QVERIFY(openTables(h));
        QVERIFY(runDialOption(h, QStringLiteral("tables_speed_dial"), QStringLiteral("گروه جدید")));
        // The venue, then its branch (a vendor with one venue chooses only the branch).
        VenueBranchPicker *picker = nullptr;
        QTRY_VERIFY((picker = h.find<VenueBranchPicker>(QStringLiteral("group_form_venue_branch"))));
        AppSelectInputField *branch = nullptr;
        // Waits for at least two branches to choose from. With a single one the selector would
        // pick it by itself and the form would have nothing to ask for.
        QTRY_VERIFY((branch = picker->branchSelect()) && branch->items().size() >= 2);
        h.find<QLineEdit>(QStringLiteral("group_form_name"))->setText(QStringLiteral("بالکن"));
        press(h.find<QAbstractButton>(QStringLiteral("group_form_save")));
        // Gives a request that should not be made the time to show up; checked at once, its
        // absence would prove little.
        QTest::qWait(200);
        QVERIFY(h.bodiesTo(QStringLiteral("/v1/vendor/table-groups"), QStringLiteral("POST")).isEmpty());
        branch->choose(standin::kBranchNorthId);
        press(h.find<QAbstractButton>(QStringLiteral("group_form_save")));
        QTRY_VERIFY(!h.bodiesTo(QStringLiteral("/v1/vendor/table-groups"), QStringLiteral("POST")).isEmpty());
        const Json body = h.bodiesTo(QStringLiteral("/v1/vendor/table-groups"), QStringLiteral("POST")).last();
        // The chosen north branch goes into the body although the page had no branch in view to
        // take it from.
        QCOMPARE(body["branch_id"], Json(standin::kBranchNorthId.toStdString()));
        QCOMPARE(body["name"], Json("بالکن"));
    }

    // A printer list that does not read leaves the printers box empty, not loading for good.
    void groupFormPrintersThatFailShowNothing() {
        Harness h;
        h.signIn();
        QVERIFY(openTables(h));
        // Set before the form opens, because the form asks for the printers as soon as it is
        // there.
        h.cloud->fake().answerWith("GET", "/v1/vendor/lookups/printers", [](const qiro::testkit::HttpRequest &) {
            return qiro::testkit::HttpResponse::json(500, R"({"message":"down"})");
        });
        QVERIFY(runDialOption(h, QStringLiteral("tables_speed_dial"), QStringLiteral("گروه جدید")));
        QTRY_VERIFY(h.find<QAbstractButton>(QStringLiteral("group_menus_pick")));
        // The request has to have been made first. Otherwise the missing loading sign below could
        // just mean that loading had not started.
        QTRY_VERIFY(!h.cloud->fake()
                         .requestsTo(QStringLiteral("/v1/vendor/lookups/printers"), QStringLiteral("GET"))
                         .isEmpty());
        QTRY_VERIFY(!h.find<QWidget>(QStringLiteral("group_printers_loading")));
        QVERIFY(!h.find<QWidget>(QStringLiteral("group_printers_info")));
    }

    void managerBuildsSectionsAndTables() {
        Harness h;
        h.signIn();
        tbl::TablesPage *page = openTables(h);
        QVERIFY(page);
        // The branch has one printer and its receipt template.
        h.cloud->fake().answerWith("GET", "/v1/vendor/lookups/printers", [](const qiro::testkit::HttpRequest &) {
            return qiro::testkit::HttpResponse::json(
                200, R"({"data":[{"id":"prn-1","name":"چاپگر آشپزخانه","device_name":"صندوق"}]})");
        });
        // A section with two menus, one shown online, and a printer.
        QVERIFY(runDialOption(h, QStringLiteral("tables_speed_dial"), QStringLiteral("گروه جدید")));
        h.find<QLineEdit>(QStringLiteral("group_form_name"))->setText(QStringLiteral("VIP"));
        QVERIFY(QTest::qWaitFor([&] { return h.find<QAbstractButton>(QStringLiteral("group_menus_pick")) != nullptr; },
                                10000));
        press(h.find<QAbstractButton>(QStringLiteral("group_menus_pick")));
        // Ticking a menu is what brings up its own box for being shown online, so the test waits
        // for that box each time. bmn-0003 is ticked before bmn-0001 on purpose, and this order is
        // checked in the request.
        h.find<QCheckBox>(QStringLiteral("group_menu_bmn-0003"))->setChecked(true);
        QVERIFY(QTest::qWaitFor([&] { return h.find<QCheckBox>(QStringLiteral("group_menu_online_bmn-0003")); }, 5000));
        h.find<QCheckBox>(QStringLiteral("group_menu_bmn-0001"))->setChecked(true);
        QVERIFY(QTest::qWaitFor([&] { return h.find<QCheckBox>(QStringLiteral("group_menu_online_bmn-0001")); }, 5000));
        h.find<QCheckBox>(QStringLiteral("group_menu_online_bmn-0001"))->setChecked(true);
        QTRY_COMPARE(h.find<QAbstractButton>(QStringLiteral("section_menus_confirm"))->text(),
                     QStringLiteral("تایید (۲ منو)"));
        shootAll(&h.window, QStringLiteral("section_menu_dialog"));
        // Cancelled changes stay out; confirmed ones come in.
        press(h.find<QAbstractButton>(QStringLiteral("section_menus_cancel")));
        QTRY_VERIFY(!h.find<QWidget>(QStringLiteral("group_menu_row_bmn-0003")) &&
                    !h.find<QWidget>(QStringLiteral("section_menu_dialog")));
        // The cancelled ticks were not kept, so both menus are chosen again in the same order
        // before confirming.
        press(h.find<QAbstractButton>(QStringLiteral("group_menus_pick")));
        h.find<QCheckBox>(QStringLiteral("group_menu_bmn-0003"))->setChecked(true);
        QTRY_VERIFY(h.find<QCheckBox>(QStringLiteral("group_menu_online_bmn-0003")));
        h.find<QCheckBox>(QStringLiteral("group_menu_bmn-0001"))->setChecked(true);
        QTRY_VERIFY(h.find<QCheckBox>(QStringLiteral("group_menu_online_bmn-0001")));
        h.find<QCheckBox>(QStringLiteral("group_menu_online_bmn-0001"))->setChecked(true);
        QTRY_COMPARE(h.find<QAbstractButton>(QStringLiteral("section_menus_confirm"))->text(),
                     QStringLiteral("تایید (۲ منو)"));
        press(h.find<QAbstractButton>(QStringLiteral("section_menus_confirm")));
        QTRY_VERIFY(h.find<QWidget>(QStringLiteral("group_menu_row_bmn-0001")));
        QTRY_VERIFY(h.find<QWidget>(QStringLiteral("group_printers_info")));
        // Two printer rows; the one left without a template is not sent.
        press(h.find<QAbstractButton>(QStringLiteral("group_printer_add")));
        QTRY_VERIFY(h.find<AppSelectInputField>(QStringLiteral("group_printer_0")));
        press(h.find<QAbstractButton>(QStringLiteral("group_printer_add")));
        QTRY_VERIFY(h.find<AppSelectInputField>(QStringLiteral("group_printer_1")));
        // The printer and template pickers open their searchable dialogs; the copies one has no search.
        // The rows are built again when a lookup comes in: the shown one counts.
        const auto shownField = [&](const QString &name) -> AppSelectInputField * {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            for (auto *f : h.window.findChildren<AppSelectInputField *>(name))
                if (f->isVisible()) return f;
            return nullptr;
        };
        AppSelectInputField *printer = nullptr;
        // The row is there before its choices are, so both the field and its items are waited for.
        QTRY_VERIFY((printer = shownField(QStringLiteral("group_printer_0"))) && !printer->items().isEmpty());
        QCOMPARE(printer->dialogTitle(), QStringLiteral("انتخاب چاپگر"));
        QCOMPARE(printer->items().size(), 1);
        QCOMPARE(printer->items().first().subtitle, QStringLiteral("دستگاه: صندوق"));
        printer->choose(QStringLiteral("prn-1"));
        AppSelectInputField *templ = nullptr;
        // The template list arrives after the printers'. The wait ends as soon as it is there; its
        // ceiling is for an instrumented build or six tests on two busy cores (25 s seen).
        // items() hands out a copy: one copy gives both ends of the search.
        const auto offers = [](AppSelectInputField *field, const QString &value) {
            const QList<SearchSelectItem> items = field->items();
            return std::any_of(items.begin(), items.end(), [&](const SearchSelectItem &i) { return i.value == value; });
        };
        QTRY_VERIFY_WITH_TIMEOUT((templ = shownField(QStringLiteral("group_template_0"))) &&
                                     offers(templ, QStringLiteral("rt-0001")),
                                 60000);
        QCOMPARE(templ->dialogTitle(), QStringLiteral("انتخاب قالب چاپ"));
        templ->choose(QStringLiteral("rt-0001"));
        AppSelectInputField *copies = shownField(QStringLiteral("group_copies_0"));
        // A new row starts with one copy and offers five choices, so the field has a valid value
        // even when nobody opens it.
        QCOMPARE(copies->displayText(), QStringLiteral("۱ نسخه"));
        QCOMPARE(copies->items().size(), 5);
        copies->choose(QStringLiteral("2"));
        // A dialog closed without a choice leaves the row as it was.
        copies->choose(std::nullopt);
        QCOMPARE(copies->displayText(), QStringLiteral("۲ نسخه"));
        // The second row gets a printer but no template, which makes it the incomplete row that
        // must be missing from the request.
        shownField(QStringLiteral("group_printer_1"))->choose(QStringLiteral("prn-1"));
        shootAll(&h.window, QStringLiteral("group_form"));
        QSignalSpy loaded(page, &tbl::TablesPage::loaded);
        press(h.find<QAbstractButton>(QStringLiteral("group_form_save")));
        // Accepts a reload that already ran during the press as well as one still to come.
        QVERIFY(loaded.count() > 0 || loaded.wait(10000));
        const Json group = h.bodiesTo(QStringLiteral("/v1/vendor/table-groups"), QStringLiteral("POST")).last();
        // The menus go out in the order they were ticked and not sorted by id, each with its own
        // flag.
        QCOMPARE(group["branch_menus"],
                 Json::parse(R"([{"id":"bmn-0003","show_online":false},{"id":"bmn-0001","show_online":true}])"));
        QCOMPARE(group["printers"].size(), size_t(1));
        QCOMPARE(group["printers"][0]["printer_id"], Json("prn-1"));
        QCOMPARE(group["printers"][0]["template_id"], Json("rt-0001"));
        QCOMPARE(group["printers"][0]["copies"], Json(2));
        // Three tables in it.
        for (const QString number : {"21", "22", "23"}) {
            // The empty section's own "افزودن میز", then the add card that ends its grid.
            const auto vipSection = [&]() -> QWidget * {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                for (QWidget *s : h.window.findChildren<QWidget *>())
                    if (s->objectName().startsWith(QLatin1String("tables_section_")) && s->isVisible())
                        if (auto *t = s->findChild<QLabel *>(QStringLiteral("section_title"));
                            t && t->text() == QStringLiteral("VIP"))
                            return s;
                return nullptr;
            };
            QVERIFY(QTest::qWaitFor([&] { return vipSection() != nullptr; }, 5000));
            // A section made after the page's first load starts closed.
            if (!vipSection()->findChild<QWidget *>(QStringLiteral("section_empty")) &&
                !vipSection()->findChild<QWidget *>(QStringLiteral("tables_grid")))
                tap(vipSection()->findChild<QWidget *>(QStringLiteral("section_toggle")));
            QVERIFY(QTest::qWaitFor(
                [&] {
                    QWidget *vip = vipSection();
                    return vip && (vip->findChild<QWidget *>(QStringLiteral("section_empty")) ||
                                   vip->findChild<QWidget *>(QStringLiteral("tables_grid")));
                },
                5000));
            // The first table goes in through the empty section's button. From the second on that
            // button is gone and the add card at the grid's end is used.
            if (auto *add = vipSection()->findChild<QAbstractButton *>(QStringLiteral("section_add_table"))) {
                press(add);
            } else {
                auto *grid = vipSection()->findChild<tbl::TableGridView *>(QStringLiteral("tables_grid"));
                QVERIFY2(grid && !grid->addRect().isEmpty(), "no add card");
                // The add card is painted by the grid and is no widget of its own, so it is tapped
                // by its rectangle.
                tapAt(grid, grid->addRect().center());
            }
            h.find<QLineEdit>(QStringLiteral("table_form_number"))->setText(number);
            typeOver(h.find<QLineEdit>(QStringLiteral("table_form_capacity")), QStringLiteral("6"));
            QCOMPARE(h.find<QLineEdit>(QStringLiteral("table_form_capacity"))->text(), QStringLiteral("۶"));
            if (number == QLatin1String("21")) shootAll(&h.window, QStringLiteral("table_form"));
            // Forgets earlier reloads, so the wait below answers only to the save that follows.
            loaded.clear();
            press(h.find<QAbstractButton>(QStringLiteral("table_form_save")));
            QVERIFY(loaded.wait(10000));
            // The saved form's sheet is gone before the next one opens.
            QTRY_VERIFY(!h.find<QWidget>(QStringLiteral("table_form")));
        }
        // The twelve tables of the start and the three just made.
        QCOMPARE(page->loadedTables(), 15);
        // Without a group the form asks for one; a number the branch already
        // has is refused under its field.
        QVERIFY(runDialOption(h, QStringLiteral("tables_speed_dial"), QStringLiteral("میز جدید")));
        // The number is already taken, but the missing group is reported first. The clash comes up
        // only once a group is chosen and the cloud has been asked.
        h.find<QLineEdit>(QStringLiteral("table_form_number"))->setText(QStringLiteral("21"));
        press(h.find<QAbstractButton>(QStringLiteral("table_form_save")));
        QTRY_COMPARE(h.find<QLabel>(QStringLiteral("table_form_error"))->text(),
                     QStringLiteral("انتخاب گروه میز الزامی است."));
        AppSelectInputField *groupChoice = h.find<AppSelectInputField>(QStringLiteral("table_form_group"));
        QString vip;
        // The choice needs the group's id, which is looked up by the label the user would see.
        for (const SearchSelectItem &i : groupChoice->items())
            if (i.label == QStringLiteral("VIP")) vip = i.value;
        QVERIFY(!vip.isEmpty());
        groupChoice->choose(vip);
        press(h.find<QAbstractButton>(QStringLiteral("table_form_save")));
        QVERIFY(QTest::qWaitFor([&] { return h.find<QLabel>(QStringLiteral("table_form_number_error"))->isVisible(); },
                                10000));
        QCOMPARE(h.find<QLabel>(QStringLiteral("table_form_number_error"))->text(),
                 QStringLiteral("این شماره میز در این شعبه وجود دارد."));
        // The typed number is a change: leaving asks first.
        press(h.find<QAbstractButton>(QStringLiteral("table_form_cancel")));
        AppConfirmDialog *discard = nullptr;
        QTRY_VERIFY((discard = h.find<AppConfirmDialog>(QStringLiteral("app_confirm_dialog"))));
        shootAll(&h.window, QStringLiteral("table_form_discard"));
        press(discard->confirmButton());
        QTRY_VERIFY(!h.find<QWidget>(QStringLiteral("table_form")));

        // Edit one.
        QString id;
        // With ten tables a page, the fifteen leave 11 to 15 on the second, where the new ones
        // are.
        for (const tbl::TableModel &t :
             qiro::common::waitFor(h.root().tablesModule().tables().list(standin::kBranchCenterId, 2)).tables)
            if (t.tableNumber == QLatin1String("22")) id = t.id;
        QVERIFY(!id.isEmpty());
        tbl::TableGridView *grid = nullptr;
        expandAll(h);
        QVERIFY(QTest::qWaitFor([&] { return (grid = gridWith(h, id)) != nullptr; }, 5000));
        // The cards are painted inside the grid as well, so a table is opened by tapping the
        // middle of its rectangle.
        tapAt(grid, grid->cardRect(id).center());
        h.find<QLineEdit>(QStringLiteral("table_form_name"))->setText(QStringLiteral("کنار پنجره"));
        loaded.clear();
        press(h.find<QAbstractButton>(QStringLiteral("table_form_save")));
        QVERIFY(loaded.wait(10000));
        // The edit goes to the table's own path as a PUT. Its new name is the only field this test
        // changes.
        QCOMPARE(h.bodiesTo(QStringLiteral("/v1/vendor/tables/") + id, QStringLiteral("PUT")).last()["name"],
                 Json("کنار پنجره"));

        // Delete with undo (through the card's options), then for good.
        const auto deleteThroughOptions = [&] {
            QVERIFY(QTest::qWaitFor([&] { return (grid = gridWith(h, id)) != nullptr; }, 5000));
            tapAt(grid, grid->optionsRect(id).center());
            tap(overlayOption(QStringLiteral("حذف میز")));
            // The page asks first.
            QAbstractButton *yes = nullptr;
            QVERIFY(QTest::qWaitFor(
                [&] { return (yes = h.find<QAbstractButton>(QStringLiteral("qiro_confirm_ok"))) != nullptr; }, 5000));
            press(yes);
            // Returns only when the delete is waiting, so the caller can undo it or run out its
            // time straight away.
            QVERIFY(QTest::qWaitFor([&] { return h.root().undoDeleteManager().pendingAction() != nullptr; }, 5000));
        };
        deleteThroughOptions();
        QVERIFY(QTest::qWaitFor([&] { return gridWith(h, id) == nullptr; }, 5000));
        QVERIFY(h.root().undoDeleteManager().pendingAction());
        h.root().undoDeleteManager().undo(h.root().undoDeleteManager().pendingAction()->id);
        QVERIFY(QTest::qWaitFor([&] { return gridWith(h, id) != nullptr; }, 5000));
        // A delete that was undone leaves no trace at the cloud. This has to be checked before the
        // second round sends its own.
        QVERIFY(h.bodiesTo(QStringLiteral("/v1/vendor/tables/") + id, QStringLiteral("DELETE")).isEmpty());
        deleteThroughOptions();
        h.clock.advance(std::chrono::milliseconds(5500));
        QVERIFY(h.cloud->fake().waitForRequest(QStringLiteral("/v1/vendor/tables/") + id, 10000));
        // One less than the fifteen, read from the page after the delete has gone through.
        QVERIFY(QTest::qWaitFor([&] { return page->loadedTables() == 14; }, 10000));
    }

    void qrCodeFormAndDetailThroughTheirRoutes() {
        Harness h;
        h.signIn();
        // "/qr-codes/new": checks first, then a table code.
        h.view->router().go(QStringLiteral("/qr-codes/new"));
        qr::QrCodeForm *form = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (form = h.find<qr::QrCodeForm>(QStringLiteral("qr_code_form"))); }, 10000));
        QVERIFY(h.find<QWidget>(QStringLiteral("qrCodeNewRouteGuard")));
        QVERIFY(!form->isEditing());
        QCOMPARE(h.find<QLabel>(QStringLiteral("qr_form_title"))->text(), QStringLiteral("کد QR جدید"));
        // A name of blanks alone counts as missing.
        h.find<QLineEdit>(QStringLiteral("qr_form_name"))->setText(QStringLiteral("   "));
        press(h.find<QAbstractButton>(QStringLiteral("qr_form_submit")));
        QTRY_COMPARE(h.find<QLabel>(QStringLiteral("qr_form_error_name"))->text(),
                     QStringLiteral("نام QR الزامی است."));
        h.find<QLineEdit>(QStringLiteral("qr_form_name"))->setText(QStringLiteral("میز پنجره"));
        // The header follows the typed name; the sheet's own title stays.
        QCOMPARE(h.find<QLabel>(QStringLiteral("qr_form_title"))->text(), QStringLiteral("میز پنجره"));
        QCOMPARE(h.find<QLabel>(QStringLiteral("qr_form_sheet_title"))->text(), QStringLiteral("افزودن QR"));
        AppSelectInputField *type = h.find<AppSelectInputField>(QStringLiteral("qr_form_type"));
        QCOMPARE(type->dialogTitle(), QStringLiteral("انتخاب نوع و دامنه کد QR"));
        // A table code needs a branch, so this choice is what brings up the branch select in the
        // form.
        type->choose(QStringLiteral("table"));
        // One venue: chosen for the owner; its branches in the searchable select.
        AppSelectInputField *branch = nullptr;
        QTRY_VERIFY((branch = h.find<AppSelectInputField>(QStringLiteral("cascading_branch_select"))) &&
                    branch->items().size() > 1);
        // The venue was never picked by the test. It has to be filled in by the form, since the
        // saved code must carry it.
        QCOMPARE(form->values().venueId, std::optional<QString>(standin::kVenueId));
        branch->choose(standin::kBranchCenterId);
        // Submitted with a branch but no table: the problem concerns the whole scope, so it
        // appears in the banner and not under a single field.
        press(h.find<QAbstractButton>(QStringLiteral("qr_form_submit")));
        QTRY_COMPARE(h.find<QLabel>(QStringLiteral("qr_form_banner"))->text(),
                     QStringLiteral("لطفاً یک میز انتخاب کنید."));
        AppSelectInputField *table = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The tables of the chosen branch are read after the branch is picked, so the
                // field is usable only once it has items.
                return (table = h.find<AppSelectInputField>(QStringLiteral("qr_form_table"))) &&
                       !table->items().isEmpty();
            },
            10000));
        QCOMPARE(table->dialogTitle(), QStringLiteral("انتخاب میز"));
        table->choose(QStringLiteral("tbl-0104"));
        shootAll(&h.window, QStringLiteral("qr_form"));
        press(h.find<QAbstractButton>(QStringLiteral("qr_form_submit")));
        // A saved code has to lead away from the new form's address. The location is printed on
        // failure, since a form that stayed open would show there.
        QTRY_VERIFY2(h.view->router().location().startsWith(QStringLiteral("/qr-codes")) &&
                         !h.view->router().location().contains(QStringLiteral("new")),
                     qPrintable(h.view->router().location()));
        const Json created = h.bodiesTo(QStringLiteral("/v1/vendor/qr-codes"), QStringLiteral("POST")).last();
        QCOMPARE(created["type"], Json("table"));
        QCOMPARE(created["table_id"], Json("tbl-0104"));
        QCOMPARE(created["branch_id"], Json(standin::kBranchCenterId.toStdString()));
        QVERIFY(created.contains("venue_id"));

        // "/qr-codes/:id": the card and rows; an edit to a branch code drops its table.
        const QString id = QStringLiteral("qrc-0104");
        h.view->router().go(QStringLiteral("/qr-codes/") + id);
        qr::QrCodeDetailPage *detail = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                detail = h.find<qr::QrCodeDetailPage>(QStringLiteral("qr_code_detail_page"));
                return detail && detail->code().has_value();
            },
            10000));
        QTRY_VERIFY(h.find<QLabel>(QStringLiteral("qr_detail_scope")));
        QCOMPARE(h.find<QLabel>(QStringLiteral("qr_detail_scope"))->text(),
                 qiro::common::toPersianDigits(detail->code()->scopeDisplayName()));
        QCOMPARE(detail->code()->status, QStringLiteral("active"));
        QCOMPARE(h.find<QLabel>(QStringLiteral("qr_detail_status"))->text(), QStringLiteral("active"));
        shootAll(&h.window, QStringLiteral("qr_detail"));
        press(h.find<QAbstractButton>(QStringLiteral("qr_detail_edit")));
        // The same form class serves new and existing codes. isEditing() makes sure that this is
        // the second kind before anything is changed.
        QTRY_VERIFY((form = h.find<qr::QrCodeForm>(QStringLiteral("qr_code_form"))) && form->isEditing());
        QVERIFY(!h.find<QAbstractButton>(QStringLiteral("qr_form_submit"))->isEnabled()); // clean
        // Turning the table code into a branch code makes the form drop the table. The request
        // below must not carry a table or section key, or the code would still point at one.
        h.find<AppSelectInputField>(QStringLiteral("qr_form_type"))->choose(QStringLiteral("branch"));
        shootAll(&h.window, QStringLiteral("qr_edit_sheet"));
        // Attached before the save, because the detail page reloads as a result of it.
        QSignalSpy reloaded(detail, &qr::QrCodeDetailPage::loaded);
        press(h.find<QAbstractButton>(QStringLiteral("qr_form_submit")));
        QVERIFY(reloaded.wait(10000));
        const Json updated = h.bodiesTo(QStringLiteral("/v1/vendor/qr-codes/") + id, QStringLiteral("PUT")).last();
        QCOMPARE(updated["type"], Json("branch"));
        QVERIFY(!updated.contains("table_id") && !updated.contains("table_group_id"));

        // Delete: back to the list at once, the code out of it, gone for good after the undo time.
        press(h.find<QAbstractButton>(QStringLiteral("qr_detail_delete")));
        AppConfirmDialog *askDelete = nullptr;
        QTRY_VERIFY((askDelete = h.find<AppConfirmDialog>(QStringLiteral("app_confirm_dialog"))));
        QCOMPARE(askDelete->titleLabel()->text(), QStringLiteral("حذف کد QR"));
        // The message is rich text, so it is reduced to plain text before it is compared. Markup
        // around the name would fail a direct comparison.
        QCOMPARE(QTextDocumentFragment::fromHtml(askDelete->messageLabel()->text()).toPlainText(),
                 QStringLiteral("آیا از حذف دائمی \"%1\" اطمینان دارید؟").arg(detail->code()->name));
        press(askDelete->confirmButton());
        qr::QrCodesPage *list = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                list = h.find<qr::QrCodesPage>(QStringLiteral("qr_codes_page"));
                return list && !list->codes().empty();
            },
            10000));
        QVERIFY(h.root().undoDeleteManager().pendingAction());
        // Asks for the codes the list shows, which is where a waiting delete takes effect.
        const auto shownIds = [&] {
            QStringList ids;
            for (const qr::QrCode &c : list->shownCodes())
                ids << c.id;
            return ids;
        };
        QVERIFY(!shownIds().contains(id));
        // The code has left the list, yet no DELETE has been sent: until the undo time is over the
        // cloud must not know of it.
        QVERIFY(h.bodiesTo(QStringLiteral("/v1/vendor/qr-codes/") + id, QStringLiteral("DELETE")).isEmpty());
        h.clock.advance(std::chrono::milliseconds(5500));
        QVERIFY(h.cloud->fake().waitForRequest(QStringLiteral("/v1/vendor/qr-codes/") + id, 10000));
    }

    // The form's sheet: closed by its own means when clean; with a name typed
    // it asks first and keeps the form until the user lets the edit go.
    void qrFormSheetAsksBeforeDroppingEdits() {
        Harness h;
        h.signIn();
        qr::QrCodesPage *page = openCodes(h);
        QVERIFY(page);
        // Closes the sheet by its own request to close, not by the form's button, so the sheet has
        // to ask the form whether there is something to lose.
        const auto closeSheet = [&] {
            auto *sheet = h.find<QiroBottomSheet>(QStringLiteral("qr_form_sheet"));
            QVERIFY(sheet);
            sheet->requestClose();
        };
        page->openNewForm();
        QTRY_VERIFY(h.find<qr::QrCodeForm>(QStringLiteral("qr_code_form")));
        QCOMPARE(h.find<QiroBottomSheet>(QStringLiteral("qr_form_sheet"))
                     ->findChild<QAbstractButton *>(QStringLiteral("qr_form_submit"))
                     ->text(),
                 QStringLiteral("ایجاد کد QR"));
        // Nothing was typed into this form, so the sheet goes without a question.
        closeSheet();
        QTRY_VERIFY(!h.find<qr::QrCodeForm>(QStringLiteral("qr_code_form")));

        page->openNewForm();
        QTRY_VERIFY(h.find<qr::QrCodeForm>(QStringLiteral("qr_code_form")));
        h.find<QLineEdit>(QStringLiteral("qr_form_name"))->setText(QStringLiteral("میز باغ"));
        closeSheet();
        AppConfirmDialog *ask = nullptr;
        QTRY_VERIFY((ask = h.find<AppConfirmDialog>(QStringLiteral("app_confirm_dialog"))));
        // While the question is open the form stays underneath; it may go only after the answer.
        QVERIFY(h.find<qr::QrCodeForm>(QStringLiteral("qr_code_form")));
        press(ask->confirmButton());
        QTRY_VERIFY(!h.find<qr::QrCodeForm>(QStringLiteral("qr_code_form")));
        QVERIFY(h.bodiesTo(QStringLiteral("/v1/vendor/qr-codes"), QStringLiteral("POST")).isEmpty());
    }

    void qrListSearchFilterAndUndoDelete() {
        Harness h;
        h.signIn();
        qr::QrCodesPage *page = openCodes(h);
        QVERIFY(page);
        QCOMPARE(int(page->shownCodes().size()), 13);
        // Each search and scope asks for page 1 again and keeps what matches.
        h.find<QLineEdit>(QStringLiteral("qr_search"))->setText(QStringLiteral("qrt-0103"));
        QTRY_COMPARE(int(page->shownCodes().size()), 1);
        h.find<QLineEdit>(QStringLiteral("qr_search"))->clear();
        // Ten and not 13: taking the search away asks for page 1 again, so the pages loaded before
        // by scrolling are no longer in the list.
        QTRY_COMPARE(int(page->shownCodes().size()), 10);
        QVERIFY(!h.find<AppPageHeaderSearchBar>(QStringLiteral("qr_search_bar"))->isFilterActive());
        page->setFilterType(QStringLiteral("branch"));
        QVERIFY(h.find<AppPageHeaderSearchBar>(QStringLiteral("qr_search_bar"))->isFilterActive());
        // The branch has no code of this type, so the filter empties the list although codes
        // exist.
        QTRY_COMPARE(int(page->shownCodes().size()), 0);
        // Nothing left: the empty state, whose action opens the new code's sheet.
        QTRY_VERIFY(h.find<EmptyStateView>(QStringLiteral("qr_list_empty"))->isVisible());
        QVERIFY(h.find<EmptyStateView>(QStringLiteral("qr_list_empty"))->actionButton());
        shootAll(&h.window, QStringLiteral("qr_list_empty"), [&] {
            QScrollBar *bar = h.find<QScrollArea>(QStringLiteral("qr_list_scroll"))->verticalScrollBar();
            bar->setValue(bar->maximum());
        });
        press(h.find<EmptyStateView>(QStringLiteral("qr_list_empty"))->actionButton());
        QTRY_VERIFY(h.find<qr::QrCodeForm>(QStringLiteral("qr_code_form")));
        QVERIFY(!h.find<qr::QrCodeForm>(QStringLiteral("qr_code_form"))->isEditing());
        h.find<qr::QrCodeForm>(QStringLiteral("qr_code_form"))->requestClose();
        QTRY_VERIFY(!h.find<qr::QrCodeForm>(QStringLiteral("qr_code_form")));
        page->setFilterType(QStringLiteral("all"));
        QTRY_COMPARE(int(page->shownCodes().size()), 10);
        if (auto *scroll = h.find<qr::QrCodesPage>(QStringLiteral("qr_codes_page"))->findChild<QScrollArea *>()) {
            QApplication::processEvents();
            const int y = h.find<QWidget>(QStringLiteral("qr_search"))->mapTo(scroll->widget(), QPoint()).y() - 8;
            // Once the new rows are laid out.
            QTRY_VERIFY2(scroll->verticalScrollBar()->maximum() >= y,
                         qPrintable(QString::number(scroll->verticalScrollBar()->maximum())));
            scroll->verticalScrollBar()->setValue(y);
        }
        shootAll(&h.window, QStringLiteral("qr_list"));
        // Delete with undo from a card's more menu.
        const QString id = page->shownCodes().front().id;
        QTRY_VERIFY(h.find<QWidget>(QStringLiteral("qr_row_more_") + id));
        tap(h.find<QWidget>(QStringLiteral("qr_row_more_") + id));
        QWidget *option = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The options open in an overlay that may not be a child of the window, so all of
                // the application's widgets are searched. Several tiles share one object name, and
                // the tooltip tells them apart.
                for (QWidget *b : QApplication::allWidgets())
                    if (b->objectName() == QStringLiteral("option_tile") && b->isVisible() &&
                        b->toolTip() == QStringLiteral("حذف کد QR"))
                        option = b;
                return option != nullptr;
            },
            5000));
        tap(option);
        // It asks first.
        QAbstractButton *yes = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (yes = h.find<QAbstractButton>(QStringLiteral("qiro_confirm_ok"))); }, 5000));
        // Choosing the option alone removes nothing; the row goes only after the question is
        // confirmed.
        QCOMPARE(int(page->shownCodes().size()), 10);
        press(yes);
        QTRY_COMPARE(int(page->shownCodes().size()), 9);
        h.root().undoDeleteManager().undo(h.root().undoDeleteManager().pendingAction()->id);
        QTRY_COMPARE(int(page->shownCodes().size()), 10);
        QVERIFY(h.bodiesTo(QStringLiteral("/v1/vendor/qr-codes/") + id, QStringLiteral("DELETE")).isEmpty());
        // The new code's sheet over the list.
        QVERIFY(runQrDialOption(h, QStringLiteral("QR جدید")));
        QTRY_VERIFY(h.find<qr::QrCodeForm>(QStringLiteral("qr_code_form")));
        h.find<qr::QrCodeForm>(QStringLiteral("qr_code_form"))
            ->findChild<AppSelectInputField *>(QStringLiteral("qr_form_type"))
            ->choose(QStringLiteral("table_group"));
        QTRY_VERIFY(h.find<AppSelectInputField>(QStringLiteral("cascading_branch_select")) &&
                    h.find<AppSelectInputField>(QStringLiteral("cascading_branch_select"))->items().size() > 1);
        h.find<AppSelectInputField>(QStringLiteral("cascading_branch_select"))->choose(standin::kBranchCenterId);
        // Collects what the scope part of the form shows, so a failed wait for the section field
        // says what was there instead.
        const auto scopeText = [&] {
            QStringList out;
            if (auto *scope = h.find<QWidget>(QStringLiteral("qr_form_scope")))
                for (QLabel *l : scope->findChildren<QLabel *>())
                    out << l->text();
            return out.join(u'|');
        };
        QTRY_VERIFY2(h.find<AppSelectInputField>(QStringLiteral("qr_form_section")), qPrintable(scopeText()));
        QCOMPARE(h.find<AppSelectInputField>(QStringLiteral("qr_form_section"))->dialogTitle(),
                 QStringLiteral("انتخاب بخش میزها"));
        shootAll(&h.window, QStringLiteral("qr_new_sheet"));
        // One title and one close button: the form's own, not the sheet's as well.
        QVERIFY(!h.find<QWidget>(QStringLiteral("qiro_bottom_sheet_close")));
        QVERIFY(h.find<QWidget>(QStringLiteral("qr_form_sheet_title")));
        // Leaving with changes through its close button asks first; "ادامه ویرایش" keeps the form.
        press(h.find<QAbstractButton>(QStringLiteral("qr_form_close")));
        AppConfirmDialog *leave = nullptr;
        QTRY_VERIFY((leave = h.find<AppConfirmDialog>(QStringLiteral("app_confirm_dialog"))));
        QCOMPARE(leave->titleLabel()->text(), QStringLiteral("خروج بدون ذخیره"));
        QCOMPARE(leave->confirmButton()->text(), QStringLiteral("لغو تغییرات"));
        press(leave->cancelButton());
        QTRY_VERIFY(!h.find<AppConfirmDialog>(QStringLiteral("app_confirm_dialog")));
        QVERIFY(h.find<qr::QrCodeForm>(QStringLiteral("qr_code_form")));
        // Asked again once the first question has gone.
        QVERIFY(QTest::qWaitFor([&] {
            if (!(leave = h.find<AppConfirmDialog>(QStringLiteral("app_confirm_dialog"))))
                press(h.find<QAbstractButton>(QStringLiteral("qr_form_close")));
            return leave != nullptr;
        }));
        press(leave->confirmButton());
        QTRY_VERIFY(!h.find<qr::QrCodeForm>(QStringLiteral("qr_code_form")));
        QVERIFY(h.bodiesTo(QStringLiteral("/v1/vendor/qr-codes"), QStringLiteral("POST")).isEmpty());
    }

    // A card opens the code's sheet: the list's copy at once, the cloud's
    // fresh copy once it comes, or the list's still when that read fails;
    // its "ویرایش QR" opens the edit form of the list's code.
    void qrCardOpensItsDetailSheet_data() {
        QTest::addColumn<bool>("detailFails");
        QTest::newRow("fresh copy") << false;
        QTest::newRow("read fails") << true;
    }
    void qrCardOpensItsDetailSheet() {
        QFETCH(bool, detailFails);
        Harness h;
        h.signIn();
        qr::QrCodesPage *page = openCodes(h);
        QVERIFY(page);
        // A copy of the list's version, taken before the cloud's is renamed. The two names then
        // tell which copy the sheet is showing.
        const qr::QrCode code = page->shownCodes().front();
        const QString path = QStringLiteral("/v1/vendor/qr-codes/") + code.id;
        const QString renamed = QStringLiteral("میز ورودی");
        if (detailFails) {
            h.cloud->fake().failNext(path, 500, 1, {}, QStringLiteral("GET"));
        } else {
            // Renames the code at the cloud behind the list's back. The type, branch, section and
            // table are sent along unchanged, so that only the name differs.
            qr::QrCodePayload payload;
            payload.name = renamed;
            payload.type = code.type;
            payload.branchId = code.branchId;
            payload.tableGroupId = code.tableGroupId;
            payload.tableId = code.tableId;
            qiro::common::waitFor(h.root().qrCodesModule().codes().update(code.id, payload));
        }
        tap(h.find<QWidget>(QStringLiteral("qr_row_") + code.id));
        QWidget *sheet = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (sheet = h.find<QWidget>(QStringLiteral("qr_detail_sheet"))); }, 5000));
        const auto shows = [&](const QString &text) {
            for (QLabel *l : sheet->findChildren<QLabel *>())
                if (l->text() == text) return true;
            return false;
        };
        // Waits until the fresh copy has been asked for. In the failing row the name check then
        // comes after that read was made, not before it.
        QVERIFY(
            QTest::qWaitFor([&] { return !h.cloud->fake().requestsTo(path, QStringLiteral("GET")).isEmpty(); }, 5000));
        QTRY_VERIFY(shows(qiro::common::toPersianDigits(detailFails ? code.name : renamed)));
        QVERIFY(shows(QStringLiteral("مشخصات فنی QR")));
        QVERIFY(h.find<QWidget>(QStringLiteral("qr_detail_export")));
        shootAll(&h.window,
                 detailFails ? QStringLiteral("qr_detail_sheet_list_copy") : QStringLiteral("qr_detail_sheet"));
        press(h.find<QAbstractButton>(QStringLiteral("qr_detail_sheet_edit")));
        QTRY_VERIFY(h.find<qr::QrCodeForm>(QStringLiteral("qr_code_form")));
        QVERIFY(h.find<qr::QrCodeForm>(QStringLiteral("qr_code_form"))->isEditing());
        // The edit form takes the sheet's place; the two do not remain stacked.
        QTRY_VERIFY(!h.find<QWidget>(QStringLiteral("qr_detail_sheet")));
    }

    // A first page that does not come: offline, the offline view; refused,
    // the error with its retry. Either way the list comes once the cloud
    // answers, and a pull brings a code added meanwhile.
    void qrListFirstPageStates_data() {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("view");
        QTest::newRow("offline") << true << QStringLiteral("qr_list_offline");
        QTest::newRow("refused") << false << QStringLiteral("qr_list_error");
    }
    void qrListFirstPageStates() {
        QFETCH(bool, offline);
        QFETCH(QString, view);
        Harness h;
        h.signIn();
        // Both rows start from the same refused first read, with only one failure armed. The
        // offline row cuts the cloud afterwards, so it also checks that the view changes from the
        // error to the offline one.
        h.cloud->fake().failNext(QStringLiteral("/v1/vendor/qr-codes"), 503, 1,
                                 QByteArray(R"({"message":"سرویس موقتاً در دسترس نیست."})"), QStringLiteral("GET"));
        h.view->router().go(QStringLiteral("/qr-codes"));
        qr::QrCodesPage *page = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                page = h.find<qr::QrCodesPage>(QStringLiteral("qr_codes_page"));
                QWidget *error = page ? h.find<QWidget>(QStringLiteral("qr_list_error")) : nullptr;
                return error && error->isVisible();
            },
            15000));
        if (offline) {
            qiro::testkit::setStandInReachable(*h.cloud, false);
            // Makes the service notice the cut right away instead of at its next own check. The
            // number of tries is limited so that the test cannot hang here.
            for (int i = 0; i < 50 && h.root().networkService().cloudAvailable(); ++i)
                qiro::common::waitFor(h.root().networkService().checkReachability(false));
        }
        QVERIFY(QTest::qWaitFor(
            [&] {
                QWidget *shown = h.find<QWidget>(view);
                return shown && shown->isVisible();
            },
            15000));
        // One view at a time: the offline view shows in the offline row and must be hidden in the
        // refused one.
        QCOMPARE(h.find<QWidget>(QStringLiteral("qr_list_offline"))->isVisible(), offline);
        QVERIFY(page->codes().empty());
        const auto toTheList = [&] {
            QScrollBar *bar = h.find<QScrollArea>(QStringLiteral("qr_list_scroll"))->verticalScrollBar();
            bar->setValue(bar->maximum());
        };
        // Cuts the leading "qr_" off the view's name, so the screenshots are called list_offline
        // and list_error.
        shootAll(&h.window, view.mid(3), toTheList);
        if (offline) {
            qiro::testkit::setStandInReachable(*h.cloud, true);
            for (int i = 0; i < 50 && !h.root().networkService().cloudAvailable(); ++i)
                qiro::common::waitFor(h.root().networkService().checkReachability(false));
            // After the cloud is back the offline row reloads the page itself, while the other row
            // uses the error's own button. Both must end with the full count of 13.
            qiro::common::waitFor(page->reload());
        } else {
            press(h.find<QAbstractButton>(QStringLiteral("qr_list_retry")));
        }
        QVERIFY(QTest::qWaitFor([&] { return !page->codes().empty(); }, 10000));
        QTRY_VERIFY(!h.find<QWidget>(view)->isVisible());
        QCOMPARE(h.find<QLabel>(QStringLiteral("qr_count"))->text(), QStringLiteral("۱۳ کد QR"));
        // A code made elsewhere shows after a pull.
        qr::QrCodePayload payload;
        payload.name = QStringLiteral("پوستر ورودی");
        payload.type = QStringLiteral("branch");
        payload.branchId = standin::kBranchCenterId;
        qiro::common::waitFor(h.root().qrCodesModule().codes().create(payload));
        // Runs the refresh the pull gesture stands for. The code was created through the
        // repository, so the list has no other word of it.
        qiro::common::waitFor(page->listPage()->scaffold()->refreshIndicator()->refresh());
        QTRY_COMPARE(h.find<QLabel>(QStringLiteral("qr_count"))->text(), QStringLiteral("۱۴ کد QR"));
    }

    void scannedTextGivesTheLabelsCode_data() {
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<QString>("code");
        QTest::newRow("landing link with a query")
            << QStringLiteral("https://menu.qiro.ir/qr/QRO-8KM72P?utm=poster") << QStringLiteral("QRO-8KM72P");
        // The path holds the marker twice, and what follows its last occurrence is the code.
        QTest::newRow("the last /qr/ wins")
            << QStringLiteral("https://a/qr/x/qr/QRO-4TX19Q") << QStringLiteral("QRO-4TX19Q");
        QTest::newRow("bare code, spaces") << QStringLiteral("  QRO-7WB55L ") << QStringLiteral("QRO-7WB55L");
        // A query is cut off even when the scanned text is a bare code and no address.
        QTest::newRow("query only") << QStringLiteral("QRO-5VN84C?x=1") << QStringLiteral("QRO-5VN84C");
    }
    void scannedTextGivesTheLabelsCode() {
        QFETCH(QString, scanned);
        QFETCH(QString, code);
        QCOMPARE(qr::QrClaimSheet::codeFromScan(scanned), code);
    }

    void claimALabelByCodeAndByScanning() {
        // Filled by the factory when the claim sheet asks for a scanner. It turns null again when
        // that scanner is destroyed, so the test cannot feed a scanner that has gone.
        QPointer<qiro::app::FakeBarcodeScanner> scanner;
        Harness h;
        // The factory is shared by the whole process and captures a local by reference. It is set
        // before the sheet can open and is taken back further down, once scanning is done.
        qiro::app::BarcodeScanner::setFactory([&scanner] {
            auto s = std::make_unique<qiro::app::FakeBarcodeScanner>();
            scanner = s.get();
            return std::unique_ptr<qiro::app::BarcodeScanner>(std::move(s));
        });
        h.signIn();
        qr::QrCodesPage *page = openCodes(h);
        QVERIFY(page);
        QSignalSpy finished(page, &qr::QrCodesPage::finished);
        // Opens the sheet through the page's dial, as each claim in this test does. A missing
        // option gives null and fails at the caller.
        const auto openSheet = [&]() -> qr::QrClaimSheet * {
            if (!runQrDialOption(h, QStringLiteral("اتصال کد QR فیزیکی"))) return nullptr;
            return h.find<qr::QrClaimSheet>(QStringLiteral("qr_claim_sheet"));
        };
        // By its code: checked before anything is sent, then a table of the shell's branch.
        qr::QrClaimSheet *sheet = openSheet();
        QVERIFY(sheet);
        // Nothing is entered yet, so the sheet has to stop at its own check of the code. The table
        // is asked for only after the code is there.
        qiro::common::waitFor(sheet->submit());
        QCOMPARE(sheet->errorText(), QStringLiteral("لطفاً کد QR فیزیکی را وارد یا اسکن کنید."));
        // Typed with blanks on both sides; the request checked below carries the code without
        // them.
        h.find<QLineEdit>(QStringLiteral("qr_claim_code"))->setText(QStringLiteral(" QRO-8KM72P "));
        qiro::common::waitFor(sheet->submit());
        QCOMPARE(sheet->errorText(), QStringLiteral("لطفاً میز مورد نظر را انتخاب کنید."));
        AppSelectInputField *table = nullptr;
        // Waits for more than four tables, because the fifth is the one chosen below and indexing
        // a shorter list would be out of range.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return (table = h.find<AppSelectInputField>(QStringLiteral("qr_claim_table"))) &&
                       table->items().size() > 4;
            },
            10000));
        const QString tableId = table->items().at(4).value;
        table->choose(tableId);
        // An empty name takes the table's.
        QCOMPARE(h.find<QLineEdit>(QStringLiteral("qr_claim_name"))->text(), table->items().at(4).label);
        shootAll(&h.window, QStringLiteral("qr_claim_sheet"));
        press(h.find<QAbstractButton>(QStringLiteral("qr_claim_submit")));
        QVERIFY(finished.wait(10000));
        QVERIFY(finished.last().first().toString().contains(QStringLiteral("QRO-8KM72P")));
        QTRY_VERIFY(!h.find<qr::QrClaimSheet>(QStringLiteral("qr_claim_sheet")));
        const Json first = h.bodiesTo(QStringLiteral("/v1/vendor/qr-codes/claim"), QStringLiteral("POST")).last();
        QCOMPARE(first["code"], Json("QRO-8KM72P"));
        QCOMPARE(first["table_id"], Json(tableId.toStdString()));
        QCOMPARE(first["branch_id"], Json(standin::kBranchCenterId.toStdString()));
        // The reload after a claim goes back to the first page, so the list is paged to its end
        // again before counting 13 + 1.
        loadEveryCode(page);
        QCOMPARE(int(page->codes().size()), 14);
        // Again: the cloud refuses, says why under the sheet's title, and keeps what was entered.
        sheet = openSheet();
        QVERIFY(sheet);
        // A branch code needs no table, so the sheet's own checks pass and the refusal really
        // comes from the cloud.
        sheet->setType(QStringLiteral("branch"));
        h.find<QLineEdit>(QStringLiteral("qr_claim_code"))->setText(QStringLiteral("QRO-8KM72P"));
        qiro::common::waitFor(sheet->submit());
        QCOMPARE(sheet->errorText(), QStringLiteral("این کد قبلاً استفاده شده است."));
        QCOMPARE(h.find<QLineEdit>(QStringLiteral("qr_claim_code"))->text(), QStringLiteral("QRO-8KM72P"));
        // The sheet has to be ready for another try after a refusal; left in its submitting state
        // it could not be used again.
        QVERIFY(!sheet->isSubmitting());
        // By scanning a printed label: the code lands in its field.
        QTemporaryDir dir;
        const QString label = dir.filePath(QStringLiteral("label.png"));
        // A plain design without a logo keeps the whole code visible for the reader. The label's
        // text carries a query, which must not end up in the code field.
        qr::QrDesignConfig plain;
        plain.logo.enabled = false;
        QVERIFY(
            qr::renderQrImage(QStringLiteral("https://menu.qiro.ir/qr/QRO-4TX19Q?src=label"), plain, 400).save(label));
        press(h.find<QAbstractButton>(QStringLiteral("qr_claim_scan")));
        // The scanner is created after the press, so its pointer is waited for before an image is
        // fed to it.
        QVERIFY(QTest::qWaitFor([&] { return !scanner.isNull(); }, 10000));
        QVERIFY(scanner->feedImageFile(label));
        QTRY_COMPARE(h.find<QLineEdit>(QStringLiteral("qr_claim_code"))->text(), QStringLiteral("QRO-4TX19Q"));
        press(h.find<QAbstractButton>(QStringLiteral("qr_claim_submit")));
        QVERIFY(finished.wait(10000));
        QVERIFY(finished.last().first().toString().contains(QStringLiteral("QRO-4TX19Q")));
        qiro::app::BarcodeScanner::setFactory({});
        // For a section, and for the whole venue (its branch, if held, still goes).
        struct Claim {
            const char *label, *type;
            QString target;
            QStringList keys;
        };
        const QList<Claim> claims{
            {"QRO-7WB55L", "table_group", QStringLiteral("tgr-0002"), {"branch_id", "code", "table_group_id", "type"}},
            {"QRO-5VN84C", "venue", QString(), {"branch_id", "code", "type"}},
        };
        for (const Claim &c : claims) {
            sheet = openSheet();
            QVERIFY(sheet);
            sheet->setType(QString::fromLatin1(c.type));
            if (!c.target.isEmpty()) {
                AppSelectInputField *section = nullptr;
                QVERIFY(QTest::qWaitFor(
                    [&] {
                        return (section = h.find<AppSelectInputField>(QStringLiteral("qr_claim_section"))) &&
                               !section->items().isEmpty();
                    },
                    10000));
                section->choose(c.target);
            } else {
                // Switching to the venue takes the section field away. It is waited for so that
                // the claim is not sent with the old scope's field still on show.
                QTRY_VERIFY(!h.find<QWidget>(QStringLiteral("qr_claim_section")));
            }
            h.find<QLineEdit>(QStringLiteral("qr_claim_code"))->setText(QString::fromLatin1(c.label));
            press(h.find<QAbstractButton>(QStringLiteral("qr_claim_submit")));
            QVERIFY(finished.wait(10000));
            QVERIFY2(finished.last().first().toString().contains(QString::fromLatin1(c.label)),
                     qPrintable(finished.last().first().toString()));
            const Json body = h.bodiesTo(QStringLiteral("/v1/vendor/qr-codes/claim"), QStringLiteral("POST")).last();
            // Compares the full set of keys, so a target left over from another scope would fail
            // the row even if the expected values were right.
            QCOMPARE(keysOf(body), c.keys);
            if (!c.target.isEmpty()) QCOMPARE(body["table_group_id"], Json(c.target.toStdString()));
        }
    }
};

QTEST_MAIN(TablesPagesTest)
#include "tst_tables_pages.moc"
