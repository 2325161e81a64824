/*
 * Shows and edits a vendor's business profile as one scrolling form. Changes in the session, the
 * vendor context or the venue list lead to rebuild(), which throws the old body away and draws a
 * new one from current state. What the reader has typed lives in companyName_ and taxId_, apart
 * from the widgets, so it survives a rebuild. save() sends these drafts and, on success, makes
 * them the new saved values that isFormDirty() compares with. While saving_ is set, session
 * changes draw nothing, and refreshControls() keeps the fields and the button locked.
 */
#include "features/settings/presentation/business_profile_page.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/state/async_state.h"
#include "core/state/async_value.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_services.h"
#include "features/settings/presentation/settings_widgets.h"
#include "features/venues/domain/venue.h"
#include "shared/components/app_images.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/paint_utils.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace qiro::app::settings {

namespace {

// Gives an empty string when there is no session, no vendor or no id, so callers test isEmpty()
// and need no null checks of their own.
QString businessVendorId(const AppServices &app) {
    const auto &session = app.authController().session();
    return session && session->vendor ? session->vendor->id.value_or(QString()) : QString();
}

// A missing key gives nullopt rather than an empty string, which lets callers pass the result
// straight to setErrorText() both to set a message and to take an old one away.
std::optional<QString> businessFieldError(const QMap<QString, QString> &errors, const QString &key) {
    const auto it = errors.find(key);
    if (it == errors.end()) return std::nullopt;
    return *it;
}

QWidget *businessInfoTile(const QString &label, const QString &value, QWidget *parent) {
    auto *card = new AppCard(parent, QMargins(12, 10, 12, 10));
    auto *inner = new QWidget(card);
    auto *v = new QVBoxLayout(inner);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::xxs);
    v->addWidget(settingsLabel(label, 11, 400, roles::onSurfaceVariant, inner));
    auto *valueLabel = settingsLabel(value, 13, 700, roles::onSurface, inner);
    // Long values stay on one line and are cut with an ellipsis, so two tiles side by side keep
    // the same height.
    valueLabel->setWordWrap(false);
    valueLabel->setElide(true);
    v->addWidget(valueLabel);
    card->setChild(inner);
    return card;
}

// The business mark: its icon on a square tinted with the primary colour.
class BusinessMark : public QWidget {
public:
    explicit BusinessMark(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("businessMark"));
        setFixedSize(44, 44);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        // A copy of the primary colour, so the lowered alpha affects the panel alone; the icon
        // below still uses the full colour.
        QColor fill = t.colors.primary;
        fill.setAlphaF(0.12);
        paintRoundedPanel(p, rect(), AppSpacing::md, fill);
        // Centres a 24 pixel icon: with the fixed width of 44 the inset is (44 - 24) / 2 = 10, so
        // the icon covers 10 to 34 on both axes.
        const qreal inset = (width() - 24) / 2.0;
        AppIcons::paint(p, AppIcon::business, QRectF(rect()).adjusted(inset, inset, -inset, -inset), t.colors.primary,
                        true);
    }
};

} // namespace

