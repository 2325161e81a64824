// The inventory's pages and sheets driven through the real composition root
// and router against the stand-in cloud: what each write sends, refusals
// under their fields, delete with undo, paging, and the screenshots.

#include "inventory_harness.h"

#include "common/async/spawn.h"

#include "features/inventory/module/inventory_module.h"
#include "features/inventory/presentation/ingredients_list_page.h"
#include "features/inventory/presentation/inventory_dashboard_page.h"
#include "features/inventory/presentation/inventory_sheets.h"
#include "features/inventory/presentation/stock_sheets.h"
#include "features/inventory/state/inventory_state.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/widgets/app_button.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>

using namespace inventory_test;
namespace inv = qiro::app::inventory;

Q_DECLARE_METATYPE(Json)

namespace {

void click(QWidget *w) {
    QVERIFY2(w, "no widget");
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    QApplication::processEvents();
}

void typeInto(Harness &h, const QString &name, const QString &text) {
    auto *field = h.find<AppTextField>(name);
    QVERIFY2(field, qPrintable(name));
    field->controller()->setText(text);
    QApplication::processEvents();
}

template <class T>
T *waitFor(Harness &h, const QString &name, int ms = 10000) {
    T *found = nullptr;
    QTest::qWaitFor([&] { return (found = h.find<T>(name)) != nullptr && found->isVisible(); }, ms);
    return found;
}

QString labelText(Harness &h, const QString &name) {
    auto *l = h.find<QLabel>(name);
    return l ? l->text() : QString();
}

inv::InventoryDashboardPage *openDashboard(Harness &h, const QString &route) {
    h.view->router().go(route);
    auto *page = waitFor<inv::InventoryDashboardPage>(h, QStringLiteral("inventory_dashboard_page"));
    if (!page) return nullptr;
    QTest::qWaitFor([&] { return h.find<QWidget>(QStringLiteral("inventory_loading")) == nullptr; }, 10000);
    return page;
}

} // namespace

