#include "core/theme/app_spacing.h"
#include "features/displays/presentation/display_pages.h"

#include "common/text/persian_digits.h"
#include "shared/components/app_images.h"
#include "shared/components/media/app_image_picker_sheet.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/network_exception_mapper.h"
#include "core/platform/media/image_picker.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/displays/presentation/display_ui.h"
#include "shared/components/app_radio.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scanner/app_qr_scanner_dialog.h"
#include "shared/components/tabs/app_sliding_tab_bar.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/text_input_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/paint_utils.h"
#include "shared/widgets/themed_label.h"

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <QPainter>

namespace qiro::app::displays {

QList<DisplayMenuCategory> mergeMenuCategories(const std::vector<Json> &tree) {
    QList<DisplayMenuCategory> out;
    const auto text = [](const Json &j, const char *key) -> QString {
        if (!j.is_object() || !j.contains(key)) return {};
        const Json &v = j[key];
        if (v.is_string()) return QString::fromStdString(v.get<std::string>());
        if (v.is_number_integer()) return QString::number(v.get<qint64>());
        return {};
    };
    for (const Json &category : tree) {
        const QString id = text(category, "id");
        if (id.isEmpty()) continue;
        auto it = std::find_if(out.begin(), out.end(), [&](const DisplayMenuCategory &c) { return c.id == id; });
        if (it == out.end()) {
            out.append({id, text(category, "name"), {}});
            it = out.end() - 1;
        }
        // A category several menus share keeps the foods of every copy.
        if (!category.contains("foods") || !category["foods"].is_array()) continue;
        for (const Json &food : category["foods"]) {
            const QString foodId = text(food, "id");
            if (!food.is_object() || foodId.isEmpty()) continue;
            const bool known = std::any_of(it->foods.begin(), it->foods.end(),
                                           [&](const QPair<QString, QString> &f) { return f.first == foodId; });
            if (!known) {
                const QString name = text(food, "name");
                it->foods.append({foodId, name.isEmpty() ? QStringLiteral("بدون نام") : name});
            }
        }
    }
    return out;
}

namespace {

// Letters and digits only, at most 16.
class PairingCodeFormatter : public TextInputFormatter {
public:
    TextEditValue formatEditUpdate(const TextEditValue &, const TextEditValue &next) const override {
        QString kept;
        for (QChar c : next.text)
            if (c.unicode() < 128 && c.isLetterOrNumber() && kept.size() < 16) kept.append(c);
        return TextEditValue::atEnd(kept);
    }
};

// A step's number in a small primary circle.
class DisplayStepBadge : public QWidget {
public:
    explicit DisplayStepBadge(QString digit) : digit_(std::move(digit)) { setFixedSize(24, 24); }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.colors.primary);
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        p.setPen(t.colors.onPrimary);
        p.setFont(AppTypography::font(12, 700));
        p.drawText(rect(), Qt::AlignCenter, digit_);
    }

private:
    QString digit_;
};

class SheetTapCard : public AppCard {
public:
    explicit SheetTapCard(std::function<void()> onTap)
        : AppCard(nullptr, QMargins(12, 10, 12, 10)), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

// One menu-mode choice: icon, bold title, the explanation and a radio at its
// end; the chosen card is outlined and tinted in the primary colour.
QWidget *modeCard(const QString &value, const QString &current, AppIcon icon, const QString &title, const QString &text,
                  std::function<void()> onTap, const QString &name) {
    const bool selected = value == current;
    auto *card = new SheetTapCard(onTap);
    card->setObjectName(name);
    card->setElevation(0);
    displayRestyle(card, [selected](AppCard *c, const ThemeData &t) {
        const QColor tint = t.colors.primaryContainer.isValid() ? t.colors.primaryContainer : t.colors.primary;
        c->setBackgroundColor(selected ? withOpacity(tint, 0.25) : t.colors.surface);
        c->setBorderColor(selected ? t.colors.primary : withOpacity(t.colors.outlineVariant, 0.8));
    });
    auto *row = new QHBoxLayout;
    row->setSpacing(AppSpacing::m);
    if (icon != AppIcon::none)
        row->addWidget(new AppIconView(icon, 22,
                                       selected ? ThemedLabel::ColorRole(roles::primary)
                                                : ThemedLabel::ColorRole(roles::onSurfaceVariant)),
                       0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(AppSpacing::xxs);
    texts->addWidget(displayLabel(title, AppTypography::font(13, 700), selected ? roles::primary : roles::onSurface));
    texts->addWidget(displayLabel(text, AppTypography::font(11), roles::onSurfaceVariant));
    row->addLayout(texts, 1);
    auto *radio = new AppRadio(value, current);
    radio->setObjectName(name + QStringLiteral("_radio"));
    radio->setActiveColor(AppTheme::of(card).colors.primary);
    radio->setOnChanged([onTap](const QString &) { onTap(); });
    row->addWidget(radio, 0, Qt::AlignVCenter);
    card->contentLayout()->addLayout(row);
    return card;
}

// Calls back when the watched widget crosses a width, to lay its buttons out again.
class SetupWidthWatch : public QObject {
public:
    SetupWidthWatch(QWidget *watched, int threshold, std::function<void()> onCross)
        : QObject(watched), threshold_(threshold), onCross_(std::move(onCross)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::Resize) {
            const bool narrow = static_cast<QWidget *>(o)->width() < threshold_;
            if (narrow != narrow_) {
                narrow_ = narrow;
                QTimer::singleShot(0, this, [this] { onCross_(); });
            }
        }
        return false;
    }

private:
    int threshold_;
    bool narrow_ = false;
    std::function<void()> onCross_;
};

QiroBottomSheet::Params sheetParamsFor(const QString &title, const QString &subtitle, QWidget *body,
                                       QWidget *footer = nullptr) {
    QiroBottomSheet::Params p;
    p.title = title;
    p.subtitle = subtitle;
    p.body = body;
    p.footer = footer;
    return p;
}

void closeSheet(QWidget *from, const QVariant &value) {
    if (QiroBottomSheet *sheet = displaySheetOf(from)) {
        sheet->setHasUnsavedChanges(false);
        sheet->closeWith(value);
    }
}

} // namespace

// ---- pairing ----