// Order matters here: the drafts and content_ must be set before the first rebuild(), which reads
// both. venues may be null, and the page then has no venue list. app and venues are kept as given,
// not owned, so they must outlive the page.
BusinessProfilePage::BusinessProfilePage(AppServices &app, AsyncState<QList<Venue>> *venues,
                                         const AppPageHeaderServices *header, QWidget *parent)
    : QWidget(parent), app_(app), venues_(venues) {
    setObjectName(QStringLiteral("businessProfilePage"));
    setLayoutDirection(Qt::RightToLeft);
    const auto &session = app_.authController().session();
    if (session && session->vendor) {
        const VendorInfo &v = *session->vendor;
        // The session is read into the saved values only here. Later session changes redraw the
        // page but leave the saved values and the drafts alone, so a refresh does not wipe what is
        // being typed. The plain name stands in only when companyName is absent.
        savedCompanyName_ = v.companyName ? *v.companyName : v.name.value_or(QString());
        savedTaxId_ = v.taxId.value_or(QString());
    }
    companyName_ = savedCompanyName_;
    taxId_ = savedTaxId_;
    const SettingsPageFrame frame =
        buildSettingsPageFrame(this, QStringLiteral("پروفایل کسب‌وکار"), header);
    content_ = frame.content;
    scaffold_ = frame.scaffold;
    // A save updates the session; the page shows it in place instead of
    // drawing itself again under the reader.
    connect(&app_.authController(), &StateBase::changed, this, [this] {
        // updateBusinessProfile() may change the session while save() is still waiting. Skipping
        // the rebuild then keeps the fields, their focus and the cursor in place; save() updates
        // the name label itself afterwards.
        if (!saving_) rebuild();
    });
    // Not held back by saving_, so permissions can change the page in the middle of a save. The
    // widget pointers may therefore be new, or null, when save() resumes.
    connect(&app_.vendorContext(), &StateBase::changed, this, [this] { rebuild(); });
    if (venues_) {
        // Connected before ensureLoaded(), so a change signalled during that call is not missed.
        connect(venues_, &StateBase::changed, this, [this] { rebuild(); });
        venues_->ensureLoaded();
    }
    rebuild();
}

// save() holds its own copy of this pointer, so a save that resumes after the page is gone reads
// false and stops before touching a member.
BusinessProfilePage::~BusinessProfilePage() { *alive_ = false; }

// Qt sends a show event each time the page becomes visible again, for example after being hidden.
// viewed_ limits the tracked view to one for the life of the page.
void BusinessProfilePage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (viewed_) return;
    viewed_ = true;
    const QString id = businessVendorId(app_);
    app_.interactionTracker().trackView(id.isEmpty() ? QStringLiteral("unknown") : id, QStringLiteral("vendor"));
}

// Only the drafts are trimmed, so spaces around a value do not count as an edit: with "Sib" saved,
// " Sib " is clean and "Sib 2" is dirty.
bool BusinessProfilePage::isFormDirty() const {
    return companyName_.trimmed() != savedCompanyName_ || taxId_.trimmed() != savedTaxId_;
}

// Does nothing without a router. The task captures the router and the path but not the page, so
// its body does not depend on the page still existing while the push is pending.
void BusinessProfilePage::open(const QString &path) {
    Router *router = app_.router();
    if (!router) return;
    common::spawn(
        [router, path]() -> QCoro::Task<void> {
            const QVariant result = co_await router->push(path);
            Q_UNUSED(result);
        },
        QStringLiteral("[BusinessProfile] open"));
}

// Brings the controls in line with the permission, saving_ and the drafts, without a rebuild, so
// it can run on each keystroke. The pointers are null when the page shows the denied notice, and
// the button is also null for a reader who may only view.
void BusinessProfilePage::refreshControls() {
    const bool manage = app_.vendorContext().state().canManage(QStringLiteral("business_profile"));
    if (companyField_) companyField_->setEnabled(manage && !saving_);
    if (taxField_) taxField_->setEnabled(manage && !saving_);
    if (saveButton_) {
        saveButton_->setLoading(saving_);
        // Enabled only when there is something to send and no save is running, which also keeps a
        // second click from starting a parallel save.
        saveButton_->setEnabled(!saving_ && isFormDirty());
    }
}