class InventoryPagesTest : public QObject {
    Q_OBJECT

private slots:
    void dashboardTabsFromTheRoute_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("tab");
        QTest::newRow("stock") << "/inventory" << int(inv::InventoryTab::stock);
        QTest::newRow("shipments") << "/inventory?tab=shipments" << int(inv::InventoryTab::transfers);
        QTest::newRow("analytics is no tab") << "/inventory?tab=analytics" << int(inv::InventoryTab::stock);
        QTest::newRow("transactions path") << "/inventory/transactions" << int(inv::InventoryTab::transactions);
    }
    void dashboardTabsFromTheRoute() {
        QFETCH(QString, route);
        QFETCH(int, tab);
        Harness h;
        h.signIn();
        auto *page = openDashboard(h, route);
        QVERIFY(page);
        QCOMPARE(int(page->selectedTab()), tab);
        QTRY_COMPARE_WITH_TIMEOUT(page->resolvedBranchId(), standin::kBranchCenterId, 10000);
    }

    // Stock with its decimals, the ledger grouped by order, load more, and the screenshots.
    void dashboardShowsTheBranch() {
        Harness h;
        h.signIn();
        auto *page = openDashboard(h, QStringLiteral("/inventory"));
        QVERIFY(page);
        QVERIFY(waitFor<QWidget>(h, QStringLiteral("inventory_stock_row_ing-salt")));
        QCOMPARE(labelText(h, QStringLiteral("inventory_stock_price_ing-salt")),
                 QStringLiteral("قیمت اولیه: ۰٫۴ تومان"));
        shootAll(&h.window, QStringLiteral("dashboard_stock"));
        page->selectTab(inv::InventoryTab::transfers);
        QVERIFY(waitFor<QWidget>(h, QStringLiteral("inventory_transfers_tab")));
        shootAll(&h.window, QStringLiteral("dashboard_transfers"));

        page->selectTab(inv::InventoryTab::transactions);
        QVERIFY(waitFor<QWidget>(h, QStringLiteral("inventory_transactions_tab")));
        QTRY_VERIFY_WITH_TIMEOUT(h.find<AppButton>(QStringLiteral("inventory_transactions_more")), 10000);
        inv::TransactionsList &tx =
            h.root().inventoryModule().state().transactions({standin::kBranchCenterId, std::nullopt, false});
        QCOMPARE(int(tx.valueOrNull()->items.size()), 20);
        bool orderTitle = false;
        for (QLabel *l : h.window.findChildren<QLabel *>())
            orderTitle = orderTitle || l->text().startsWith(QStringLiteral("مصرف سفارش شماره "));
        QVERIFY(orderTitle);
        shootAll(&h.window, QStringLiteral("dashboard_transactions"));
        click(h.find<AppButton>(QStringLiteral("inventory_transactions_more")));
        QTRY_COMPARE_WITH_TIMEOUT(int(tx.valueOrNull()->items.size()), 40, 10000);
        const auto asked =
            h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/branches/brn-0001/inventory/transactions"));
        QCOMPARE(asked.last().queryValue(u"page"), QStringLiteral("2"));

        // The inbound filter leaves price set-ups out.
        page->setTransactionType(QStringLiteral("inbound"));
        QTRY_VERIFY_WITH_TIMEOUT(
            h.cloud->fake()
                    .requestsTo(QStringLiteral("/v1/vendor/branches/brn-0001/inventory/transactions"))
                    .last()
                    .queryValue(u"exclude_price_setups") == QLatin1String("1"),
            10000);
    }

    // Counting a row sends the counted stock; its price only when its text changed.
    void adjustmentSendsWhatChanged_data() {
        QTest::addColumn<QString>("price");
        QTest::addColumn<Json>("expected");
        QTest::newRow("count only") << QString()
                                    << Json::parse(R"({"ingredient_id": "ing-salt", "quantity_on_hand": 2500.0})");
        QTest::newRow("new price") << QStringLiteral("۰٫۵")
                                   << Json::parse(R"({"ingredient_id": "ing-salt", "unit_price": 0.5,
                                                      "quantity_on_hand": 2500.0})");
    }
    void adjustmentSendsWhatChanged() {
        QFETCH(QString, price);
        QFETCH(Json, expected);
        Harness h;
        h.signIn();
        QVERIFY(openDashboard(h, QStringLiteral("/inventory")));
        click(waitFor<QWidget>(h, QStringLiteral("inventory_stock_row_ing-salt")));
        QVERIFY(waitFor<QWidget>(h, QStringLiteral("inventory_adjustment_sheet")));
        QCOMPARE(h.find<AppTextField>(QStringLiteral("adjustment_price"))->text(), QStringLiteral("۰٫۴"));
        if (price.isEmpty()) shootAll(&h.window, QStringLiteral("adjustment_sheet"));
        typeInto(h, QStringLiteral("adjustment_quantity"), QStringLiteral("۲٬۵۰۰"));
        if (!price.isEmpty()) typeInto(h, QStringLiteral("adjustment_price"), price);
        click(h.find<AppButton>(QStringLiteral("adjustment_save")));
        const QString path = QStringLiteral("/v1/vendor/branches/brn-0001/inventory/adjustments");
        QVERIFY(h.cloud->fake().waitForRequest(path));
        QCOMPARE(h.bodiesTo(path, QStringLiteral("POST")).first(), expected);
        // The sheet closes and the row shows the counted stock.
        QTRY_VERIFY_WITH_TIMEOUT(!h.find<QWidget>(QStringLiteral("inventory_adjustment_sheet")), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(labelText(h, QStringLiteral("inventory_stock_quantity_ing-salt")),
                                  QStringLiteral("۲٬۵۰۰ گرم"), 10000);
    }

    // A new ingredient priced per kilogram, then an edit of its name only, a
    // refusal under its field and a delete that waits for the undo time.
    void ingredientFormWrites() {
        Harness h;
        h.signIn();
        h.view->router().go(QStringLiteral("/ingredients"));
        QVERIFY(waitFor<QWidget>(h, QStringLiteral("ingredient_card_ing-rice")));
        shootAll(&h.window, QStringLiteral("ingredients_list"));
        click(h.find<QWidget>(QStringLiteral("ingredients_add")));
        QVERIFY(waitFor<QWidget>(h, QStringLiteral("ingredient_form_sheet")));
        typeInto(h, QStringLiteral("ingredient_form_name"), QStringLiteral(" آرد نول "));
        click(waitFor<AppSelectableChip>(h, QStringLiteral("ingredient_form_category_uc-weight")));
        click(waitFor<AppSelectableChip>(h, QStringLiteral("ingredient_form_scale_us-kilo")));
        typeInto(h, QStringLiteral("ingredient_form_price_brn-0001"), QStringLiteral("۴۵٬۰۰۰"));
        shootAll(&h.window, QStringLiteral("ingredient_form_new"));
        click(h.find<AppButton>(QStringLiteral("ingredient_form_save")));
        QVERIFY(h.cloud->fake().waitForRequest(QStringLiteral("/v1/vendor/ingredients"), 10000, 1));
        QTRY_VERIFY_WITH_TIMEOUT(
            !h.bodiesTo(QStringLiteral("/v1/vendor/ingredients"), QStringLiteral("POST")).isEmpty(), 10000);
        QCOMPARE(h.bodiesTo(QStringLiteral("/v1/vendor/ingredients"), QStringLiteral("POST")).first(),
                 Json::parse(R"({"name": "آرد نول", "unit_category_id": "uc-weight", "is_infinite": false,
                     "branch_prices": [{"branch_id": "brn-0001", "unit_price": 45.0}], "unit_price": 45.0})"));
        QTRY_VERIFY_WITH_TIMEOUT(!h.find<QWidget>(QStringLiteral("ingredient_form_sheet")), 10000);

        // Salt: only its name changes; no branch price goes (0.4 stays 0.4).
        auto *list = h.find<inv::IngredientsListPage>(QStringLiteral("ingredients_list_page"));
        QVERIFY(list);
        list->openForm(QStringLiteral("ing-salt"));
        QVERIFY(waitFor<QWidget>(h, QStringLiteral("ingredient_form_sheet")));
        QCOMPARE(h.find<AppTextField>(QStringLiteral("ingredient_form_price_brn-0001"))->text(), QStringLiteral("۰٫۴"));
        shootAll(&h.window, QStringLiteral("ingredient_form_edit"));
        typeInto(h, QStringLiteral("ingredient_form_name"), QStringLiteral("آرد نول")); // taken: refused
        click(h.find<AppButton>(QStringLiteral("ingredient_form_save")));
        auto *name = h.find<AppTextField>(QStringLiteral("ingredient_form_name"));
        QTRY_VERIFY_WITH_TIMEOUT(name->shownError().has_value(), 10000);
        QCOMPARE(*name->shownError(),
                 QStringLiteral("ماده اولیه‌ای با این نام وجود دارد."));
        typeInto(h, QStringLiteral("ingredient_form_name"), QStringLiteral("نمک دریا"));
        click(h.find<AppButton>(QStringLiteral("ingredient_form_save")));
        QTRY_VERIFY_WITH_TIMEOUT(!h.find<QWidget>(QStringLiteral("ingredient_form_sheet")), 10000);
        const QList<Json> puts = h.bodiesTo(QStringLiteral("/v1/vendor/ingredients/ing-salt"), QStringLiteral("PUT"));
        QCOMPARE(puts.size(), 2);
        QCOMPARE(puts.last(), Json::parse(R"({"name": "نمک دریا", "unit_category_id": "uc-weight",
                                              "is_infinite": false})"));

        // Delete with undo: nothing goes before the undo time ends.
        list->openForm(QStringLiteral("ing-onion"));
        QVERIFY(waitFor<QWidget>(h, QStringLiteral("ingredient_form_sheet")));
        click(h.find<AppButton>(QStringLiteral("ingredient_form_delete")));
        auto *confirm = waitFor<AppConfirmDialog>(h, QString());
        QVERIFY(confirm);
        click(confirm->confirmButton());
        QTRY_VERIFY_WITH_TIMEOUT(!h.find<QWidget>(QStringLiteral("ingredient_form_sheet")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!h.find<QWidget>(QStringLiteral("ingredient_card_ing-onion")), 10000);
        const QString onion = QStringLiteral("/v1/vendor/ingredients/ing-onion");
        h.clock.advance(std::chrono::milliseconds(5000));
        QApplication::processEvents();
        QVERIFY(h.cloud->fake().requestsTo(onion, QStringLiteral("DELETE")).isEmpty());
        h.clock.advance(std::chrono::milliseconds(500));
        QVERIFY(h.cloud->fake().waitForRequest(onion));
        QCOMPARE(int(h.cloud->fake().requestsTo(onion, QStringLiteral("DELETE")).size()), 1);
    }

    // Save waits for the picture; a new pick drops the earlier staged id.
    void pictureUpload() {
        Harness h;
        h.signIn();
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString path = h.dir.filePath(QStringLiteral("salt.png"));
        image.save(path);
        h.picker->answers << PickedImageFile{path} << PickedImageFile{path};
        inv::InventoryModule &module = h.root().inventoryModule();
        const std::function<QWidget *()> builder = [&] {
            inv::Ingredient salt;
            salt.id = QStringLiteral("ing-salt");
            salt.name = QStringLiteral("نمک");
            salt.unitCategoryId = QStringLiteral("uc-weight");
            return new inv::IngredientFormSheet(module.pageDeps({}, std::nullopt), salt);
        };
        QWidget *host = h.view;
        qiro::common::spawn([host, builder]() -> QCoro::Task<void> { co_await QiroBottomSheet::show(host, builder); },
                            QStringLiteral("form"));
        auto *sheet = waitFor<inv::IngredientFormSheet>(h, QStringLiteral("ingredient_form_sheet"));
        QVERIFY(sheet);
        qiro::common::spawn(sheet->pickPicture(), QStringLiteral("pick"));
        QTRY_VERIFY_WITH_TIMEOUT(sheet->isUploading(), 5000);
        QVERIFY(!sheet->saveButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->isUploading(), 10000);
        QVERIFY(sheet->stagedUploadId().has_value());
        QVERIFY(sheet->saveButton()->isEnabled());
        const QString first = *sheet->stagedUploadId();
        qiro::common::spawn(sheet->pickPicture(), QStringLiteral("pick again"));
        QTRY_VERIFY_WITH_TIMEOUT(sheet->isUploading(), 5000);
        QVERIFY(!sheet->stagedUploadId().has_value());
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->isUploading(), 10000);
        const QString second = *sheet->stagedUploadId();
        QVERIFY(second != first);
        click(sheet->saveButton());
        const QString salt = QStringLiteral("/v1/vendor/ingredients/ing-salt");
        QTRY_VERIFY_WITH_TIMEOUT(!h.bodiesTo(salt, QStringLiteral("PUT")).isEmpty(), 10000);
        QCOMPARE(h.bodiesTo(salt, QStringLiteral("PUT")).first()["staged_upload_id"], Json(second.toStdString()));
    }

    // A document switched from transfer back to inbound sends no destination,
    // picks an ingredient past the first hundred, and carries its key.
    void stockDocumentSendsItsOwnType() {
        Harness h;
        h.signIn();
        qiro::testkit::addStandInIngredients(*h.cloud, 120, QStringLiteral("قلم انبار "));
        QVERIFY(openDashboard(h, QStringLiteral("/inventory")));
        click(waitFor<QWidget>(h, QStringLiteral("inventory_new_document")));
        auto *sheet = waitFor<inv::StockDocumentSheet>(h, QStringLiteral("stock_document_sheet"));
        QVERIFY(sheet);
        click(waitFor<AppSelectableChip>(h, QStringLiteral("stock_document_type_transfer")));
        click(waitFor<AppSelectableChip>(h, QStringLiteral("stock_document_destination_brn-0002")));
        shootAll(&h.window, QStringLiteral("stock_document_sheet"));
        click(waitFor<AppSelectableChip>(h, QStringLiteral("stock_document_type_inbound")));
        auto *search = h.find<QLineEdit>(QStringLiteral("stock_document_line_0_ingredient_search"));
        QVERIFY(search);
        // Quick-create of a name that exists past the first hundred picks that one: no duplicate.
        auto *picker = h.find<inv::StockIngredientPicker>(QStringLiteral("stock_document_line_0_ingredient"));
        QVERIFY(picker);
        qiro::common::spawn(picker->quickCreate(QStringLiteral("قلم انبار 118")), QStringLiteral("quick create"));
        QTRY_VERIFY_WITH_TIMEOUT(picker->selected().has_value(), 10000);
        QCOMPARE(picker->selected()->id, QStringLiteral("ing-bulk-0118"));
        QVERIFY(h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/ingredients"), QStringLiteral("POST")).isEmpty());
        search->setText(QStringLiteral("قلم انبار 117"));
        click(waitFor<AppButton>(h, QStringLiteral("stock_document_line_0_ingredient_option_ing-bulk-0117")));
        typeInto(h, QStringLiteral("stock_document_line_0_quantity"), QStringLiteral("۳"));
        click(waitFor<AppSelectableChip>(h, QStringLiteral("stock_document_line_0_scale_us-kilo")));
        typeInto(h, QStringLiteral("stock_document_line_0_cost"), QStringLiteral("۲۰٬۰۰۰"));
        click(h.find<AppButton>(QStringLiteral("stock_document_save")));
        const QString path = QStringLiteral("/v1/vendor/branches/brn-0001/inventory/transfers");
        QTRY_VERIFY_WITH_TIMEOUT(!h.bodiesTo(path, QStringLiteral("POST")).isEmpty(), 10000);
        QCOMPARE(
            h.bodiesTo(path, QStringLiteral("POST")).first(),
            Json::parse(R"({"type": "inbound", "items": [{"ingredient_id": "ing-bulk-0117", "unit_scale_id": "us-kilo",
                     "scale_name": "کیلوگرم", "scale_quantity": 3.0, "scale_multiplier": 1000.0, "quantity": 3000.0,
                     "unit_cost": 20.0}]})"));
        QVERIFY(!h.cloud->fake().requestsTo(path, QStringLiteral("POST")).first().header("Idempotency-Key").isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!h.find<QWidget>(QStringLiteral("stock_document_sheet")), 10000);
    }

    void analyticsPage() {
        Harness h;
        h.signIn();
        h.view->router().go(QStringLiteral("/inventory/analytics?branchId=brn-0001"));
        QVERIFY(waitFor<QWidget>(h, QStringLiteral("inventory_analytics_capital"), 15000));
        QVERIFY(h.find<QWidget>(QStringLiteral("inventory_analytics_trend_chart")));
        shootAll(&h.window, QStringLiteral("analytics"));
    }
};

QTEST_MAIN(InventoryPagesTest)
#include "tst_inventory_pages.moc"
