/*
 * Renders select fields in several states, and the picker dialog opened over them, to screenshots
 * in the themes and widths that addScreenshotRows supplies. The fields function builds the page:
 * shootComponent shoots it alone, and shootThemedWindow uses it as the backdrop on which the
 * callback from openPicker opens the dialog. Fields and dialog both take their items from
 * tables(), so the preselected ids refer to the same list.
 */
#include <QApplication>
#include <QtTest>

#include "../components/screenshot_util.h"
#include "common/fonts/fonts.h"
#include "shared/components/app_images.h"
#include "shared/components/search_select.h"
#include "shared/widgets/app_button.h"

using namespace qiro::app;

namespace {

// The rows cover a title too long for one line, an empty subtitle, no icon, and a widget made by a
// callback. The ids t1 to t4 serve as selected values below, so renaming one here would leave a
// field or dialog pointing at an unknown item.
QList<SearchSelectItem> tables() {
    return {
        {"t1", QStringLiteral("میز ۱"), QStringLiteral("سالن اصلی، ۴ نفره"), AppIcon::grid, {}},
        {"t2", QStringLiteral("میز ۲"), QStringLiteral("سالن اصلی، ۲ نفره"), AppIcon::grid, {}},
        {"t3",
         QStringLiteral("میز ۳ با نام بسیار بسیار طولانی که باید در یک خط کوتاه شود تا جا شود"),
         QStringLiteral("تراس"),
         AppIcon::grid,
         {}},
        {"t4", QStringLiteral("میز VIP"), QString(), AppIcon::grid, {}},
        {"t5", QStringLiteral("بیرون‌بر"), QString(), AppIcon::none, {}},
        {"u1", QStringLiteral("سارا محمدی"), QStringLiteral("گارسون"), AppIcon::none,
         [] { return static_cast<QWidget *>(new AppUserAvatar(QString(), QStringLiteral("سارا"), 32)); }},
    };
}

AppSelectInputField *field(QWidget *root, const QString &label, std::optional<QString> value) {
    auto *f = new AppSelectInputField(root);
    f->setLabel(label);
    f->setItems(tables());
    f->setValue(value);
    return f;
}

void fields(QWidget *root, QVBoxLayout *l) {
    l->addWidget(field(root, QStringLiteral("میز *"), std::nullopt));
    auto *chosen = field(root, QStringLiteral("میز"), QStringLiteral("t1"));
    chosen->setShowClear(true);
    l->addWidget(chosen);
    // This id matches no entry of tables(), so the field holds a value that has no title to show.
    l->addWidget(field(root, QStringLiteral("میز با مقدار ناشناخته"), QStringLiteral("raw-id-17")));
    auto *error = field(root, QStringLiteral("میز *"), std::nullopt);
    error->setErrorText(QStringLiteral("انتخاب میز الزامی است"));
    l->addWidget(error);
    auto *disabled = field(root, QStringLiteral("میز (غیرفعال)"), QStringLiteral("t3"));
    disabled->setShowClear(true);
    disabled->setEnabled(false);
    l->addWidget(disabled);
    auto *disabledEmpty = field(root, QStringLiteral("شعبه (غیرفعال)"), std::nullopt);
    disabledEmpty->setEnabled(false);
    l->addWidget(disabledEmpty);
}

QCoro::Task<std::optional<SearchSelectItem>> none(QWidget *, QString) { co_return std::nullopt; }

// The fields page with a picker over it, shot once the picker and its
// blurred backdrop have entered and its size has settled.
WindowShot pickerShot() {
    return {.height = 760,
            .shown = WindowShot::Shown::nothing,
            .settle = WindowShot::Settle::realTime,
            .settleMs = 300, // size animation
            .exitMs = 0};
}

// Opens the tables picker, `prepare` given its view before it settles.
std::function<void(QWidget *)> openPicker(std::function<void(SearchSelectDialogView *)> prepare, bool multi,
                                          bool withCreate) {
    // The lambda keeps its own copies of the arguments because it runs after openPicker has
    // returned. A wait that fails inside it returns from the lambda, not from shots().
    return [prepare = std::move(prepare), multi, withCreate](QWidget *win) {
        SearchSelectOptions o;
        if (withCreate) {
            o.onQuickCreate = none;
            o.quickCreateTooltip = QStringLiteral("افزودن میز");
        }
        QiroModalRoute *route =
            SearchSelectDialog::open(win, multi ? QStringList{"t2", "t4"} : QStringList{"t2"}, multi, tables(),
                                     QStringLiteral("جستجوی میز..."), QStringLiteral("انتخاب میز"), o);
        SearchSelectDialogView *v = SearchSelectDialog::viewOf(route);
        // The cast holds only while the view is a direct child of the blur modal; a wrapper widget
        // between them would make it null.
        auto *modal = qobject_cast<SearchSelectBlurModal *>(v->parentWidget());
        if (prepare) prepare(v);
        // The modal and the route animate separately, so both must reach 1.0 before the shot.
        // QTRY_COMPARE keeps the event loop running meanwhile, which lets the animations advance.
        QTRY_COMPARE(modal->animationValue(), 1.0);
        QTRY_COMPARE(route->animationValue(), 1.0);
    };
}

} // namespace

class TestSearchSelectScreenshots : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qiro::common::fonts::registerFonts();
        AppTheme::prewarm();
    }

    void shots_data() { addScreenshotRows(); }
    void shots() {
        QFETCH(bool, dark);
        QFETCH(int, width);
        QVERIFY(QFileInfo::exists(shootComponent(QStringLiteral("search_select_fields"), dark, width, fields)));
        shootThemedWindow(QStringLiteral("search_select_dialog_single"), dark, width, pickerShot(), fields,
                          openPicker({}, false, false));
        shootThemedWindow(QStringLiteral("search_select_dialog_multi"), dark, width, pickerShot(), fields,
                          openPicker({}, true, true));
        // The search text occurs in no title or subtitle of tables(), so the list has no match,
        // while withCreate offers quick creation.
        shootThemedWindow(
            QStringLiteral("search_select_dialog_empty"), dark, width, pickerShot(), fields,
            openPicker([](SearchSelectDialogView *v) { v->setSearchText(QStringLiteral("باغ")); }, false, true));
    }
};

QTEST_MAIN(TestSearchSelectScreenshots)
#include "tst_search_select_screenshots.moc"