// Draws the whole page again: remembers the scroll position, retires the old body, builds either
// the denied notice or the sections, swaps the new body into the layout and then restores the
// position.
void BusinessProfilePage::rebuild() {
    // A rebuild (a refreshed vendor context or venue list, often right after
    // a save) keeps the page where the reader was.
    QScrollArea *scroll = scaffold_ ? scaffold_->findChild<QScrollArea *>() : nullptr;
    QScrollBar *bar = scroll ? scroll->verticalScrollBar() : nullptr;
    const int scrolled = bar ? bar->value() : 0;
    // deleteLater() waits for the event loop, so a widget of the old body that is still handling a
    // signal is not destroyed under it. Hiding keeps the old body from showing beside the new one
    // until then.
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    // These point into the body that is about to go. Clearing them first matters because the
    // denied branch and the view-only case do not set all of them again, and other methods rely on
    // the null checks.
    companyField_ = nullptr;
    taxField_ = nullptr;
    saveButton_ = nullptr;
    nameLabel_ = nullptr;
    body_ = new QWidget(content_);
    body_->setMaximumWidth(880);
    auto *v = new QVBoxLayout(body_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::lg);
    const VendorContextState &ctx = app_.vendorContext().state();
    const auto &session = app_.authController().session();
    if (!ctx.canView(QStringLiteral("business_profile"))) {
        auto *denied = new QWidget(body_);
        denied->setObjectName(QStringLiteral("businessProfileDenied"));
        auto *dv = new QVBoxLayout(denied);
        auto *t = settingsLabel(QStringLiteral("دسترسی غیرمجاز"), 16, 700, roles::error, denied);
        t->setAlignment(Qt::AlignCenter);
        dv->addWidget(t);
        auto *m = settingsLabel(
            QStringLiteral(
                "شما مجوز لازم برای مشاهده پروفایل کسب‌وکار را ندارید."),
            13, 400, roles::onSurfaceVariant, denied);
        m->setAlignment(Qt::AlignCenter);
        dv->addWidget(m);
        auto *back = new AppButton(QStringLiteral("بازگشت به تنظیمات"), AppButtonType::primary, AppIcon::none, denied);
        connect(back, &QAbstractButton::clicked, this, [this] {
            if (Router *router = app_.router()) router->go(QStringLiteral("/settings"));
        });
        dv->addWidget(back, 0, Qt::AlignHCenter);
        v->addWidget(denied);
    } else {
        const bool manage = ctx.canManage(QStringLiteral("business_profile"));
        const std::optional<VendorInfo> vendor = session ? session->vendor : std::nullopt;
        // 1. Identity.
        auto *identity = new AppCard(body_, QMargins(16, 16, 16, 16));
        identity->setObjectName(QStringLiteral("businessIdentityCard"));
        auto *idBody = new QWidget(identity);
        auto *iv = new QVBoxLayout(idBody);
        iv->setContentsMargins(0, 0, 0, 0);
        iv->setSpacing(AppSpacing::sm);
        auto *top = new QHBoxLayout;
        // The heading falls back step by step: companyName, then name, then a generic title. An
        // empty string falls through just like a missing value, so the heading is not blank.
        QString name = vendor ? vendor->companyName.value_or(QString()) : QString();
        if (name.isEmpty() && vendor) name = vendor->name.value_or(QString());
        if (name.isEmpty()) name = QStringLiteral("فضای کاری کسب‌وکار");
        top->addWidget(new BusinessMark(idBody));
        auto *nameLabel = settingsLabel(name, 17, 700, roles::onSurface, idBody);
        nameLabel_ = nameLabel;
        nameLabel->setObjectName(QStringLiteral("businessName"));
        nameLabel->setWordWrap(false);
        nameLabel->setElide(true);
        top->addWidget(nameLabel, 1);
        const QString status = vendor ? vendor->status.value_or(QString()) : QString();
        // The chip is chosen by exact match. Any other status, including an empty one from a
        // missing vendor, gets the error chip, so chip is not null when it is used below.
        AppStatusChip *chip = nullptr;
        if (status == QLatin1String("active"))
            chip = new AppStatusChip(QStringLiteral("فعال"), AppStatusChipType::success, AppIcon::none, idBody);
        else if (status == QLatin1String("pending_onboarding"))
            chip = new AppStatusChip(QStringLiteral("در انتظار راه‌اندازی"),
                                     AppStatusChipType::warning, AppIcon::none, idBody);
        else
            chip = new AppStatusChip(QStringLiteral("معلق"), AppStatusChipType::error, AppIcon::none, idBody);
        chip->setObjectName(QStringLiteral("businessStatusChip"));
        top->addWidget(chip);
        iv->addLayout(top);
        iv->addWidget(settingsLabel(QStringLiteral("مالک حساب: ") +
                                        (session ? session->userDisplayName() : QStringLiteral("نامشخص")),
                                    12, 400, roles::onSurfaceVariant, idBody));
        const QString vendorId = vendor ? vendor->id.value_or(QString()) : QString();
        // Without an id the whole row is left out, so the copy button cannot put an empty string
        // on the clipboard.
        if (!vendorId.isEmpty()) {
            auto *idRow = new QHBoxLayout;
            idRow->addWidget(settingsLabel(QStringLiteral("شناسه یکتا:"), 12, 400, roles::onSurfaceVariant, idBody));
            auto *idLabel = settingsLabel(vendorId, 12, 600, roles::onSurface, idBody);
            idLabel->setWordWrap(false);
            idLabel->setElide(true);
            idRow->addWidget(idLabel, 1);
            auto *copy = new AppButton(QStringLiteral("کپی"), AppButtonType::text, AppIcon::copy, idBody);
            copy->setObjectName(QStringLiteral("copyVendorIdButton"));
            // The id is captured by value, so the button copies the same id that its row shows,
            // even if the session has changed since.
            connect(copy, &QAbstractButton::clicked, this, [this, vendorId] {
                QGuiApplication::clipboard()->setText(vendorId);
                app_.interactionTracker().trackClick(QStringLiteral("copy_vendor_id_button"), QStringLiteral("vendor"));
                QiroToast::showMinimal(
                    QStringLiteral("شناسه یکتای کسب‌وکار در حافظه کپی شد."), this);
            });
            idRow->addWidget(copy);
            iv->addLayout(idRow);
        }
        identity->setChild(idBody);
        v->addWidget(identity);
        // 2. View only.
        if (!manage) {
            auto *notice = new AppCard(body_, QMargins(14, 12, 14, 12));
            notice->setObjectName(QStringLiteral("businessViewOnlyNotice"));
            notice->setChild(settingsLabel(
                QStringLiteral(
                    "شما دسترسی مشاهده دارید. برای ویرایش اطلاعات کسب‌وکار "
                    "دسترسی «مدیریت پروفایل کسب‌وکار» الزامی است."),
                12, 400, roles::onSurfaceVariant, notice));
            v->addWidget(notice);
        }
        // 3. The legal details.
        v->addWidget(settingsLabel(QStringLiteral("اطلاعات رسمی و حقوقی"), 14, 700, roles::onSurfaceVariant, body_));
        auto *legal = new AppCard(body_, QMargins(16, 16, 16, 16));
        auto *lb = new QWidget(legal);
        auto *lv = new QVBoxLayout(lb);
        lv->setContentsMargins(0, 0, 0, 0);
        lv->setSpacing(AppSpacing::md);
        companyField_ = new AppTextField(nullptr, lb);
        companyField_->setObjectName(QStringLiteral("company_name"));
        companyField_->setLabel(QStringLiteral("نام تجاری / حقوقی کسب‌وکار *"));
        companyField_->setHint(QStringLiteral("مثال: رستوران‌های زنجیره‌ای سیب"));
        companyField_->setPrefixIcon(AppIcon::storefront);
        companyField_->setHelperText(
            manage
                ? QStringLiteral(
                      "این نام در رسیدها، پیامک‌ها و فاکتورها درج می‌شود.")
                : QStringLiteral("شما فقط دسترسی مشاهده نام کسب‌وکار را دارید."));
        // The draft goes in, not the saved name, so unsaved typing comes back after a rebuild. The
        // signal is connected further down, after this call, so filling the field does not run the
        // handler.
        companyField_->setInitialValue(companyName_);
        // fieldErrors_ outlives the widgets, so a message from a failed save is shown again on the
        // new field.
        companyField_->setErrorText(businessFieldError(fieldErrors_, QStringLiteral("company_name")));
        companyField_->setReadOnly(!manage);
        // Each edit is copied to the draft at once, because the field itself may be replaced by
        // the next rebuild. refreshControls() then works out afresh whether the form is dirty.
        connect(companyField_->lineEdit(), &QLineEdit::textChanged, this, [this](const QString &text) {
            companyName_ = text;
            refreshControls();
        });
        lv->addWidget(companyField_);
        taxField_ = new AppTextField(nullptr, lb);
        taxField_->setObjectName(QStringLiteral("tax_id"));
        taxField_->setLabel(QStringLiteral("شناسه اقتصادی / کد مالیاتی (اختیاری)"));
        taxField_->setHint(QStringLiteral("کد ۱۱ رقمی اقتصادی یا شناسه ملی"));
        taxField_->setPrefixIcon(AppIcon::tag);
        // The page runs right to left, but an identifier made of digits reads left to right.
        taxField_->setTextDirection(Qt::LeftToRight);
        taxField_->setHelperText(QStringLiteral(
            "جهت صدور صورتحساب‌های رسمی و گزارش‌های مالیاتی."));
        taxField_->setInitialValue(taxId_);
        taxField_->setErrorText(businessFieldError(fieldErrors_, QStringLiteral("tax_id")));
        taxField_->setReadOnly(!manage);
        connect(taxField_->lineEdit(), &QLineEdit::textChanged, this, [this](const QString &text) {
            taxId_ = text;
            refreshControls();
        });
        lv->addWidget(taxField_);
        auto *tiles = new QHBoxLayout;
        tiles->setSpacing(AppSpacing::m);
        const QString phone = session && session->user ? session->user->phoneNumber.value_or(QString()) : QString();
        tiles->addWidget(businessInfoTile(QStringLiteral("شماره تماس ثبت‌شده"),
                                          phone.isEmpty() ? QStringLiteral("نامشخص") : common::toPersianDigits(phone),
                                          lb));
        // A missing vendor or status counts as still in progress; only the exact value "completed"
        // shows as done.
        const bool onboarded = vendor && vendor->onboardingStatus.value_or(QString()) == QLatin1String("completed");
        tiles->addWidget(businessInfoTile(QStringLiteral("وضعیت راه‌اندازی"),
                                          onboarded ? QStringLiteral("تکمیل شده") : QStringLiteral("در حال انجام"),
                                          lb));
        lv->addLayout(tiles);
        legal->setChild(lb);
        v->addWidget(legal);
        // 4. Venues.
        auto *venuesHead = new QHBoxLayout;
        venuesHead->addWidget(settingsLabel(QStringLiteral("مجموعه‌ها و برندهای زیرمجموعه"),
                                            14, 700, roles::onSurfaceVariant, body_),
                              1);
        auto *allVenues = new AppButton(QStringLiteral("مدیریت مجموعه‌ها"), AppButtonType::text,
                                        AppIcon::chevronEnd, body_);
        allVenues->setObjectName(QStringLiteral("manageVenuesButton"));
        connect(allVenues, &QAbstractButton::clicked, this, [this] {
            app_.interactionTracker().trackClick(QStringLiteral("view_all_venues_button"), QStringLiteral("vendor"));
            open(QStringLiteral("/venues"));
        });
        venuesHead->addWidget(allVenues);
        v->addLayout(venuesHead);
        // buildVenues() returns null without a venue source or after a failed load with no list.
        // The heading and its button stay, so the venues page can still be reached.
        if (QWidget *list = buildVenues(body_)) v->addWidget(list);
        // 5. Access and security.
        v->addWidget(settingsLabel(QStringLiteral("مدیریت دسترسی و امنیت کسب‌وکار"), 14, 700,
                                   roles::onSurfaceVariant, body_));
        const bool employees = ctx.canView(QStringLiteral("employees"));
        // Builds the tap handler for a row: it opens the path when the reader may view employees
        // and shows the denied message otherwise. The permission is captured as it is now; a
        // change in the vendor context rebuilds the page and with it the handlers.
        auto guarded = [this, employees](QString path, QString denied) {
            return [this, employees, path, denied] {
                if (employees)
                    open(path);
                else
                    QiroToast::showError(QStringLiteral("عدم دسترسی"), this, denied);
            };
        };
        QList<SettingsItem> rows;
        // Designated initialisers must follow the order in which SettingsItem declares its fields,
        // so a new one has to go in at its matching place.
        rows << SettingsItem{
            .icon = AppIcon::badge,
            .title = QStringLiteral("مدیریت کارمندان و نقش‌ها"),
            .onTap = guarded(QStringLiteral("/employees"), QStringLiteral("شما دسترسی مشاهده بخش کارمندان را ندارید.")),
            .isLocked = !employees,
            .objectName = QStringLiteral("businessStaffRow")};
        rows << SettingsItem{
            .icon = AppIcon::clock,
            .title = QStringLiteral("تاریخچه فعالیت‌های سیستم"),
            .onTap =
                guarded(QStringLiteral("/activity-logs"),
                        QStringLiteral(
                            "شما دسترسی مشاهده تاریخچه فعالیت‌ها را ندارید.")),
            .isLocked = !employees,
            .objectName = QStringLiteral("businessHistoryRow")};
        rows << SettingsItem{.icon = AppIcon::map,
                             .title = QStringLiteral("اتصال دامنه اختصاصی و درگاه بانکی"),
                             .onTap = [this] { open(QStringLiteral("/venues")); },
                             .objectName = QStringLiteral("businessDomainRow")};
        auto *access = buildSettingsGroup(AppIcon::lock, QString(), rows, body_);
        v->addWidget(access);
        // 6. Save.
        if (manage) {
            saveButton_ = new AppButton(QStringLiteral("ذخیره تغییرات"), AppButtonType::primary, AppIcon::check, body_);
            saveButton_->setObjectName(QStringLiteral("businessSaveButton"));
            // save() returns a task, and spawn() runs it apart from the click handler, which
            // cannot wait for it.
            connect(saveButton_, &QAbstractButton::clicked, this,
                    [this] { common::spawn(save(), QStringLiteral("[BusinessProfile] save")); });
            v->addWidget(saveButton_);
        }
    }
    // The cast is unchecked: content_ must have a QVBoxLayout. The new body joins the layout only
    // after it has been cleared, so the clearing cannot touch it.
    auto *layout = static_cast<QVBoxLayout *>(content_->layout());
    clearLayout(layout);
    // Centres the body on wide windows. The 1:100:1 stretch gives it nearly all the width until
    // its maximum of 880 is reached: at 600 pixels it takes about 588, while at 1000 it stops at
    // 880 and the side stretches share the remaining 120.
    auto *capped = new QHBoxLayout;
    capped->addStretch(1);
    capped->addWidget(body_, 100);
    capped->addStretch(1);
    layout->addLayout(capped);
    layout->addStretch(1);
    // The new controls start in their default state. This applies the permission, the dirty check
    // and a save that may still be running.
    refreshControls();
    // At position 0 there is nothing to restore. Otherwise a first try runs once control is back
    // in the event loop, when the new body may have been laid out; the bar is held through a
    // QPointer in case it is destroyed first.
    if (bar && scrolled > 0) {
        QPointer<QScrollBar> kept(bar);
        QTimer::singleShot(0, this, [kept, scrolled] {
            if (kept) kept->setValue(scrolled);
        });
        // A loaded machine lays the new page out later: follow its range
        // until it is long enough to hold the place again.
        auto follow = std::make_shared<QMetaObject::Connection>();
        *follow = connect(bar, &QScrollBar::rangeChanged, this, [kept, scrolled, follow](int, int max) {
            // With 600 to restore, a range that grows to 400 moves the bar to 400 and keeps
            // following; when it reaches 900 the bar goes to 600 and the connection ends. The
            // handle is shared because the lambda must disconnect a connection that exists only
            // after connect() returns.
            if (kept) kept->setValue(std::min(scrolled, max));
            if (!kept || max >= scrolled) QObject::disconnect(*follow);
        });
        // Later changes of length are the reader's own business.
        QTimer::singleShot(1000, this, [follow] { QObject::disconnect(*follow); });
    }
}

