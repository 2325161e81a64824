/*
 * Builds the form that links a TV to a branch by its pairing code and opens it in a bottom sheet.
 * showPairDisplay() creates the page, gives the sheet its footer button and waits until the sheet
 * closes. The code is typed or comes from scan(); submit() validates it, sends it through the
 * displays state and hands the paired display to the done callback. submitting_ blocks a second
 * request, and updateEnabled() derives the usable controls from it, the edit right and the field
 * contents. scan() and submit() check that the page still exists before they touch its members
 * after a wait.
 */
#include "core/analytics/interaction_tracker.h"
#include "core/theme/app_spacing.h"
#include "features/displays/presentation/display_pages.h"
#include "features/displays/presentation/display_sheet_parts.h"

#include "common/text/persian_digits.h"
#include "shared/components/app_images.h"
#include "shared/components/media/app_image_picker_sheet.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "core/errors/network_exception_mapper.h"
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
#include "shared/utils/text_input_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <QPainter>

namespace qiro::app::displays {

using namespace sheet_parts;

namespace {

// Letters and digits only, at most 16.
class PairingCodeFormatter : public TextInputFormatter {
public:
    // The ASCII test is needed because isLetterOrNumber() also accepts other scripts, such as
    // Persian digits. "ab-12" is kept as "ab12": case is left alone here and raised only in scan()
    // and submit(). Each edit puts the cursor at the end of the text.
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
    // The theme is read at each paint, so the badge stores no colour that could go stale. The
    // half-pixel inset keeps the smoothed edge of the circle inside the 24 by 24 widget.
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

} // namespace

PairDisplayPage::PairDisplayPage(DisplaysPageDeps deps, std::function<void(std::optional<DigitalDisplay>)> done,
                                 QWidget *parent)
    : QWidget(parent), deps_(std::move(deps)), done_(std::move(done)) {
    setObjectName(QStringLiteral("pair_display_page"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(AppSpacing::md);
    // The footer gets no parent and is not added to col, because the sheet takes it through
    // footer(). It is built before the view check so that showPairDisplay() has a footer to pass
    // on even when the page shows only the refusal.
    footer_ = new QWidget;
    auto *fl = new QVBoxLayout(footer_);
    fl->setContentsMargins(0, 0, 0, 0);
    confirm_ = new AppButton(QStringLiteral("تایید و اتصال"), AppButtonType::primary);
    confirm_->setObjectName(QStringLiteral("pair_display_confirm"));
    confirm_->setOnPressed([this] { common::spawn(submit(), QStringLiteral("display pair")); });
    fl->addWidget(confirm_);
    // Without the view right the constructor ends here, before the fields, the scan button and the
    // signal connections are made. This is why the other methods test code_ and the other controls
    // before using them.
    if (!deps_.canView()) {
        col->addWidget(new UnauthorizedPageView(QStringLiteral("نمایشگرها")));
        confirm_->setEnabled(false);
        return;
    }
    // Decides once which controls are built. updateEnabled() asks canManage() again, so a right
    // lost later still disables the fields and the confirm button.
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
    // Without the edit right the scan button is left out rather than disabled, so scan_ has to be
    // tested before use.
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
    // A returned text means an error and nullopt means valid; submit() stops on a text. "AB1" is
    // refused for its length and "AB12" passes, while the upper limit of 16 comes from the
    // formatter.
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
    // The session's branch is kept if it is in the list; otherwise the first listed branch takes
    // its place. With an empty list the session's value stays as it is, which may be no branch at
    // all.
    branchId_ = deps_.sessionBranch();
    const QList<DisplayBranch> branches = deps_.branches ? deps_.branches() : QList<DisplayBranch>{};
    const bool known = branchId_ && std::any_of(branches.begin(), branches.end(),
                                                [&](const DisplayBranch &b) { return b.id == *branchId_; });
    if (!known && !branches.isEmpty()) branchId_ = branches.first().id;
    // With a single branch there is nothing to choose: branchId_ already holds it and no selector
    // is built, so branchField_ must be tested before use.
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
        // The callback needs the field it belongs to, so it is added after the field is built and
        // installed by the second setParams(). It stores the choice for submit() and writes it
        // back to the field as the new selection. Starting from params() keeps the branch list,
        // the texts and this callback, since the whole set is replaced.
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
    // Sets the first state of the controls, as no text signal has fired yet: the confirm button
    // starts disabled because both fields are empty.
    updateEnabled();
}

// Spaces alone do not count as input, and neither does a changed branch. The name is read only
// after code_ proves non-null, as the two fields are built together.
bool PairDisplayPage::isFormDirty() const {
    return code_ && (!code_->text().trimmed().isEmpty() || !name_->text().trimmed().isEmpty());
}

void PairDisplayPage::updateEnabled() {
    const bool manage = deps_.canManage();
    // A name without a code is enough to enable the button; submit() then stops at the code's
    // validator, which asks for the code.
    confirm_->setEnabled(manage && !submitting_ && isFormDirty());
    confirm_->setLoading(submitting_);
    if (code_) code_->setEnabled(manage && !submitting_);
    if (name_) name_->setEnabled(manage && !submitting_);
    // This runs on each text change, so the selector gets new params only when its enabled state
    // really differs.
    if (branchField_ && branchField_->params().enabled != (manage && !submitting_)) {
        BranchSelectorField::Params next = branchField_->params();
        next.enabled = manage && !submitting_;
        branchField_->setParams(next);
    }
    if (scan_) scan_->setEnabled(!submitting_);
    // showPairDisplay() builds the page before its sheet, so the call from the constructor comes
    // before that sheet exists and the result has to be tested.
    if (QiroBottomSheet *sheet = displaySheetOf(this)) sheet->setHasUnsavedChanges(isFormDirty());
}

QCoro::Task<void> PairDisplayPage::scan() {
    const QPointer<QWidget> alive(this);
    const QString title = QStringLiteral("اسکن QR Code نمایشگر");
    const std::optional<QString> scanned = co_await AppQrScannerDialog::show(this, title);
    // The page may have been destroyed while the scanner was open, so alive is tested before any
    // member is used. A closed scanner or a blank result leaves the typed code as it was.
    if (!alive || !scanned || scanned->trimmed().isEmpty()) co_return;
    QString value = scanned->trimmed();
    // A link from the TV carries its code in "code".
    const QUrl url(value);
    // A bare code also parses as a valid relative URL, but it has no query, so "ab12cd34" is taken
    // whole and becomes "AB12CD34". A link whose query holds code=ab12 yields "AB12".
    if (url.isValid() && url.hasQuery()) {
        const QUrlQuery query(url);
        if (query.hasQueryItem(QStringLiteral("code"))) value = query.queryItemValue(QStringLiteral("code"));
    }
    code_->controller()->setText(value.toUpper());
    updateEnabled();
}

// The first test drops a second press while a request is running. The right is checked again here,
// so the result does not depend on the button's state alone.
QCoro::Task<void> PairDisplayPage::submit() {
    if (submitting_ || !deps_.canManage() || !code_) co_return;
    if (code_->validate()) co_return;
    const QPointer<QWidget> alive(this);
    // Set before the wait, and shown at once by updateEnabled(), so that fields and buttons are
    // locked while the request runs.
    submitting_ = true;
    updateEnabled();
    // The inputs are copied into locals before the wait, so the request does not depend on the
    // fields. Upper case is applied here because typed text keeps its case; a blank name is sent
    // as no name.
    const QString code = code_->text().trimmed().toUpper();
    const QString nameText = name_->text().trimmed();
    const std::optional<QString> name = nameText.isEmpty() ? std::nullopt : std::optional<QString>(nameText);
    const std::optional<QString> branch = branchId_;
    std::optional<DigitalDisplay> paired;
    std::optional<QString> failure;
    // The tracking after the wait runs before the alive check, so it goes through this local
    // reference and not through deps_ of a page that may be gone.
    DisplaysState &state = deps_.state;
    try {
        paired = co_await state.pairDisplay(branch, name, code);
        if (state.tracker())
            state.tracker()->trackAction(QStringLiteral("pair"), paired->id, QStringLiteral("displays"),
                                         Json{{"name", paired->name.toStdString()}});
    } catch (const common::WaitAbandoned &) {
        // An abandoned wait leaves the coroutine at once and touches no member. This handler must
        // stand before the general one, which would turn it into an error message.
        throw;
    } catch (...) {
        // Only the text is stored here, because the toast needs the page and alive has not been
        // checked yet.
        failure = userMessage(std::current_exception());
    }
    if (!alive) co_return;
    // The form is unlocked for success and failure alike, so after an error the user can correct
    // the code and try again.
    submitting_ = false;
    updateEnabled();
    if (failure) {
        QiroToast::showError(QStringLiteral("خطا در اتصال نمایشگر"), this, *failure);
        co_return;
    }
    // The result is delivered before the sheet closes, because showPairDisplay() reads it as soon
    // as the sheet's wait ends.
    if (done_) done_(paired);
    closeSheet(this, QVariant(true));
}

// Returns the paired display, or nullopt when the sheet closes without a successful pairing.
QCoro::Task<std::optional<DigitalDisplay>> showPairDisplay(QWidget *context, DisplaysPageDeps deps) {
    // The result is shared between this coroutine and the page's callback, so the callback has a
    // valid place to write to however long the page lives.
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

} // namespace qiro::app::displays
