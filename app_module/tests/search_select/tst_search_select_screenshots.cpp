#include "qiro_test_paths.h"
#include <QApplication>
#include <QDir>
#include <QtTest>

#include "../components/screenshot_util.h"
#include "common/fonts/fonts.h"
#include "shared/components/app_images.h"
#include "shared/components/search_select.h"
#include "shared/widgets/app_button.h"

using namespace qiro::app;

namespace {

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

// Opens a picker over a small page and saves the window once it has settled.
void shootDialog(const QString &name, bool dark, int width, int height,
                 const std::function<void(SearchSelectDialogView *)> &prepare, bool multi, bool withCreate) {
    QWidget win;
    win.setLayoutDirection(Qt::RightToLeft);
    AppTheme::apply(&win, dark ? AppTheme::dark() : AppTheme::light());
    win.setAutoFillBackground(true);
    auto *l = new QVBoxLayout(&win);
    l->setContentsMargins(16, 16, 16, 16);
    fields(&win, l);
    l->addStretch(1);
    win.resize(width, height);
    win.show();
    SearchSelectOptions o;
    if (withCreate) {
        o.onQuickCreate = none;
        o.quickCreateTooltip = QStringLiteral("افزودن میز");
    }
    QiroModalRoute *route =
        SearchSelectDialog::open(&win, multi ? QStringList{"t2", "t4"} : QStringList{"t2"}, multi, tables(),
                                 QStringLiteral("جستجوی میز..."), QStringLiteral("انتخاب میز"), o);
    SearchSelectDialogView *v = SearchSelectDialog::viewOf(route);
    auto *modal = qobject_cast<SearchSelectBlurModal *>(v->parentWidget());
    if (prepare) prepare(v);
    QTRY_COMPARE(modal->animationValue(), 1.0);
    QTRY_COMPARE(route->animationValue(), 1.0);
    QTest::qWait(300); // size animation
    const QString dir = qiro_test_paths::binaryDir() + QStringLiteral("/screenshots/");
    QDir().mkpath(dir);
    win.grab().save(dir + QStringLiteral("%1_%2_%3.png").arg(name, dark ? "dark" : "light").arg(width));
    route->pop();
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
        shootDialog(QStringLiteral("search_select_dialog_single"), dark, width, 760, {}, false, false);
        shootDialog(QStringLiteral("search_select_dialog_multi"), dark, width, 760, {}, true, true);
        shootDialog(
            QStringLiteral("search_select_dialog_empty"), dark, width, 760,
            [](SearchSelectDialogView *v) { v->setSearchText(QStringLiteral("باغ")); }, false, true);
    }
};

QTEST_MAIN(TestSearchSelectScreenshots)
#include "tst_search_select_screenshots.moc"