// Returns the venue section for the current load state, or null when there is nothing to show. The
// list is checked before the error, so a list that is available is shown whatever else the state
// says. With neither a list nor an error, the placeholder rows appear.
QWidget *BusinessProfilePage::buildVenues(QWidget *parent) {
    if (!venues_) return nullptr;
    const QList<Venue> *list = venues_->valueOrNull();
    if (!list) {
        if (venues_->state().hasError()) return nullptr;
        // Shimmering rows in the shape of the venue rows to come.
        auto *loading = new AppCard(parent, QMargins(16, 12, 16, 12));
        loading->setObjectName(QStringLiteral("businessVenuesLoading"));
        auto *group = new AppSkeletonGroup(loading);
        auto *gv = new QVBoxLayout(group);
        gv->setContentsMargins(0, 0, 0, 0);
        gv->setSpacing(AppSpacing::md);
        for (int i = 0; i < 2; ++i) {
            auto *row = new QHBoxLayout;
            row->setSpacing(AppSpacing::md);
            // Has the same size and corner radius as the venue logo below, so the row does not
            // jump when the real list replaces it.
            row->addWidget(new AppSkeleton(42, 42, SkeletonShape::roundedRectangle, CornerRadii::all(10), 0, group));
            auto *lines = new QVBoxLayout;
            lines->setSpacing(AppSpacing::s);
            lines->addWidget(new AppSkeleton(160, 14, SkeletonShape::roundedRectangle, CornerRadii::all(6), 0, group));
            lines->addWidget(new AppSkeleton(110, 12, SkeletonShape::roundedRectangle, CornerRadii::all(6), 0, group));
            row->addLayout(lines);
            row->addStretch(1);
            gv->addLayout(row);
        }
        loading->setChild(group);
        return loading;
    }
    if (list->isEmpty()) {
        auto *empty = new AppCard(parent, QMargins(16, 16, 16, 16));
        empty->setObjectName(QStringLiteral("businessVenuesEmpty"));
        empty->setChild(settingsLabel(QStringLiteral("هیچ مجموعه‌ای ثبت نشده است."), 13, 400,
                                      roles::onSurfaceVariant, empty));
        return empty;
    }
    QList<SettingsItem> rows;
    for (const Venue &venue : *list) {
        // Copied because the tap handler runs long after this loop, when the list may have been
        // replaced.
        const QString id = venue.id;
        // The venue's logo, or a restaurant glyph without one.
        auto *logo = new AppNetworkImage;
        logo->setObjectName(QStringLiteral("businessVenueLogo"));
        logo->setFixedSize(42, 42);
        logo->setRadius(CornerRadii::all(10));
        logo->setPlaceholderIcon(AppIcon::dinnerDining);
        // Without a usable address no URL is set, and the placeholder icon set above remains.
        if (venue.logoUrl && !venue.logoUrl->isEmpty()) logo->setUrl(QUrl(AppFoodImage::fullUrl(*venue.logoUrl)));
        // The id serves three purposes: the tracked click, the path and the object name. For id
        // "42" a tap opens "/venues/42/appearance" and the row is named "businessVenueRow_42".
        rows << SettingsItem{
            .icon = AppIcon::storefront,
            .title = venue.name,
            .subtitle = MoneyFormatter::convertEnglishToPersianNumbers(QString::number(venue.branches.size())) +
                        QStringLiteral(" شعبه فعال • ") + venue.typesLabel(),
            .onTap =
                [this, id] {
                    app_.interactionTracker().trackClick(id, QStringLiteral("venue"));
                    open(QStringLiteral("/venues/") + id + QStringLiteral("/appearance"));
                },
            .leading = logo,
            .objectName = QStringLiteral("businessVenueRow_") + id};
    }
    return buildSettingsGroup(AppIcon::storefront, QString(), rows, parent);
}