PairDisplayPage::PairDisplayPage(DisplaysPageDeps deps, std::function<void(std::optional<DigitalDisplay>)> done,
                                 QWidget *parent)
    : QWidget(parent), deps_(std::move(deps)), done_(std::move(done)) {
    setObjectName(QStringLiteral("pair_display_page"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(AppSpacing::md);
    footer_ = new QWidget;
    auto *fl = new QVBoxLayout(footer_);
    fl->setContentsMargins(0, 0, 0, 0);
    confirm_ = new AppButton(QStringLiteral("تایید و اتصال"), AppButtonType::primary);
    confirm_->setObjectName(QStringLiteral("pair_display_confirm"));
    confirm_->setOnPressed([this] { common::spawn(submit(), QStringLiteral("display pair")); });
    fl->addWidget(confirm_);
    if (!deps_.canView()) {
        col->addWidget(new UnauthorizedPageView(QStringLiteral("نمایشگرها")));
        confirm_->setEnabled(false);
        return;
    }
    const bool manage = deps_.canManage();
    if (!manage) {
        auto *note = displayLabel(QStringLiteral("شما دسترسی ویرایش ندارید"), AppTypography::font(11), roles::error);
        note->setObjectName(QStringLiteral("pair_display_no_rights"));
        note->setAlignment(Qt::AlignCenter);
        fl->addWidget(note);
    }
    auto *steps = displaySectionCard(QStringLiteral("مراحل اتصال نمایشگر"), AppIcon::infoOutline);
    steps->setObjectName(QStringLiteral("pair_display_steps"));
    steps->setElevation(0);
    displayRestyle(steps, [](AppCard *c, const ThemeData &t) {
        c->setBackgroundColor(withOpacity(t.colors.primary, 0.07));
        c->setBorderColor(withOpacity(t.colors.primary, 0.25));
    });
    const QList<std::tuple<QString, QString, QString>> rows{
        {QStringLiteral("۱"), QStringLiteral("اجرای اپلیکیشن Qiro TV"),
         QStringLiteral(
             "نرم‌افزار Qiro TV را روی تلویزیون هوشمند یا اندروید باکس خود باز کنید.")},
        {QStringLiteral("۲"), QStringLiteral("مشاهده کد اتصال"),
         QStringLiteral("کد ۶ تا ۸ رقمی اتصال یا تصویر QR روی صفحه تلویزیون را پیدا کنید.")},
        {QStringLiteral("۳"), QStringLiteral("اسکن یا ثبت کد"),
         QStringLiteral("با دکمه زیر QR Code را اسکن کنید یا کد را در کادر زیر وارد نمایید.")}};
    for (const auto &[badge, title, text] : rows) {
        auto *row = new QHBoxLayout;
        row->setSpacing(AppSpacing::m);
        row->addWidget(new DisplayStepBadge(badge), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(AppSpacing::xxs);
        auto *heading = displayLabel(title, AppTypography::font(13, 700));
        heading->setWordWrap(false);
        heading->setElide(true);
        texts->addWidget(heading);
        texts->addWidget(displayLabel(text, AppTypography::font(11), roles::onSurfaceVariant));
        row->addLayout(texts, 1);
        steps->contentLayout()->addLayout(row);
    }
    col->addWidget(steps);
    if (manage) {
        scan_ = new AppButton(QStringLiteral("اسکن QR Code از روی تلویزیون"), AppButtonType::outline, AppIcon::camera);
        scan_->setObjectName(QStringLiteral("pair_display_scan"));
        scan_->setOnPressed([this] { common::spawn(scan(), QStringLiteral("display scan")); });
        col->addWidget(scan_);
    }
    code_ = new AppTextField;
    code_->setObjectName(QStringLiteral("pair_display_code"));
    code_->setLabel(QStringLiteral("کد اتصال (اجباری)"));
    code_->setHint(QStringLiteral("مثلا AB12CD34"));
    code_->setTextDirection(Qt::LeftToRight);
    code_->setInputFormatters({std::make_shared<PairingCodeFormatter>()});
    code_->setValidator([](const QString &text) -> std::optional<QString> {
        const QString t = text.trimmed();
        if (t.isEmpty()) return QStringLiteral("لطفا کد اتصال را وارد کنید");
        if (t.size() < 4) return QStringLiteral("کد اتصال معتبر نیست");
        return std::nullopt;
    });
    code_->setEnabled(manage);
    col->addWidget(code_);
    name_ = new AppTextField;
    name_->setObjectName(QStringLiteral("pair_display_name"));
    name_->setLabel(QStringLiteral("نام نمایشگر (اختیاری)"));
    name_->setHint(QStringLiteral("مثلا تلویزیون سالن اصلی، مانیتور پیشخوان"));
    name_->setEnabled(manage);
    col->addWidget(name_);
    branchId_ = deps_.sessionBranch();
    const QList<DisplayBranch> branches = deps_.branches ? deps_.branches() : QList<DisplayBranch>{};
    const bool known = branchId_ && std::any_of(branches.begin(), branches.end(),
                                                [&](const DisplayBranch &b) { return b.id == *branchId_; });
    if (!known && !branches.isEmpty()) branchId_ = branches.first().id;
    if (branches.size() > 1) {
        QList<BranchLookupItem> items;
        for (const DisplayBranch &b : branches) {
            BranchLookupItem item;
            item.id = b.id;
            item.name = b.name;
            items << item;
        }
        BranchSelectorField::Params bp;
        bp.selectedBranchId = branchId_;
        bp.branches = items;
        bp.label = QStringLiteral("انتساب به شعبه");
        bp.hint = QStringLiteral("انتخاب شعبه نمایشگر...");
        bp.title = QStringLiteral("انتخاب شعبه برای نمایشگر");
        bp.enabled = manage;
        branchField_ = new BranchSelectorField(bp, nullptr);
        branchField_->setObjectName(QStringLiteral("pair_display_branch"));
        bp.onChanged = [this](const QString &id) {
            branchId_ = id;
            if (!branchField_) return;
            BranchSelectorField::Params next = branchField_->params();
            next.selectedBranchId = id;
            branchField_->setParams(next);
        };
        branchField_->setParams(bp);
        col->addWidget(branchField_);
    }
    col->addStretch();
    connect(code_->controller(), &AppTextController::textChanged, this, [this] { updateEnabled(); });
    connect(name_->controller(), &AppTextController::textChanged, this, [this] { updateEnabled(); });
    if (deps_.state.tracker())
        deps_.state.tracker()->trackView(QStringLiteral("pair_display_page"), QStringLiteral("displays"));
    updateEnabled();
}

bool PairDisplayPage::isFormDirty() const {
    return code_ && (!code_->text().trimmed().isEmpty() || !name_->text().trimmed().isEmpty());
}

void PairDisplayPage::updateEnabled() {
    const bool manage = deps_.canManage();
    confirm_->setEnabled(manage && !submitting_ && isFormDirty());
    confirm_->setLoading(submitting_);
    if (code_) code_->setEnabled(manage && !submitting_);
    if (name_) name_->setEnabled(manage && !submitting_);
    if (branchField_ && branchField_->params().enabled != (manage && !submitting_)) {
        BranchSelectorField::Params next = branchField_->params();
        next.enabled = manage && !submitting_;
        branchField_->setParams(next);
    }
    if (scan_) scan_->setEnabled(!submitting_);
    if (QiroBottomSheet *sheet = displaySheetOf(this)) sheet->setHasUnsavedChanges(isFormDirty());
}

QCoro::Task<void> PairDisplayPage::scan() {
    const QPointer<QWidget> alive(this);
    const QString title = QStringLiteral("اسکن QR Code نمایشگر");
    const std::optional<QString> scanned = co_await AppQrScannerDialog::show(this, title);
    if (!alive || !scanned || scanned->trimmed().isEmpty()) co_return;
    QString value = scanned->trimmed();
    // A link from the TV carries its code in "code".
    const QUrl url(value);
    if (url.isValid() && url.hasQuery()) {
        const QUrlQuery query(url);
        if (query.hasQueryItem(QStringLiteral("code"))) value = query.queryItemValue(QStringLiteral("code"));
    }
    code_->controller()->setText(value.toUpper());
    updateEnabled();
}

QCoro::Task<void> PairDisplayPage::submit() {
    if (submitting_ || !deps_.canManage() || !code_) co_return;
    if (code_->validate()) co_return;
    const QPointer<QWidget> alive(this);
    submitting_ = true;
    updateEnabled();
    const QString code = code_->text().trimmed().toUpper();
    const QString nameText = name_->text().trimmed();
    const std::optional<QString> name = nameText.isEmpty() ? std::nullopt : std::optional<QString>(nameText);
    const std::optional<QString> branch = branchId_;
    std::optional<DigitalDisplay> paired;
    std::optional<QString> failure;
    DisplaysState &state = deps_.state;
    try {
        paired = co_await state.pairDisplay(branch, name, code);
        if (state.tracker())
            state.tracker()->trackAction(QStringLiteral("pair"), paired->id, QStringLiteral("displays"),
                                         Json{{"name", paired->name.toStdString()}});
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = userMessage(std::current_exception());
    }
    if (!alive) co_return;
    submitting_ = false;
    updateEnabled();
    if (failure) {
        QiroToast::showError(QStringLiteral("خطا در اتصال نمایشگر"), this, *failure);
        co_return;
    }
    if (done_) done_(paired);
    closeSheet(this, QVariant(true));
}

QCoro::Task<std::optional<DigitalDisplay>> showPairDisplay(QWidget *context, DisplaysPageDeps deps) {
    auto result = std::make_shared<std::optional<DigitalDisplay>>();
    const std::function<QWidget *()> builder = [deps, result]() -> QWidget * {
        auto *page = new PairDisplayPage(deps, [result](std::optional<DigitalDisplay> d) { *result = d; });
        auto *sheet =
            new QiroBottomSheet(sheetParamsFor(QStringLiteral("اتصال نمایشگر جدید"), {}, page, page->footer()));
        sheet->setObjectName(QStringLiteral("pair_display_sheet"));
        return sheet;
    };
    co_await QiroBottomSheet::show(context, builder);
    co_return *result;
}

// ---- setup ----

DisplaySetupPage::DisplaySetupPage(DisplaysPageDeps deps, QString id, std::optional<QString> branchId,
                                   std::function<void(bool)> done, QWidget *parent)
    : QWidget(parent), deps_(std::move(deps)), id_(std::move(id)), done_(std::move(done)), branchId_(branchId) {
    setObjectName(QStringLiteral("display_setup_page"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(AppSpacing::md);
    if (deps_.state.tracker())
        deps_.state.tracker()->trackView(id_ + QStringLiteral("_setup_wizard"), QStringLiteral("displays"));
    if (deps_.onBranchesChanged) deps_.onBranchesChanged(this, [this] { render(); });
    new SetupWidthWatch(this, 480, [this] { render(); });
    render();
    common::spawn(start(), QStringLiteral("display setup"));
}

bool DisplaySetupPage::singleStep() const {
    const int count = deps_.branches ? int(deps_.branches().size()) : 0;
    return deps_.sessionBranch().has_value() || count == 1;
}

// The page starts from what the display plays now, not from "automatic".
QCoro::Task<void> DisplaySetupPage::start() {
    const QPointer<QWidget> alive(this);
    try {
        const QString id = id_;
        const ApiResponse<DigitalDisplay> answer = co_await deps_.state.repository().getDisplay(id);
        if (!alive) co_return;
        const DisplayConfiguration config = answer.data.configurationOrDefault();
        if (!branchId_) branchId_ = config.branchId;
        if (config.menuMode == QLatin1String("specific") || config.menuMode == QLatin1String("automatic"))
            mode_ = config.menuMode;
        selected_.clear();
        for (const DisplayBranchMenuSummary &m : answer.data.selectedMenus)
            selected_ << m.id;
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        // Without the display the page starts empty, as before.
    }
    if (!alive) co_return;
    started_ = true;
    if (singleStep() || (branchId_ && !branchId_->isEmpty() && step_ == 1 && singleStep())) step_ = 2;
    if (singleStep()) step_ = 2;
    render();
    co_await loadMenus();
}

QCoro::Task<void> DisplaySetupPage::loadMenus() {
    if (!branchId_ || branchId_->isEmpty() || !deps_.branchMenus) co_return;
    const QPointer<QWidget> alive(this);
    menus_.reset();
    menusError_.reset();
    render();
    const QString branch = *branchId_;
    try {
        const QList<DisplayBranchMenu> menus = co_await deps_.branchMenus(branch);
        if (!alive) co_return;
        if (branchId_ == branch) menus_ = menus;
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        if (!alive) co_return;
        menusError_ = userMessage(std::current_exception());
    }
    render();
}

void DisplaySetupPage::setBranch(const QString &id) {
    if (branchId_ == id) return;
    branchId_ = id;
    selected_.clear();
    common::spawn(loadMenus(), QStringLiteral("setup menus"));
    render();
}

void DisplaySetupPage::setMode(const QString &mode) {
    mode_ = mode;
    render();
}

void DisplaySetupPage::toggleMenu(const QString &id) {
    if (selected_.contains(id))
        selected_.removeAll(id);
    else
        selected_ << id;
    render();
}

void DisplaySetupPage::goToStep(int step) {
    step_ = step;
    render();
}

QCoro::Task<void> DisplaySetupPage::submit() {
    if (submitting_ || !deps_.canManage()) co_return;
    if (!branchId_ || branchId_->isEmpty()) {
        QiroToast::showWarning(QStringLiteral("لطفاً یک شعبه را برای این نمایشگر انتخاب کنید."),
                               QStringLiteral("انتخاب شعبه"), this);
        if (!singleStep()) goToStep(1);
        co_return;
    }
    if (mode_ == QLatin1String("specific") && selected_.isEmpty()) {
        QiroToast::showWarning(QStringLiteral("در حالت اختصاصی، باید حداقل یک منو را انتخاب نمایید."),
                               QStringLiteral("انتخاب حداقل یک منو"), this);
        co_return;
    }
    const QPointer<QWidget> alive(this);
    submitting_ = true;
    render();
    Json body = Json::object({{"branch_id", branchId_->toStdString()}, {"menu_mode", mode_.toStdString()}});
    if (mode_ == QLatin1String("specific")) {
        Json ids = Json::array();
        for (const QString &m : selected_)
            ids.push_back(m.toStdString());
        body["branch_menu_ids"] = ids;
    }
    std::optional<QString> failure;
    DisplaysState &state = deps_.state;
    const QString id = id_;
    try {
        co_await state.updateDisplaySetup(id, body);
        if (state.tracker())
            state.tracker()->trackAction(QStringLiteral("complete_setup"), id, QStringLiteral("displays"),
                                         Json{{"branch_id", body["branch_id"]},
                                              {"menu_mode", mode_.toStdString()},
                                              {"selected_menus_count", int(selected_.size())}});
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = userMessage(std::current_exception());
    }
    if (!alive) co_return;
    submitting_ = false;
    render();
    if (failure) {
        QiroToast::showError(QStringLiteral("خطا در ثبت تنظیمات"), this, *failure);
        co_return;
    }
    if (done_) done_(true);
    closeSheet(this, QVariant(true));
}

namespace {
// The two steps of the setup: numbered badges joined by a short line; the
// first goes back to its step while the second is shown.
class SetupStepHeader : public QWidget {
public:
    SetupStepHeader(int step, bool branchChosen, std::function<void()> backToFirst)
        : step_(step), chosen_(branchChosen), back_(std::move(backToFirst)) {
        setFixedHeight(36);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (step_ == 2) setCursor(Qt::PointingHandCursor);
    }
    // Where each badge's circle and label stand, in reading order.
    QRectF badgeRect(int index) const {
        const qreal w = 130;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const qreal x = index == 0 ? 0 : w + 40;
        return rtl ? QRectF(width() - x - w, 4, w, 28) : QRectF(x, 4, w, 28);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (step_ == 2 && back_ && badgeRect(0).contains(e->position())) back_();
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QString labels[2] = {QStringLiteral("شعبه متصل"), QStringLiteral("حالت و منوها")};
        // The joining line.
        const QRectF a = badgeRect(0), b = badgeRect(1);
        const qreal y = a.center().y();
        p.setPen(QPen(chosen_ ? t.colors.primary : withOpacity(t.colors.outlineVariant, 0.6), 2));
        p.drawLine(QPointF(rtl ? a.left() - 8 : a.right() + 8, y), QPointF(rtl ? b.right() + 8 : b.left() - 8, y));
        for (int i = 0; i < 2; ++i) {
            const QRectF r = badgeRect(i);
            const bool active = step_ == i + 1;
            const bool done = i == 0 && chosen_ && step_ != 1;
            const QRectF circle(rtl ? r.right() - 24 : r.left(), r.top() + 2, 24, 24);
            if (active) {
                p.setPen(Qt::NoPen);
                p.setBrush(t.colors.primary);
                p.drawEllipse(circle);
                p.setPen(Qt::white);
            } else if (done) {
                p.setPen(Qt::NoPen);
                p.setBrush(withOpacity(t.colors.primary, 0.18));
                p.drawEllipse(circle);
            } else {
                p.setPen(QPen(t.colors.outlineVariant, 1.2));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(circle.adjusted(0.6, 0.6, -0.6, -0.6));
                p.setPen(t.colors.onSurfaceVariant);
            }
            if (done) {
                AppIcons::paint(p, AppIcon::check, circle.adjusted(5, 5, -5, -5), t.colors.primary, rtl);
            } else {
                p.setFont(AppTypography::figures(12, 700));
                p.drawText(circle, Qt::AlignCenter, common::toPersianDigits(QString::number(i + 1)));
            }
            p.setPen(active ? t.colors.primary : t.colors.onSurfaceVariant);
            p.setFont(AppTypography::font(12, active ? 700 : 500));
            const QRectF text = rtl ? QRectF(r.left(), r.top(), r.width() - 30, r.height())
                                    : QRectF(r.left() + 30, r.top(), r.width() - 30, r.height());
            p.drawText(text, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), labels[i]);
        }
    }

private:
    int step_;
    bool chosen_;
    std::function<void()> back_;
};
} // namespace

void DisplaySetupPage::render() {
    clearLayout(layout_);
    if (!deps_.canView()) {
        layout_->addWidget(new UnauthorizedPageView(QStringLiteral("نمایشگرها")));
        return;
    }
    const QList<DisplayBranch> branches = deps_.branches ? deps_.branches() : QList<DisplayBranch>{};
    if (!started_ || (deps_.branchesLoading && deps_.branchesLoading())) {
        layout_->addWidget(new AppLoadingState);
        return;
    }
    if (const std::optional<QString> failed = deps_.branchesError ? deps_.branchesError() : std::nullopt) {
        auto *error = new AppErrorState(QStringLiteral("خطا در بارگذاری شعب"), *failed, [this] {
            if (deps_.refreshBranches) deps_.refreshBranches();
        });
        error->setObjectName(QStringLiteral("display_setup_branches_error"));
        layout_->addWidget(error);
        return;
    }
    if (branches.isEmpty()) {
        layout_->addWidget(new EmptyStateView(
            QStringLiteral("هیچ شعبه‌ای یافت نشد"),
            QStringLiteral(
                "برای راه‌اندازی نمایشگر، ابتدا باید حداقل یک شعبه تعریف کنید."),
            AppIcon::storefront));
        return;
    }
    const bool single = singleStep();
    if (single && (!branchId_ || branchId_->isEmpty())) {
        branchId_ = deps_.sessionBranch().value_or(branches.first().id);
        common::spawn(loadMenus(), QStringLiteral("setup menus"));
    }
    const bool manage = deps_.canManage();
    QString branchName = deps_.branchName(branchId_);
    if (single && branchName.isEmpty()) branchName = QStringLiteral("شعبه اصلی");
    const QString subtitle = single ? QStringLiteral("شعبه متصل: ") + branchName + QStringLiteral(" • تعیین منوهای پخش")
                             : step_ == 1 ? QStringLiteral("مرحله ۱ از ۲: انتخاب شعبه متصل")
                                          : QStringLiteral("مرحله ۲ از ۲: تعیین منوهای پخش");
    auto *sub = displayLabel(subtitle, AppTypography::font(12, 600), roles::onSurfaceVariant);
    sub->setObjectName(QStringLiteral("display_setup_subtitle"));
    layout_->addWidget(sub);
    if (!single) {
        auto *steps = new SetupStepHeader(step_, branchId_ && !branchId_->isEmpty(),
                                          [this] { QTimer::singleShot(0, this, [this] { goToStep(1); }); });
        steps->setObjectName(QStringLiteral("display_setup_steps"));
        layout_->addWidget(steps);
    }
    if (!single && step_ == 1) {
        auto *card = displaySectionCard(QStringLiteral("انتخاب شعبه تلویزیون"), AppIcon::storefront);
        card->contentLayout()->addWidget(displayLabel(
            QStringLiteral(
                "مشخص کنید این تلویزیون در کدام مجموعه و شعبه نصب شده است تا کاتالوگ مربوطه روی آن لود شود."),
            AppTypography::font(12), roles::onSurfaceVariant));
        // The venues with their branches, in the order the branches come.
        QList<GroupedVenue> venues;
        for (const DisplayBranch &b : branches) {
            auto it =
                std::find_if(venues.begin(), venues.end(), [&](const GroupedVenue &v) { return v.id == b.venueId; });
            if (it == venues.end()) {
                venues.append({b.venueId, b.venueName, {}});
                it = venues.end() - 1;
            }
            BranchLookupItem item;
            item.id = b.id;
            item.name = b.name;
            item.venueId = b.venueId;
            item.venueName = b.venueName;
            it->branches.append(item);
        }
        CascadingVenueBranchSelector::Params sp;
        sp.selectedVenueId = venueId_;
        sp.selectedBranchId = branchId_;
        sp.enabled = manage && !submitting_;
        sp.onVenueChanged = [this](const std::optional<QString> &venue) {
            QTimer::singleShot(0, this, [this, venue] {
                if (venueId_ == venue) return;
                venueId_ = venue;
                render();
            });
        };
        sp.onBranchChanged = [this](const std::optional<QString> &branch) {
            QTimer::singleShot(0, this, [this, branch] { setBranch(branch.value_or(QString())); });
        };
        auto *selector = new CascadingVenueBranchSelector(sp, makeStaticGroupedVenuesSource(venues, card), card);
        selector->setObjectName(QStringLiteral("display_setup_branch_selector"));
        card->contentLayout()->addWidget(selector);
        layout_->addWidget(card);
        if (manage) {
            auto *next =
                new AppButton(QStringLiteral("مرحله بعد: انتخاب منوها"), AppButtonType::primary, AppIcon::chevronEnd);
            next->setObjectName(QStringLiteral("display_setup_next"));
            next->setEnabled(branchId_ && !branchId_->isEmpty());
            next->setOnPressed([this] { goToStep(2); });
            layout_->addWidget(next);
        }
        emit rendered();
        return;
    }
    if (!branchId_ || branchId_->isEmpty()) {
        layout_->addWidget(new EmptyStateView(QStringLiteral("شعبه مشخص نشده"),
                                              QStringLiteral("لطفاً ابتدا به مرحله قبل بازگشته و یک شعبه انتخاب کنید."),
                                              AppIcon::storefront));
    } else {
        if (!branchName.isEmpty()) {
            auto *connected = new AppCard(nullptr, QMargins(12, 8, 12, 8));
            connected->setObjectName(QStringLiteral("display_setup_branch_card"));
            auto *line = new QHBoxLayout;
            line->setSpacing(AppSpacing::sm);
            line->addWidget(new AppIconView(AppIcon::storefront, 16, roles::primary));
            line->addWidget(displayLabel(QStringLiteral("شعبه متصل: ") + branchName, AppTypography::font(12, 600)), 1);
            connected->contentLayout()->addLayout(line);
            layout_->addWidget(connected);
        }
        auto *modes = displaySectionCard(QStringLiteral("نحوه پخش منوها روی تلویزیون"), AppIcon::menuBook);
        modes->contentLayout()->addWidget(modeCard(
            QStringLiteral("automatic"), mode_, AppIcon::none,
            QStringLiteral("پخش خودکار تمام منوهای فعال شعبه (پیشنهادی)"),
            QStringLiteral("هر منویی که در این شعبه فعال باشد، به شکل خودکار و متناوب در تلویزیون پخش خواهد شد."),
            [this] { QTimer::singleShot(0, this, [this] { setMode(QStringLiteral("automatic")); }); },
            QStringLiteral("display_setup_mode_automatic")));
        modes->contentLayout()->addWidget(modeCard(
            QStringLiteral("specific"), mode_, AppIcon::none, QStringLiteral("انتخاب منوهای اختصاصی برای این نمایشگر"),
            QStringLiteral(
                "تنها منوهایی که به صورت دستی علامت می‌زنید روی این صفحه نمایش داده می‌شوند."),
            [this] { QTimer::singleShot(0, this, [this] { setMode(QStringLiteral("specific")); }); },
            QStringLiteral("display_setup_mode_specific")));
        layout_->addWidget(modes);
        if (mode_ == QLatin1String("specific")) {
            layout_->addWidget(displayLabel(QStringLiteral("منوهای قابل نمایش:"), AppTypography::font(13, 700)));
            if (menusError_) {
                layout_->addWidget(new AppErrorState(QStringLiteral("خطا در بارگذاری منوهای شعبه"), *menusError_,
                                                     [this] { common::spawn(loadMenus(), QStringLiteral("menus")); }));
            } else if (!menus_) {
                layout_->addWidget(new AppLoadingState);
            } else if (menus_->isEmpty()) {
                auto *none = new AppCard(nullptr, QMargins(14, 16, 14, 16));
                auto *text = displayLabel(QStringLiteral("هیچ منوی فعالی برای این شعبه یافت نشد."),
                                          AppTypography::font(12), roles::onSurfaceVariant);
                text->setAlignment(Qt::AlignCenter);
                none->contentLayout()->addWidget(text);
                layout_->addWidget(none);
            } else {
                for (const DisplayBranchMenu &m : *menus_) {
                    auto *row = new DisplayCheckRow(AppIcon::menuBook, m.name, selected_.contains(m.id));
                    row->setObjectName(QStringLiteral("display_setup_menu_") + m.id);
                    row->setOnToggled(
                        [this, id = m.id](bool) { QTimer::singleShot(0, this, [this, id] { toggleMenu(id); }); });
                    layout_->addWidget(row);
                }
            }
        }
    }
    if (manage) {
        // Side by side where there is room, else one under the other.
        QBoxLayout *row = width() > 0 && width() < 480 ? static_cast<QBoxLayout *>(new QVBoxLayout)
                                                       : static_cast<QBoxLayout *>(new QHBoxLayout);
        if (!single) {
            auto *back = new AppButton(QStringLiteral("مرحله قبل"), AppButtonType::outline, AppIcon::arrowBack);
            back->setObjectName(QStringLiteral("display_setup_back"));
            back->setEnabled(!submitting_);
            back->setOnPressed([this] { goToStep(1); });
            row->addWidget(back, 1);
        }
        auto *submit = new AppButton(QStringLiteral("تکمیل و ثبت راه‌اندازی"),
                                     AppButtonType::primary, AppIcon::check);
        submit->setObjectName(QStringLiteral("display_setup_submit"));
        submit->setLoading(submitting_);
        submit->setOnPressed([this] { common::spawn(this->submit(), QStringLiteral("setup submit")); });
        row->addWidget(submit, 2);
        layout_->addLayout(row);
    }
    layout_->addStretch();
    emit rendered();
}

QCoro::Task<bool> showDisplaySetup(QWidget *context, DisplaysPageDeps deps, QString id,
                                   std::optional<QString> branchId) {
    const std::function<QWidget *()> builder = [deps, id, branchId]() -> QWidget * {
        auto *page = new DisplaySetupPage(deps, id, branchId, {});
        auto *sheet = new QiroBottomSheet(
            sheetParamsFor(QStringLiteral("راه‌اندازی نمایشگر تلویزیون"), {}, page));
        sheet->setObjectName(QStringLiteral("display_setup_sheet"));
        return sheet;
    };
    QiroBottomSheetShowOptions options;
    options.isFullScreen = true;
    const std::optional<QVariant> result = co_await QiroBottomSheet::show(context, builder, options);
    co_return result && result->toBool();
}

// ---- rename ----

QCoro::Task<bool> showDisplayRename(QWidget *context, DisplaysPageDeps deps, QString id, QString currentName) {
    if (deps.state.tracker())
        deps.state.tracker()->trackView(id + QStringLiteral("_rename_dialog"), QStringLiteral("displays"));
    const std::function<QWidget *()> builder = [deps, id, currentName]() -> QWidget * {
        auto *body = new QWidget;
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(displayLabel(
            QStringLiteral(
                "این نام برای تفکیک راحت‌تر نمایشگر در پنل و گزارش‌ها نمایش داده می‌شود."),
            AppTypography::font(12), roles::onSurfaceVariant));
        auto *field = new AppTextField(new AppTextController(currentName, body));
        field->setObjectName(QStringLiteral("display_rename_field"));
        field->setLabel(QStringLiteral("نام نمایشگر"));
        field->setHint(QStringLiteral("مثال: تلویزیون سالن اصلی، بورد بالای صندوق"));
        field->setAutofocus(true);
        col->addWidget(field);
        auto *footer = new QWidget;
        auto *row = new QHBoxLayout(footer);
        row->setContentsMargins(0, 0, 0, 0);
        auto *cancel = new AppButton(QStringLiteral("انصراف"), AppButtonType::outline);
        cancel->setObjectName(QStringLiteral("display_rename_cancel"));
        auto *save = new AppButton(QStringLiteral("ذخیره"), AppButtonType::primary);
        save->setObjectName(QStringLiteral("display_rename_save"));
        save->setFullWidth(true);
        cancel->setFullWidth(true);
        row->addWidget(cancel, 1);
        row->addWidget(save, 1);
        cancel->setOnPressed([body] { closeSheet(body, QVariant(false)); });
        auto saving = std::make_shared<bool>(false);
        const std::function<void()> run = [deps, id, currentName, field, save, cancel, body, saving] {
            if (*saving) return;
            const QString name = field->text().trimmed();
            if (name.isEmpty()) {
                QiroToast::showWarning(QStringLiteral("لطفاً نام نمایشگر را وارد نمایید."),
                                       QStringLiteral("نام نامعتبر"), body);
                return;
            }
            if (name == currentName.trimmed()) {
                closeSheet(body, QVariant(false));
                return;
            }
            QPointer<QWidget> guard(body);
            const std::function<QCoro::Task<void>()> task = [deps, id, currentName, name, save, cancel, guard,
                                                             saving]() -> QCoro::Task<void> {
                *saving = true;
                save->setLoading(true);
                cancel->setEnabled(false);
                std::optional<QString> failure;
                DisplaysState &state = deps.state;
                try {
                    const QString displayId = id;
                    const QString newName = name;
                    co_await state.updateDisplayBasic(displayId, newName);
                    if (state.tracker())
                        state.tracker()->trackAction(
                            QStringLiteral("rename"), displayId, QStringLiteral("displays"),
                            Json{{"old_name", currentName.toStdString()}, {"new_name", newName.toStdString()}});
                } catch (const common::WaitAbandoned &) {
                    throw;
                } catch (...) {
                    failure = userMessage(std::current_exception());
                }
                if (!guard) co_return;
                *saving = false;
                save->setLoading(false);
                cancel->setEnabled(true);
                if (failure) {
                    QiroToast::showError(QStringLiteral("خطا در تغییر نام"), guard, *failure);
                    co_return;
                }
                closeSheet(guard, QVariant(true));
            };
            common::spawn(task, QStringLiteral("display rename"));
        };
        save->setOnPressed(run);
        QObject::connect(field, &AppTextField::submitted, body, [run](const QString &) { run(); });
        QiroBottomSheet::Params params = sheetParamsFor(QStringLiteral("ویرایش نام نمایشگر"), {}, body, footer);
        params.leading = new AppIconView(AppIcon::edit, 20, roles::primary);
        auto *sheet = new QiroBottomSheet(std::move(params));
        sheet->setObjectName(QStringLiteral("display_rename_sheet"));
        return sheet;
    };
    // A small dialog on wide windows: one field and two buttons.
    QiroBottomSheetShowOptions options;
    options.dialogMaxWidth = 420;
    const std::optional<QVariant> result = co_await QiroBottomSheet::show(context, builder, options);
    co_return result && result->toBool();
}

// ---- menu assignment ----

QCoro::Task<bool> showDisplayMenuAssignment(QWidget *context, DisplaysPageDeps deps, QString branchId, QString id,
                                            QString menuMode, QStringList selected) {
    if (deps.state.tracker())
        deps.state.tracker()->trackView(id + QStringLiteral("_menu_assignment"), QStringLiteral("displays"));
    const std::function<QWidget *()> builder = [deps, branchId, id, menuMode, selected]() -> QWidget * {
        struct MenuState {
            QString mode;
            QStringList ids;
            std::optional<QList<DisplayBranchMenu>> menus;
            std::optional<QString> error;
            bool saving = false;
        };
        auto st = std::make_shared<MenuState>();
        st->mode = menuMode;
        st->ids = selected;
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("display_menu_assignment"));
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(AppSpacing::sm);
        auto render = std::make_shared<std::function<void()>>();
        QPointer<QWidget> guard(body);
        // The functions live as long as the body; they refer to each other weakly.
        QObject::connect(body, &QObject::destroyed, body, [render] {});
        const std::weak_ptr<std::function<void()>> weakRender = render;
        auto reload = std::make_shared<std::function<void()>>();
        QObject::connect(body, &QObject::destroyed, body, [reload] {});
        const std::weak_ptr<std::function<void()>> weakReload = reload;
        *render = [st, col, body, weakRender, weakReload] {
            clearLayout(col);
            const std::weak_ptr<std::function<void()>> again = weakRender;
            const auto rerender = [again] {
                if (auto r = again.lock()) (*r)();
            };
            col->addWidget(modeCard(
                QStringLiteral("automatic"), st->mode, AppIcon::sparkle, QStringLiteral("حالت خودکار (پیشنهادی)"),
                QStringLiteral(
                    "تلویزیون تمام منوهای فعال این شعبه را بر اساس ساعات سرو و تقویم به صورت هوشمند نمایش می‌دهد."),
                [st, rerender] {
                    st->mode = QStringLiteral("automatic");
                    QTimer::singleShot(0, rerender);
                },
                QStringLiteral("display_menus_mode_automatic")));
            col->addWidget(modeCard(
                QStringLiteral("specific"), st->mode, AppIcon::checkCircleOutline,
                QStringLiteral("انتخاب دستی منوهای خاص"),
                QStringLiteral(
                    "فقط منوهایی که در زیر علامت می‌زنید روی این صفحه نمایش داده خواهند شد."),
                [st, rerender] {
                    st->mode = QStringLiteral("specific");
                    QTimer::singleShot(0, rerender);
                },
                QStringLiteral("display_menus_mode_specific")));
            if (st->mode != QLatin1String("specific")) return;
            col->addWidget(displayLabel(QStringLiteral("منوهای قابل نمایش:"), AppTypography::font(13, 700)));
            // The list keeps to a box of at most 220 px and scrolls inside it.
            auto *box = new QScrollArea;
            box->setObjectName(QStringLiteral("display_menus_list"));
            box->setWidgetResizable(true);
            box->setFrameShape(QFrame::NoFrame);
            box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            box->viewport()->setAutoFillBackground(false); // the sheet's own ground shows through
            auto *listBody = new QWidget;
            listBody->setAutoFillBackground(false);
            auto *list = new QVBoxLayout(listBody);
            list->setContentsMargins(0, 0, 0, 0);
            list->setSpacing(AppSpacing::xs);
            box->setWidget(listBody);
            col->addWidget(box);
            if (st->error) {
                list->addWidget(new AppErrorState(QStringLiteral("خطا در دریافت منوها"), *st->error, [weakReload] {
                    if (auto r = weakReload.lock()) (*r)();
                }));
            } else if (!st->menus) {
                list->addWidget(new AppLoadingState);
            } else if (st->menus->isEmpty()) {
                auto *none = displayLabel(QStringLiteral("هیچ منویی برای این شعبه یافت نشد."), AppTypography::font(12),
                                          roles::onSurfaceVariant);
                none->setAlignment(Qt::AlignCenter);
                list->addWidget(none);
            } else {
                for (const DisplayBranchMenu &m : *st->menus) {
                    auto *row = new DisplayCheckRow(AppIcon::menuBook, m.name, st->ids.contains(m.id));
                    row->setObjectName(QStringLiteral("display_menus_menu_") + m.id);
                    if (m.isActive)
                        row->setNote(QStringLiteral("فعال در شعبه"), [](const ThemeData &t) { return t.hues.teal; });
                    else
                        row->setNote(QStringLiteral("غیرفعال"), roles::error);
                    row->setOnToggled([st, id = m.id](bool on) {
                        st->ids.removeAll(id);
                        if (on) st->ids << id;
                    });
                    list->addWidget(row);
                }
            }
            list->addStretch(1);
            box->setFixedHeight(std::min(220, listBody->sizeHint().height()));
            Q_UNUSED(body);
        };
        (*render)();
        if (deps.branchMenus) {
            const std::function<QCoro::Task<void>()> load = [deps, branchId, st, guard, render]() -> QCoro::Task<void> {
                st->error.reset();
                try {
                    const QString branch = branchId;
                    const QList<DisplayBranchMenu> menus = co_await deps.branchMenus(branch);
                    st->menus = menus;
                } catch (const common::WaitAbandoned &) {
                    throw;
                } catch (...) {
                    st->error = userMessage(std::current_exception());
                }
                if (guard) (*render)();
            };
            *reload = [load, st, render] {
                st->menus.reset();
                st->error.reset();
                (*render)();
                common::spawn(load, QStringLiteral("display menus"));
            };
            common::spawn(load, QStringLiteral("display menus"));
        }
        auto *footer = new QWidget;
        auto *row = new QHBoxLayout(footer);
        row->setContentsMargins(0, 0, 0, 0);
        auto *cancel = new AppButton(QStringLiteral("انصراف"), AppButtonType::text);
        cancel->setOnPressed([body] { closeSheet(body, QVariant()); });
        auto *save = new AppButton(QStringLiteral("ثبت منوها"), AppButtonType::primary);
        save->setObjectName(QStringLiteral("display_menus_save"));
        save->setFullWidth(true);
        cancel->setFullWidth(true);
        row->addWidget(cancel, 1);
        row->addWidget(save, 1);
        save->setOnPressed([deps, id, st, save, guard] {
            if (st->saving) return;
            if (st->mode == QLatin1String("specific") && st->ids.isEmpty()) {
                QiroToast::showWarning(QStringLiteral("در حالت اختصاصی، باید حداقل یک منو را انتخاب نمایید."),
                                       QStringLiteral("انتخاب حداقل یک منو"), guard);
                return;
            }
            const std::function<QCoro::Task<void>()> task = [deps, id, st, save, guard]() -> QCoro::Task<void> {
                st->saving = true;
                save->setLoading(true);
                std::optional<QString> failure;
                DisplaysState &state = deps.state;
                try {
                    const QString displayId = id;
                    const QString mode = st->mode;
                    const std::optional<QStringList> ids =
                        mode == QLatin1String("specific") ? std::optional<QStringList>(st->ids) : std::nullopt;
                    co_await state.updateDisplayMenus(displayId, ids, mode);
                    if (state.tracker())
                        state.tracker()->trackAction(
                            QStringLiteral("update_menus"), displayId, QStringLiteral("displays"),
                            Json{{"menu_mode", mode.toStdString()}, {"count", int(st->ids.size())}});
                } catch (const common::WaitAbandoned &) {
                    throw;
                } catch (...) {
                    failure = userMessage(std::current_exception());
                }
                if (!guard) co_return;
                st->saving = false;
                save->setLoading(false);
                if (failure) {
                    QiroToast::showError(QStringLiteral("خطا در ثبت منوها"), guard, *failure);
                    co_return;
                }
                closeSheet(guard, QVariant(true));
            };
            common::spawn(task, QStringLiteral("display menus save"));
        });
        QiroBottomSheet::Params params = sheetParamsFor(
            QStringLiteral("تخصیص منوهای تلویزیون"),
            QStringLiteral("مشخص کنید این صفحه تلویزیون کدام منوها را برای مشتریان نمایش دهد."), body, footer);
        params.leading = new AppIconView(AppIcon::menuBook, 22, roles::primary);
        auto *sheet = new QiroBottomSheet(std::move(params));
        sheet->setObjectName(QStringLiteral("display_menus_sheet"));
        return sheet;
    };
    const std::optional<QVariant> result = co_await QiroBottomSheet::show(context, builder);
    co_return result && result->toBool();
}

// ---- hidden items ----

QCoro::Task<bool> showDisplayOverrides(QWidget *context, DisplaysPageDeps deps, std::optional<QString> branchId,
                                       QString id, QStringList hiddenCategories, QStringList hiddenFoods) {
    if (deps.state.tracker())
        deps.state.tracker()->trackView(id + QStringLiteral("_overrides"), QStringLiteral("displays"));
    const std::function<QWidget *()> builder = [deps, branchId, id, hiddenCategories, hiddenFoods]() -> QWidget * {
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("display_overrides"));
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(AppSpacing::sm);
        if (!branchId || branchId->isEmpty()) {
            col->addWidget(new EmptyStateView(
                QStringLiteral("شعبه متصل نشده است"),
                QStringLiteral("برای تعیین استثنائات منو، ابتدا باید یک شعبه به این نمایشگر متصل شود."),
                AppIcon::storefront));
            return new QiroBottomSheet(sheetParamsFor(QStringLiteral("استثنائات منو"), {}, body));
        }
        struct OverridesState {
            QStringList categories, foods;
            int tab = 0;
            QString search;
            std::optional<QList<DisplayMenuCategory>> tree;
            std::optional<QString> error;
            bool saving = false;
        };
        auto st = std::make_shared<OverridesState>();
        st->categories = hiddenCategories;
        st->foods = hiddenFoods;
        auto render = std::make_shared<std::function<void()>>();
        QPointer<QWidget> guard(body);
        auto *tabsHost = new QWidget;
        new QVBoxLayout(tabsHost);
        tabsHost->layout()->setContentsMargins(0, 0, 0, 0);
        auto *list = new QWidget;
        auto *ll = new QVBoxLayout(list);
        ll->setContentsMargins(0, 0, 0, 0);
        ll->setSpacing(AppSpacing::s);
        auto *searchField = new QLineEdit;
        searchField->setObjectName(QStringLiteral("display_overrides_search"));
        searchField->setPlaceholderText(QStringLiteral("جستجوی نام غذا یا دسته..."));
        auto *searchIcon = searchField->addAction(QIcon(), QLineEdit::LeadingPosition);
        followThemeOf(searchField, [searchIcon](const ThemeData &t) {
            searchIcon->setIcon(AppIcons::icon(AppIcon::search, 18, t.inputIcon));
        });
        col->addWidget(searchField);
        col->addWidget(list);
        QObject::connect(searchField, &QLineEdit::textChanged, body, [st, render](const QString &t) {
            st->search = t;
            (*render)();
        });
        QObject::connect(body, &QObject::destroyed, body, [render] {});
        const std::weak_ptr<std::function<void()>> weakRender = render;
        auto reload = std::make_shared<std::function<void()>>();
        QObject::connect(body, &QObject::destroyed, body, [reload] {});
        const std::weak_ptr<std::function<void()>> weakReload = reload;
        *render = [st, ll, tabsHost, searchField, weakRender, weakReload] {
            const std::weak_ptr<std::function<void()>> again = weakRender;
            const auto rerender = [again] {
                if (auto r = again.lock()) (*r)();
            };
            clearLayout(tabsHost->layout(), ClearedWidgets::hidden);
            AppSlidingTabBar::Params tp;
            tp.items = {
                {0,
                 st->categories.isEmpty() ? QStringLiteral("دسته‌بندی‌ها")
                                          : QStringLiteral("دسته‌بندی‌ها (") +
                                                common::toPersianDigits(QString::number(st->categories.size())) + u')',
                 AppIcon::category},
                {1,
                 st->foods.isEmpty()
                     ? QStringLiteral("غذاها و نوشیدنی‌ها")
                     : QStringLiteral("غذاها (") + common::toPersianDigits(QString::number(st->foods.size())) + u')',
                 AppIcon::menuBook}};
            tp.selectedValue = st->tab;
            tp.onChanged = [st, rerender](const QVariant &v) {
                st->tab = v.toInt();
                QTimer::singleShot(0, rerender);
            };
            auto *bar = new AppSlidingTabBar(std::move(tp));
            bar->setObjectName(QStringLiteral("display_overrides_tabs"));
            tabsHost->layout()->addWidget(bar);
            searchField->setVisible(st->tab == 1);
            clearLayout(ll, ClearedWidgets::hidden);
            if (st->error) {
                ll->addWidget(new AppErrorState(QStringLiteral("خطا در بارگذاری منوی شعبه"), *st->error, [weakReload] {
                    if (auto r = weakReload.lock()) (*r)();
                }));
                return;
            }
            if (!st->tree) {
                ll->addWidget(new AppLoadingState);
                return;
            }
            if (st->tree->isEmpty()) {
                ll->addWidget(new EmptyStateView(
                    QStringLiteral("منو خالی است"),
                    QStringLiteral("هیچ دسته‌بندی فعالی برای این شعبه یافت نشد."),
                    AppIcon::menuBook));
                return;
            }
            if (st->tab == 0) {
                ll->addWidget(displayLabel(
                    QStringLiteral(
                        "با غیرفعال‌سازی هر دسته‌بندی، آن دسته و تمام غذاهای زیرمجموعه‌اش در تلویزیون پنهان خواهند شد."),
                    AppTypography::font(12), roles::onSurfaceVariant));
                for (const DisplayMenuCategory &c : *st->tree) {
                    const bool hidden = st->categories.contains(c.id);
                    auto *tile = new DisplayVisibilityRow(
                        AppIcon::category, c.name.isEmpty() ? QStringLiteral("بدون نام") : c.name,
                        common::toPersianDigits(QString::number(c.foods.size())) + QStringLiteral(" غذا در این دسته"),
                        !hidden);
                    tile->setObjectName(QStringLiteral("display_override_category_") + c.id);
                    tile->setOnChanged([st, id = c.id, rerender](bool shown) {
                        st->categories.removeAll(id);
                        if (!shown) st->categories << id;
                        QTimer::singleShot(0, rerender);
                    });
                    ll->addWidget(tile);
                }
                return;
            }
            const QString q = st->search.trimmed();
            int shown = 0;
            for (const DisplayMenuCategory &c : *st->tree)
                for (const auto &[foodId, foodName] : c.foods) {
                    if (!q.isEmpty() && !foodName.contains(q, Qt::CaseInsensitive) &&
                        !c.name.contains(q, Qt::CaseInsensitive))
                        continue;
                    ++shown;
                    const bool hidden = st->foods.contains(foodId);
                    auto *tile = new DisplayVisibilityRow(AppIcon::fastfood, foodName, c.name, !hidden);
                    tile->setObjectName(QStringLiteral("display_override_food_") + foodId);
                    tile->setOnChanged([st, id = foodId, rerender](bool on) {
                        st->foods.removeAll(id);
                        if (!on) st->foods << id;
                        QTimer::singleShot(0, rerender);
                    });
                    ll->addWidget(tile);
                }
            if (shown == 0)
                ll->addWidget(new EmptyStateView(QStringLiteral("موردی یافت نشد"),
                                                 QStringLiteral("غذایی مطابق با جستجوی شما پیدا نشد."),
                                                 AppIcon::search));
        };
        (*render)();
        if (deps.menuTree) {
            const QString branch = *branchId;
            const std::function<QCoro::Task<void>()> load = [deps, branch, st, guard, render]() -> QCoro::Task<void> {
                try {
                    const QString b = branch;
                    const std::vector<Json> tree = co_await deps.menuTree(b);
                    st->tree = mergeMenuCategories(tree);
                } catch (const common::WaitAbandoned &) {
                    throw;
                } catch (...) {
                    st->error = userMessage(std::current_exception());
                }
                if (guard) (*render)();
            };
            *reload = [load, st, render] {
                st->tree.reset();
                st->error.reset();
                (*render)();
                common::spawn(load, QStringLiteral("display menu tree"));
            };
            common::spawn(load, QStringLiteral("display menu tree"));
        }
        auto *save =
            new AppButton(QStringLiteral("ذخیره استثنائات"), AppButtonType::primary, AppIcon::checkCircleOutline);
        save->setObjectName(QStringLiteral("display_overrides_save"));
        save->setFullWidth(true);
        save->setOnPressed([deps, id, st, save, guard] {
            if (st->saving) return;
            const std::function<QCoro::Task<void>()> task = [deps, id, st, save, guard]() -> QCoro::Task<void> {
                st->saving = true;
                save->setLoading(true);
                Json cats = Json::array(), foods = Json::array();
                for (const QString &c : st->categories)
                    cats.push_back(c.toStdString());
                for (const QString &f : st->foods)
                    foods.push_back(f.toStdString());
                const Json body = Json::object({{"hidden_category_ids", cats}, {"hidden_food_ids", foods}});
                std::optional<QString> failure;
                DisplaysState &state = deps.state;
                try {
                    const QString displayId = id;
                    co_await state.updateDisplayOverrides(displayId, body);
                    if (state.tracker())
                        state.tracker()->trackAction(QStringLiteral("update_overrides"), displayId,
                                                     QStringLiteral("displays"),
                                                     Json{{"hidden_categories_count", int(st->categories.size())},
                                                          {"hidden_foods_count", int(st->foods.size())}});
                } catch (const common::WaitAbandoned &) {
                    throw;
                } catch (...) {
                    failure = userMessage(std::current_exception());
                }
                if (!guard) co_return;
                st->saving = false;
                save->setLoading(false);
                if (failure) {
                    QiroToast::showError(QStringLiteral("خطا در ثبت استثنائات"), guard, *failure);
                    co_return;
                }
                closeSheet(guard, QVariant(true));
            };
            common::spawn(task, QStringLiteral("display overrides save"));
        });
        QiroBottomSheet::Params params = sheetParamsFor(
            QStringLiteral("استثنائات و پنهان‌سازی اقلام"),
            QStringLiteral(
                "مدیریت اقلامی که روی این صفحه تلویزیون نمایش داده نمی‌شوند"),
            body, save);
        // The tabs stay under the header while the list scrolls.
        tabsHost->layout()->setContentsMargins(AppSpacing::lg, 0, AppSpacing::lg, AppSpacing::sm);
        params.headerBottom = tabsHost;
        auto *sheet = new QiroBottomSheet(std::move(params));
        sheet->setObjectName(QStringLiteral("display_overrides_sheet"));
        return sheet;
    };
    QiroBottomSheetShowOptions options;
    options.isFullScreen = true;
    const std::optional<QVariant> result = co_await QiroBottomSheet::show(context, builder, options);
    co_return result && result->toBool();
}

// ---- background ----

// The uploaded picture as the TV will frame it: 16:9, cropped to fill.
class DisplayBackgroundPicture : public QWidget {
public:
    explicit DisplayBackgroundPicture(const QString &url) {
        image_ = new AppNetworkImage(this);
        image_->setRadius(CornerRadii::all(12));
        image_->setPlaceholderIcon(AppIcon::image);
        image_->setUrl(QUrl(url));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    AppNetworkImage *image() const { return image_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return w * 9 / 16; }
    QSize sizeHint() const override { return {320, 180}; }

protected:
    void resizeEvent(QResizeEvent *) override { image_->setGeometry(rect()); }

private:
    AppNetworkImage *image_;
};

QCoro::Task<void> showDisplayBackground(QWidget *context, DisplaysPageDeps deps, QString id,
                                        QPointer<DisplayAppearanceDraft> draft, bool editable) {
    if (!draft) co_return;
    if (deps.state.tracker())
        deps.state.tracker()->trackView(id + QStringLiteral("_background_sheet"), QStringLiteral("displays"));
    const std::function<QWidget *()> builder = [deps, id, draft, editable]() -> QWidget * {
        struct BgState {
            bool uploading = false;
            double progress = 0;
            bool blurOn = false;
        };
        auto st = std::make_shared<BgState>();
        if (draft && draft->current().background)
            st->blurOn = draft->current().background->blurRadius().value_or(0) > 0;
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("display_background"));
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(AppSpacing::m);
        QPointer<QWidget> guard(body);
        auto render = std::make_shared<std::function<void()>>();
        const auto track = [deps, id](const QString &suffix) {
            if (deps.state.tracker()) deps.state.tracker()->trackClick(id + suffix, QStringLiteral("displays"));
        };
        auto upload = std::make_shared<std::function<void()>>();
        QObject::connect(body, &QObject::destroyed, body, [render, upload] {});
        const std::weak_ptr<std::function<void()>> weakRender = render;
        const std::weak_ptr<std::function<void()>> weakUpload = upload;
        *upload = [deps, id, draft, st, guard, weakRender, editable] {
            const std::shared_ptr<std::function<void()>> render = weakRender.lock();
            if (!render) return;
            if (!editable || st->uploading || !draft) return;
            const std::function<QCoro::Task<void>()> task = [deps, id, draft, st, guard,
                                                             render]() -> QCoro::Task<void> {
                QWidget *where = guard;
                const bool hasImage = draft && draft->current().background &&
                                      !draft->current().background->imageUrl().value_or(QString()).isEmpty();
                const std::optional<PickedImageFile> picked = co_await AppImagePickerSheet::show(where, hasImage);
                if (!picked || picked->path.isEmpty() || !guard) co_return;
                QFile file(picked->path);
                if (!file.open(QIODevice::ReadOnly)) co_return;
                const QByteArray bytes = file.readAll();
                const QString fileName = QFileInfo(picked->path).fileName();
                st->uploading = true;
                st->progress = 0.05;
                (*render)();
                std::optional<QString> failure;
                QString url;
                try {
                    QString staged;
                    if (deps.uploadChunked) {
                        const std::function<void(double)> progress = [st, guard, render](double f) {
                            st->progress = f;
                            if (guard) (*render)();
                        };
                        staged = co_await deps.uploadChunked(bytes, progress);
                    }
                    const QString displayId = id;
                    const std::optional<QByteArray> raw =
                        staged.isEmpty() ? std::optional<QByteArray>(bytes) : std::nullopt;
                    const std::optional<QString> name = fileName;
                    const std::optional<QString> stagedId =
                        staged.isEmpty() ? std::nullopt : std::optional<QString>(staged);
                    const Json media = co_await deps.state.uploadDisplayBackgroundImage(displayId, raw, name, stagedId);
                    url = QString::fromStdString(media.value("file_url", std::string()));
                } catch (const common::WaitAbandoned &) {
                    throw;
                } catch (...) {
                    failure = userMessage(std::current_exception());
                }
                if (!guard) co_return;
                st->uploading = false;
                st->progress = 1;
                if (failure) {
                    QiroToast::showError(
                        QStringLiteral("خطا در بارگذاری"), guard,
                        QStringLiteral("آپلود تصویر پس‌زمینه با مشکل مواجه شد: ") +
                            *failure);
                } else {
                    if (!url.isEmpty() && draft) draft->setCustomImageUrl(url);
                    if (deps.state.tracker())
                        deps.state.tracker()->trackAction(
                            QStringLiteral("upload_background_image"), id, QStringLiteral("displays"),
                            Json{{"file_name", fileName.toStdString()}, {"url", url.toStdString()}});
                }
                (*render)();
            };
            common::spawn(task, QStringLiteral("display background upload"));
        };
        *render = [st, col, draft, editable, track, weakUpload, weakRender] {
            const std::shared_ptr<std::function<void()>> upload = weakUpload.lock();
            if (!upload) return;
            clearLayout(col);
            if (!draft) return;
            const std::weak_ptr<std::function<void()>> again = weakRender;
            const auto rerender = [again] {
                if (auto r = again.lock()) (*r)();
            };
            const std::optional<DisplayBackgroundSettings> bg = draft->current().background;
            const QString type = bg ? bg->type() : QString();
            const bool inherit = !bg;
            const bool bundled = bg && type == QLatin1String("image") && bg->assetName();
            const bool custom = bg && type == QLatin1String("image") && !bg->assetName();
            const bool none = bg && type == QLatin1String("none");
            col->addWidget(
                displayLabel(QStringLiteral("منبع تصویر پس‌زمینه:"), AppTypography::font(13, 700)));
            // The four sources scroll sideways on a narrow sheet.
            auto *chips = new ChipRow(QStringLiteral("display_bg_sources"));
            const auto chip = [&](const QString &label, AppIcon icon, bool selected, const char *name,
                                  std::function<void()> on) {
                auto *c = new AppSelectableChip(label, selected);
                c->setObjectName(QString::fromLatin1(name));
                c->setIcon(icon);
                if (editable)
                    c->setOnSelected([on, rerender](bool) {
                        on();
                        rerender();
                    });
                chips->addChip(c);
            };
            chip(QStringLiteral("پیش‌فرض قالب"), AppIcon::sparkle, inherit, "display_bg_inherit",
                 [draft, track] {
                     track(QStringLiteral("_bg_inherit"));
                     if (draft) draft->clearBackgroundToInherit();
                 });
            chip(QStringLiteral("تصاویر قیرو"), AppIcon::photoLibrary, bundled, "display_bg_bundled", [draft, track] {
                track(QStringLiteral("_bg_bundled"));
                if (draft) draft->setBundledBackground(QStringLiteral("city_01"));
            });
            chip(QStringLiteral("تصویر اختصاصی"), AppIcon::cloudDone, custom, "display_bg_custom",
                 [draft, track, upload] {
                     track(QStringLiteral("_bg_custom"));
                     const QString url = draft && draft->current().background
                                             ? draft->current().background->imageUrl().value_or(QString())
                                             : QString();
                     if (!url.isEmpty())
                         draft->setCustomImageUrl(url);
                     else
                         (*upload)();
                 });
            chip(QStringLiteral("بدون پس‌زمینه"), AppIcon::noPhotography, none, "display_bg_none",
                 [draft, track] {
                     track(QStringLiteral("_bg_none"));
                     if (draft) draft->setNoBackground();
                 });
            col->addWidget(chips);
            if (bundled) {
                col->addWidget(displayLabel(QStringLiteral("تصاویر آماده قیرو:"), AppTypography::font(13, 700)));
                auto *row = new QHBoxLayout;
                const QList<std::pair<QString, QString>> assets{
                    {QStringLiteral("city_01"), QStringLiteral("شهر مدرن")},
                    {QStringLiteral("green_01"), QStringLiteral("طبیعت سبز ۱")},
                    {QStringLiteral("green_02"), QStringLiteral("طبیعت سبز ۲")}};
                for (const auto &[asset, label] : assets) {
                    const bool current = bg->assetName() == asset;
                    const QString assetId = asset;
                    auto *c = new SheetTapCard([editable, draft, track, assetId, rerender] {
                        if (!editable) return;
                        track(QStringLiteral("_bg_asset_") + assetId);
                        if (draft) draft->setBundledBackground(assetId);
                        QTimer::singleShot(0, rerender);
                    });
                    c->setObjectName(QStringLiteral("display_bg_asset_") + asset);
                    c->setElevation(0);
                    displayRestyle(c, [current](AppCard *card, const ThemeData &t) {
                        card->setBackgroundColor(current ? withOpacity(t.colors.primary, 0.10) : t.colors.surface);
                        card->setBorderColor(current ? t.colors.primary : withOpacity(t.colors.outlineVariant, 0.8));
                    });
                    auto *icon = new AppIconView(AppIcon::image, 26,
                                                 current ? ThemedLabel::ColorRole(roles::primary)
                                                         : ThemedLabel::ColorRole(roles::onSurfaceVariant));
                    c->contentLayout()->addWidget(icon, 0, Qt::AlignHCenter);
                    auto *name = displayLabel(label, AppTypography::font(12, current ? 700 : 500),
                                              current ? roles::primary : roles::onSurface);
                    name->setAlignment(Qt::AlignCenter);
                    c->contentLayout()->addWidget(name);
                    row->addWidget(c, 1);
                }
                col->addLayout(row);
            }
            if (custom) {
                const QString url = bg->imageUrl().value_or(QString());
                auto *card = new AppCard(nullptr, QMargins(12, 12, 12, 12));
                card->setObjectName(QStringLiteral("display_bg_custom_card"));
                QVBoxLayout *cc = card->contentLayout();
                cc->setSpacing(AppSpacing::m);
                if (!url.isEmpty()) {
                    auto *shown = new DisplayBackgroundPicture(url);
                    shown->setObjectName(QStringLiteral("display_bg_url"));
                    cc->addWidget(shown);
                }
                if (st->uploading) {
                    auto *bar = new QProgressBar;
                    bar->setObjectName(QStringLiteral("display_bg_progress"));
                    bar->setRange(0, 100);
                    bar->setValue(int(st->progress * 100));
                    bar->setTextVisible(false);
                    cc->addWidget(bar);
                    auto *caption = displayLabel(QStringLiteral("در حال بارگذاری و تبدیل استاندارد تصویر WebP..."),
                                                 AppTypography::font(11), roles::onSurfaceVariant);
                    caption->setAlignment(Qt::AlignCenter);
                    cc->addWidget(caption);
                }
                auto *button = new AppButton(url.isEmpty() ? QStringLiteral("انتخاب و آپلود تصویر (WebP)")
                                                           : QStringLiteral("تغییر تصویر اختصاصی"),
                                             AppButtonType::outline, AppIcon::addPhoto);
                button->setObjectName(QStringLiteral("display_bg_upload"));
                button->setLoading(st->uploading);
                button->setOnPressed([upload] { (*upload)(); });
                cc->addWidget(button);
                col->addWidget(card);
            }
            if (!inherit && !none) {
                const double overlay = bg->overlayOpacity().value_or(0.35);
                auto *effects = displaySectionCard(QStringLiteral("جلوه‌های نمایشی تصویر"),
                                                   AppIcon::settingsTune);
                effects->setObjectName(QStringLiteral("display_bg_effects"));
                QVBoxLayout *el = effects->contentLayout();
                // A caption with its value at the row's end.
                const auto valueRow = [&](const QString &caption, const QString &value, const char *name) {
                    auto *row = new QHBoxLayout;
                    row->addWidget(displayLabel(caption, AppTypography::font(12, 600)), 1);
                    auto *shown = displayLabel(value, AppTypography::font(12, 700), roles::primary);
                    shown->setObjectName(QString::fromLatin1(name));
                    shown->setWordWrap(false);
                    row->addWidget(shown);
                    el->addLayout(row);
                };
                valueRow(QStringLiteral("تیرگی روکش (خوانایی متن)"),
                         common::toPersianDigits(QString::number(int(overlay * 100))) + u'%',
                         "display_bg_overlay_value");
                // A step taken by a drag, a click on the track or a key reaches the draft; while the
                // handle is held the sheet is not rebuilt under it.
                const auto stepSlider = [&](int steps, int value, const char *name, std::function<void(int)> apply) {
                    auto *slider = new QSlider(Qt::Horizontal);
                    slider->setObjectName(QString::fromLatin1(name));
                    slider->setRange(0, steps);
                    slider->setValue(value);
                    slider->setEnabled(editable);
                    QObject::connect(slider, &QSlider::valueChanged, slider, [slider, apply](int v) {
                        if (!slider->isSliderDown()) apply(v);
                    });
                    QObject::connect(slider, &QSlider::sliderReleased, slider,
                                     [slider, apply] { apply(slider->value()); });
                    el->addWidget(slider);
                };
                stepSlider(18, int(std::round(std::clamp(overlay, 0.0, 0.9) / 0.05)), "display_bg_overlay",
                           [draft, rerender](int step) {
                               if (draft) draft->updateBackgroundOverlayOpacity(std::round(step * 5.0) / 100.0);
                               QTimer::singleShot(0, rerender);
                           });
                el->addWidget(displayDivider());
                auto *blur =
                    new AppSwitchListTile(QStringLiteral("مات کردن پس‌زمینه (Blur)"), st->blurOn);
                blur->setObjectName(QStringLiteral("display_bg_blur"));
                blur->setSubtitle(QStringLiteral("افزایش تمرکز روی منو و آیتم‌ها"));
                blur->setContentPadding(QMargins(0, 4, 0, 4));
                blur->setEnabled(editable);
                blur->setOnChanged([st, draft, rerender](bool on) {
                    st->blurOn = on;
                    if (draft) draft->updateBackgroundBlurRadius(on ? 15 : 0);
                    QTimer::singleShot(0, rerender);
                });
                el->addWidget(blur);
                if (st->blurOn) {
                    const double radius = bg->blurRadius().value_or(0);
                    valueRow(QStringLiteral("شدت مات‌شدگی"),
                             common::toPersianDigits(QString::number(int(radius))) + QStringLiteral("px"),
                             "display_bg_blur_value");
                    // 0 to 40 in steps of 5.
                    stepSlider(8, int(std::round(std::clamp(radius, 0.0, 40.0) / 5.0)), "display_bg_blur_radius",
                               [draft, rerender](int step) {
                                   if (draft) draft->updateBackgroundBlurRadius(step * 5);
                                   QTimer::singleShot(0, rerender);
                               });
                }
                col->addWidget(effects);
            }
        };
        (*render)();
        if (draft) QObject::connect(draft, &DisplayAppearanceDraft::changed, body, [render] { (*render)(); });
        auto *done = new AppButton(QStringLiteral("تأیید و بازگشت"), AppButtonType::primary, AppIcon::check);
        done->setObjectName(QStringLiteral("display_bg_done"));
        done->setFullWidth(true);
        done->setOnPressed([body] { closeSheet(body, QVariant()); });
        QiroBottomSheet::Params p = sheetParamsFor(
            QStringLiteral("تنظیمات پس‌زمینه تلویزیون"),
            QStringLiteral("انتخاب طرح، تصویر اختصاصی و جلوه‌های بصری"), body,
            done);
        p.onCloseRequested = [st, guard]() -> QCoro::Task<bool> {
            if (st->uploading) {
                QiroToast::showWarning(QStringLiteral("لطفاً تا پایان بارگذاری تصویر شکیبا باشید."),
                                       QStringLiteral("در حال بارگذاری"), guard);
                co_return false;
            }
            co_return true;
        };
        auto *sheet = new QiroBottomSheet(std::move(p));
        sheet->setObjectName(QStringLiteral("display_background_sheet"));
        return sheet;
    };
    co_await QiroBottomSheet::show(context, builder);
}

// ---- the display's page as a sheet ----

QCoro::Task<bool> showDisplayDetail(QWidget *context, DisplaysPageDeps deps, QString id) {
    const std::function<QWidget *()> builder = [deps, id]() -> QWidget * {
        QiroBottomSheet *sheet = nullptr;
        auto holder = std::make_shared<QPointer<QiroBottomSheet>>();
        auto *page = new DisplayDetailPage(deps, id, [holder](bool deleted) {
            if (*holder) {
                (*holder)->setHasUnsavedChanges(false);
                (*holder)->closeWith(deleted ? QVariant(true) : QVariant());
            }
        });
        QiroBottomSheet::Params p;
        p.body = page;
        p.hideHeader = true;
        p.disableScroll = true;
        p.contentPadding = QMargins(0, 0, 0, 0);
        p.onDiscard = [page] { page->discardAppearance(); };
        sheet = new QiroBottomSheet(std::move(p));
        sheet->setObjectName(QStringLiteral("display_detail_sheet"));
        *holder = sheet;
        return sheet;
    };
    QiroBottomSheetShowOptions options;
    options.isFullScreen = true;
    const std::optional<QVariant> result = co_await QiroBottomSheet::show(context, builder, options);
    co_return result && result->toBool();
}

} // namespace qiro::app::displays