// Checks the name, locks the form, sends the drafts and then handles success or failure.
// Everything after the co_await may run much later, so it first checks that the page still exists
// and reads the widget pointers afresh from the members.
QCoro::Task<void> BusinessProfilePage::save() {
    const QString name = companyName_.trimmed();
    if (name.isEmpty()) {
        // Replaces the whole map, so a tax message from an earlier attempt goes too. Returning
        // here leaves saving_ unset and the form open for editing, and nothing is sent.
        fieldErrors_ = {{QStringLiteral("company_name"),
                         QStringLiteral("وارد کردن نام تجاری کسب‌وکار الزامی است")}};
        showFieldErrors();
        co_return;
    }
    // A local copy made before the wait. Reading alive_ through the page afterwards would itself
    // touch a destroyed object.
    const auto alive = alive_;
    // Set before the request starts, so the session handler already skips its rebuild if the
    // update changes the session on the way.
    saving_ = true;
    fieldErrors_.clear();
    showFieldErrors();
    refreshControls();
    // Typed on a Persian keyboard the id has Persian digits; the cloud reads ASCII ones.
    const QString tax = common::toAsciiDigits(taxId_.trimmed());
    // An optional field: an empty one is sent as nullopt, not as an empty string, while "۱۲۳" is
    // sent as "123".
    const std::optional<QString> sentTax = tax.isEmpty() ? std::nullopt : std::optional<QString>(tax);
    // Holding the exception lets the page check and the reset of saving_ stand once, ahead of both
    // outcomes.
    std::exception_ptr failure;
    try {
        co_await app_.authController().updateBusinessProfile(name, sentTax);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // Must come before the first use of a member after the wait, including the reset of saving_.
    if (!*alive) co_return;
    saving_ = false;
    if (!failure) {
        // Saved values and drafts become what was sent, trimmed and with ASCII digits, so
        // isFormDirty() turns false and refreshControls() disables the button.
        savedCompanyName_ = name;
        savedTaxId_ = tax;
        companyName_ = name;
        taxId_ = tax;
        const QString id = businessVendorId(app_);
        app_.interactionTracker().trackAction(QStringLiteral("update_business_profile"),
                                              id.isEmpty() ? QStringLiteral("unknown") : id, QStringLiteral("vendor"));
        // The rebuild was skipped during the save, so the heading is updated by hand. The label
        // may be null if the reader lost the view permission meanwhile.
        if (nameLabel_) nameLabel_->setText(name);
        refreshControls();
        co_return;
    }
    // Rethrown only to sort it by type: an AppError brings its own message, and anything else goes
    // through userMessage().
    try {
        std::rethrow_exception(failure);
    } catch (const AppError &error) {
        // Validation errors arrive keyed by field name. Those under "company_name" and "tax_id"
        // appear beneath their fields; the toast carries the general message in either case.
        if (error.code() == AppErrorCode::validation)
            for (const auto &[field, message] : error.errors().entries())
                fieldErrors_.insert(field, message);
        QiroToast::showError(QStringLiteral("خطا"), this, error.message());
    } catch (...) {
        QiroToast::showError(QStringLiteral("خطا"), this,
                             QStringLiteral("خطایی در ثبت اطلاعات رخ داد: ") + userMessage(failure));
    }
    // Both kinds of failure end here. The drafts and saved values are unchanged, so the form is
    // unlocked with the text still in it and can be sent again.
    showFieldErrors();
    refreshControls();
}

// Updates both fields on each call, so a field with no entry in fieldErrors_ loses its old
// message. This is how clearing the map also clears the page.
void BusinessProfilePage::showFieldErrors() {
    if (companyField_) companyField_->setErrorText(businessFieldError(fieldErrors_, QStringLiteral("company_name")));
    if (taxField_) taxField_->setErrorText(businessFieldError(fieldErrors_, QStringLiteral("tax_id")));
}

} // namespace qiro::app::settings
