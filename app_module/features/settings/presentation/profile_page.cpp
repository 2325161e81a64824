/*
 * Lets the signed-in user edit their name and picture, and change their username and password
 * after confirming a code. The profile page keeps its editing state in members, and refreshState()
 * puts the flags and errors among them on the widgets, so its coroutines change the members first
 * and then call it. A new picture is uploaded at once, but it becomes part of the profile only
 * when saving hands over the staged upload id. The credentials part is a hidden controller behind
 * a three-screen sheet: request a code, verify it for a token, then save with that token. Every
 * coroutine that touches its object after a wait first checks a shared alive flag, which the
 * destructor clears, because page or sheet can be gone by then.
 */
#include "features/settings/presentation/profile_page.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/networking/foundation_providers.h"
#include "core/networking/resumable_uploader.h"
#include "core/state/async_value.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "features/auth/state/auth_controller.h"
#include "features/feature_kit/app_services.h"
#include "features/settings/data/settings_data.h"
#include "features/settings/presentation/settings_widgets.h"
#include "shared/components/app_images.h"
#include "shared/components/app_text_field.h"
#include "shared/components/media/app_image_picker_sheet.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/page_states.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <chrono>

namespace qiro::app::settings {

namespace {

// The picked picture, cut to a circle, with the upload ring over it.
class ProfileAvatarView : public QWidget {
public:
    // Image, upload state and progress are fixed for the life of the view, so a new progress value
    // means a new view, made by redrawAvatar(). Ignoring the mouse lets a click on the picture
    // reach the button underneath.
    ProfileAvatarView(QImage image, bool uploading, double progress, QWidget *parent)
        : QWidget(parent), image_(std::move(image)), uploading_(uploading), progress_(progress) {
        setFixedSize(100, 100);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // The order matters: picture and dimming are painted inside the circular clip, then the clip
    // is lifted so that the ring and the outline are drawn whole.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        p.setClipPath(circle);
        // Bytes that Qt cannot decode give a null image; the circle then stays empty but the ring
        // and the outline are still drawn.
        if (!image_.isNull())
            p.drawImage(rect(), image_.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        if (uploading_) {
            p.fillRect(rect(), withOpacity(AppTheme::of(this).colors.scrim, 0.43));
            p.setClipping(false);
            QPen pen(Qt::white, 3);
            p.setPen(pen);
            // A 28-pixel ring centred in the 100-pixel view: 36 + 28 + 36.
            const QRectF ring(36, 36, 28, 28);
            // Qt measures arcs in sixteenths of a degree, counter-clockwise, so a negative span
            // runs clockwise from 90 * 16, the top. Progress 0.5 gives -2880, half a turn. At 0 a
            // fixed quarter turn of -1440 is drawn, so the ring is visible before the first
            // progress arrives.
            const int span = progress_ > 0 ? int(-360 * 16 * progress_) : -90 * 16;
            p.drawArc(ring, 90 * 16, span);
        }
        // The outline follows the same circle as the clip, so with clipping still on the outer
        // half of its 2-pixel stroke would be cut away.
        p.setClipping(false);
        p.setPen(QPen(AppTheme::of(this).colors.outline, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

private:
    QImage image_;
    bool uploading_;
    double progress_;
};

// The camera badge at the picture's lower corner, over the picture.
class ProfileCameraBadge : public QWidget {
public:
    // The badge lies on top of the avatar button; without ignoring the mouse it would swallow the
    // clicks in its corner.
    explicit ProfileCameraBadge(QWidget *parent) : QWidget(parent) {
        setFixedSize(28, 28);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppTheme::of(this).colors.surface, 2));
        p.setBrush(AppTheme::of(this).colors.primary);
        p.drawEllipse(QRectF(1, 1, 26, 26));
        // The 14-pixel icon is centred in the 28-pixel badge: 7 + 14 + 7.
        AppIcons::paint(p, AppIcon::camera, QRectF(7, 7, 14, 14), Qt::white, true);
    }
};

// The click area that holds the picture and the badge as child widgets. It is 104 pixels wide for
// a 100-pixel picture placed at (2, 2), and the badge at 74 ends at 74 + 28 = 102, level with the
// picture's edge.
class ProfileAvatarButton : public QAbstractButton {
public:
    explicit ProfileAvatarButton(QWidget *parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("profileAvatarButton"));
        setFixedSize(104, 104);
        badge_ = new ProfileCameraBadge(this);
        badge_->move(74, 74);
    }
    // Needed after each new picture, because a child created later is stacked above its older
    // siblings and would cover the badge.
    void raiseBadge() { badge_->raise(); }

protected:
    // QAbstractButton leaves painting to its subclasses, so an override is required; it is empty
    // because the children do all the drawing.
    void paintEvent(QPaintEvent *) override {}

private:
    QWidget *badge_ = nullptr;
};

// A missing key gives nullopt and not an empty string, so that passing the result on also clears
// an error shown earlier.
std::optional<QString> profileFieldError(const QMap<QString, QString> &errors, const QString &key) {
    const auto it = errors.find(key);
    if (it == errors.end()) return std::nullopt;
    return *it;
}

// Flattens the server's field errors into the map that the text fields look their own key up in.
// If a field came twice, the later message would replace the earlier one.
QMap<QString, QString> profileErrorsOf(const AppError &error) {
    QMap<QString, QString> out;
    for (const auto &[field, message] : error.errors().entries())
        out.insert(field, message);
    return out;
}

} // namespace

// ---- the profile page ----

ProfilePage::ProfilePage(AppServices &app, CredentialsApi &credentials, const AppPageHeaderServices *header,
                         QWidget *parent)
    : QWidget(parent), app_(app), credentials_(credentials) {
    setObjectName(QStringLiteral("profilePage"));
    setLayoutDirection(Qt::RightToLeft);
    // The session is read here to fill the fields once. Later session changes update just the
    // username line and the widget states, so they do not overwrite a name that is being typed.
    // Without a session or a user the fields start empty.
    const auto &session = app_.authController().session();
    const std::optional<AuthUser> user = session ? session->user : std::nullopt;
    avatarUrl_ = user ? user->avatarUrl.value_or(QString()) : QString();

    auto *content = new QWidget(this);
    auto *page = new QVBoxLayout(content);
    page->setContentsMargins(AppSpacing::lg, AppSpacing::md, AppSpacing::lg, AppSpacing::xxl);
    auto *column = new QWidget(content);
    column->setMaximumWidth(760);
    auto *v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::ml);

    avatarBox_ = new ProfileAvatarButton(column);
    auto *avatarRow = new QHBoxLayout;
    avatarRow->addStretch(1);
    avatarRow->addWidget(avatarBox_);
    avatarRow->addStretch(1);
    v->addLayout(avatarRow);
    // The button is disabled while a picture uploads or the profile is saved, so a click cannot
    // start a second upload beside a running one.
    connect(static_cast<QAbstractButton *>(avatarBox_), &QAbstractButton::clicked, this,
            [this] { common::spawn(pickAvatar(), QStringLiteral("[ProfilePage] avatar")); });
    auto *caption = settingsLabel(QStringLiteral("تصویر نمایه"), 14, 700, roles::onSurface, column);
    caption->setAlignment(Qt::AlignCenter);
    v->addWidget(caption);
    auto *hint = settingsLabel(QStringLiteral("جهت تغییر تصویر ضربه بزنید"), 12, 400, roles::onSurfaceVariant, column);
    hint->setAlignment(Qt::AlignCenter);
    v->addWidget(hint);

    auto *fields = new AppCard(column, QMargins(16, 16, 16, 16));
    auto *fieldsBody = new QWidget(fields);
    auto *fv = new QVBoxLayout(fieldsBody);
    fv->setContentsMargins(0, 0, 0, 0);
    fv->setSpacing(AppSpacing::md);
    firstName_ = new AppTextField(nullptr, fieldsBody);
    // The object names of the two name fields are the same words that refreshState() uses as keys
    // into the field errors.
    firstName_->setObjectName(QStringLiteral("first_name"));
    firstName_->setLabel(QStringLiteral("نام *"));
    firstName_->setHint(QStringLiteral("نام خود را وارد کنید"));
    firstName_->setPrefixIcon(AppIcon::badge);
    firstName_->setInitialValue(user ? user->firstName.value_or(QString()) : QString());
    fv->addWidget(firstName_);
    lastName_ = new AppTextField(nullptr, fieldsBody);
    lastName_->setObjectName(QStringLiteral("last_name"));
    lastName_->setLabel(QStringLiteral("نام خانوادگی"));
    lastName_->setHint(QStringLiteral("نام خانوادگی خود را وارد کنید"));
    lastName_->setPrefixIcon(AppIcon::person);
    lastName_->setInitialValue(user ? user->lastName.value_or(QString()) : QString());
    fv->addWidget(lastName_);
    phone_ = new AppTextField(nullptr, fieldsBody);
    phone_->setObjectName(QStringLiteral("phone_number"));
    phone_->setLabel(QStringLiteral("شماره همراه"));
    phone_->setHelperText(QStringLiteral("شماره همراه قابل ویرایش نیست"));
    phone_->setPrefixIcon(AppIcon::lock);
    phone_->setTextDirection(Qt::LeftToRight);
    // Shown only, never sent back, so it reads in Persian digits like every other number.
    phone_->setInitialValue(user ? common::toPersianDigits(user->phoneNumber.value_or(QString())) : QString());
    // save() does not read this field, so the converted digits cannot find their way into the
    // stored number.
    phone_->setReadOnly(true);
    phone_->setEnabled(false);
    fv->addWidget(phone_);
    fields->setChild(fieldsBody);
    v->addWidget(fields);

    auto *security = new AppCard(column, QMargins(16, 16, 16, 16));
    auto *securityBody = new QWidget(security);
    auto *sv = new QVBoxLayout(securityBody);
    sv->setContentsMargins(0, 0, 0, 0);
    sv->setSpacing(AppSpacing::m);
    auto *securityHead = new QHBoxLayout;
    securityHead->setSpacing(AppSpacing::sm);
    auto *shield = new AppIconView(AppIcon::shield, 20, roles::primary, securityBody);
    shield->setObjectName(QStringLiteral("profileSecurityIcon"));
    securityHead->addWidget(shield);
    securityHead->addWidget(
        settingsLabel(QStringLiteral("امنیت و مشخصات ورود"), 14, 700, roles::onSurface, securityBody), 1);
    sv->addLayout(securityHead);
    // Left empty here; refreshState() fills it now and again after each session change, which is
    // how a username set in the credentials sheet appears.
    username_ = settingsLabel(QString(), 13, 500, roles::onSurfaceVariant, securityBody);
    username_->setObjectName(QStringLiteral("profileUsername"));
    sv->addWidget(username_);
    auto *credentialsButton = new AppButton(QStringLiteral("تنظیم نام کاربری و کلمه عبور"), AppButtonType::outline,
                                            AppIcon::lock, securityBody);
    credentialsButton->setObjectName(QStringLiteral("profileCredentialsButton"));
    connect(credentialsButton, &QAbstractButton::clicked, this, [this] {
        common::spawn(CredentialsSheet::show(this, app_, credentials_), QStringLiteral("[ProfilePage] credentials"));
    });
    sv->addWidget(credentialsButton);
    auto *sessionsButton = new AppButton(QStringLiteral("دستگاه‌ها و نشست‌های فعال"),
                                         AppButtonType::outline, AppIcon::grid, securityBody);
    sessionsButton->setObjectName(QStringLiteral("profileSessionsButton"));
    // Without a router the press does nothing. The lambda is handed to spawn uncalled, because a
    // coroutine lambda reads its captures from the closure, and a temporary closure called here
    // would be gone by the time the coroutine resumed.
    connect(sessionsButton, &QAbstractButton::clicked, this, [this] {
        // Over the profile, so that back returns to it.
        if (Router *router = app_.router())
            common::spawn(
                [router]() -> QCoro::Task<void> { co_await router->push(QStringLiteral("/settings/sessions")); },
                QStringLiteral("[ProfilePage] sessions"));
    });
    sv->addWidget(sessionsButton);
    security->setChild(securityBody);
    v->addWidget(security);

    saveButton_ = new AppButton(QStringLiteral("ذخیره تغییرات"), AppButtonType::primary, AppIcon::none, column);
    saveButton_->setObjectName(QStringLiteral("profileSaveButton"));
    connect(saveButton_, &QAbstractButton::clicked, this,
            [this] { common::spawn(save(), QStringLiteral("[ProfilePage] save")); });
    v->addWidget(saveButton_);

    // Centres the column. Its stretch of 100 against 1 on either side gives it nearly all of a
    // narrow window, while its maximum of 760 leaves the rest to the sides in a wide one: at 1160
    // pixels of room, about 200 on each side.
    auto *capped = new QHBoxLayout;
    capped->addStretch(1);
    capped->addWidget(column, 100);
    capped->addStretch(1);
    page->addLayout(capped);
    page->addStretch(1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    AppScrollablePageScaffold::Params sp;
    sp.header = settingsPageHeader(QStringLiteral("پروفایل من"), header);
    sp.child = content;
    sp.reserveBottomNavigation = true; // the page's end clears the narrow window's bottom bar
    outer->addWidget(new AppScrollablePageScaffold(std::move(sp), this));
    // Connected at the end because refreshState() writes to the fields, the username line and the
    // buttons, all of which must exist. The direct call after it also draws the avatar for the
    // first time.
    connect(&app_.authController(), &StateBase::changed, this, [this] { refreshState(); });
    refreshState();
}

// Coroutines still waiting hold their own reference to this flag, so they can read it after the
// page is gone and stop before they touch a member.
ProfilePage::~ProfilePage() { *alive_ = false; }

void ProfilePage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Showing the page again must not count as another view.
    if (viewed_) return;
    viewed_ = true;
    app_.interactionTracker().trackView(QStringLiteral("profile_page"), QStringLiteral("settings"));
}

// Makes a new picture widget in place of the old one, for a state change as well as for each step
// of upload progress. The old one is hidden at once, since its deferred deletion would otherwise
// leave both on screen for a moment.
void ProfilePage::redrawAvatar() {
    if (avatarView_) {
        avatarView_->hide();
        avatarView_->deleteLater();
    }
    // A picture picked in this visit wins over the stored address. With neither, the avatar widget
    // gets an empty address along with the first name as it now stands in the field.
    if (!avatarBytes_.isEmpty()) {
        avatarView_ = new ProfileAvatarView(QImage::fromData(avatarBytes_), uploading_, progress_, avatarBox_);
    } else {
        const QString first = firstName_->text().trimmed();
        auto *avatar = new AppUserAvatar(avatarUrl_, first, 100, AvatarShape::circle, AppIcon::person, avatarBox_);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        avatarView_ = avatar;
    }
    avatarView_->setObjectName(QStringLiteral("profileAvatar"));
    avatarView_->move(2, 2);
    // Qt does not show a child added to a parent that is already visible, so without this call the
    // new picture would stay hidden.
    avatarView_->show();
    static_cast<ProfileAvatarButton *>(avatarBox_)->raiseBadge();
}

// Brings the widgets in line with the flags, the errors and the session. It can be called at any
// time and any number of times, and the coroutines rely on it after each change they make to those
// members.
void ProfilePage::refreshState() {
    const auto &session = app_.authController().session();
    const QString username = session && session->user ? session->user->username.value_or(QString()) : QString();
    username_->setText(QStringLiteral("نام کاربری: ") + (username.isEmpty() ? QStringLiteral("تعیین نشده") : username));
    firstName_->setEnabled(!saving_);
    lastName_->setEnabled(!saving_);
    firstName_->setErrorText(profileFieldError(fieldErrors_, QStringLiteral("first_name")));
    lastName_->setErrorText(profileFieldError(fieldErrors_, QStringLiteral("last_name")));
    saveButton_->setLoading(saving_);
    // Saving waits for a running upload to end; otherwise the profile could be sent before the new
    // picture had its upload id.
    saveButton_->setEnabled(!saving_ && !uploading_);
    avatarBox_->setEnabled(!saving_ && !uploading_);
    avatarBox_->setCursor(saving_ || uploading_ ? Qt::ArrowCursor : Qt::PointingHandCursor);
    redrawAvatar();
}

// Handles the three outcomes of the picker: nothing returned leaves everything as it was, an empty
// path means remove the picture, and a real path is read and uploaded. In the last two cases the
// profile itself changes later, in save().
QCoro::Task<void> ProfilePage::pickAvatar() {
    // A copy of the shared pointer, not a reference to the member, since the member disappears
    // with the page while this coroutine may still be waiting.
    const auto alive = alive_;
    // Tells the picker whether there is a picture now, counting one picked but not yet saved as
    // well as the stored one.
    const bool hasPicture = !avatarBytes_.isEmpty() || !avatarUrl_.isEmpty();
    const std::optional<PickedImageFile> picked = co_await AppImagePickerSheet::show(this, hasPicture);
    if (!*alive || !picked) co_return;
    if (picked->path.isEmpty()) {
        avatarUrl_.clear();
        avatarBytes_.clear();
        // A staged upload would outrank the removal in save(), so it has to be dropped when the
        // user removes the picture.
        stagedUploadId_.reset();
        removeAvatar_ = true;
        refreshState();
        co_return;
    }
    QFile file(picked->path);
    // An unreadable file ends the attempt before any member has changed, so the former picture
    // stays.
    if (!file.open(QIODevice::ReadOnly)) co_return;
    avatarBytes_ = file.readAll();
    // From here on the local bytes are the picture. Clearing the address and removeAvatar_ also
    // cancels a removal chosen earlier in the same visit.
    avatarUrl_.clear();
    uploading_ = true;
    progress_ = 0;
    removeAvatar_ = false;
    refreshState();
    std::exception_ptr failure;
    std::optional<QString> uploadId;
    try {
        ResumableUploader uploader(app_.cloud().apiClient(), 524288, 8388608);
        // The coroutine keeps its own handle on the data, so the upload does not depend on the
        // member, which goes away with the page. QByteArray shares its contents, so nothing is
        // duplicated here.
        const QByteArray bytes = avatarBytes_;
        // Progress can arrive after the page has been destroyed, so the callback carries its own
        // copy of the flag and tests it before using this.
        const ResumableUploader::Progress onProgress = [this, alive](double fraction, int, int) {
            if (!*alive) return;
            progress_ = fraction;
            redrawAvatar();
        };
        uploadId = co_await uploader.uploadBytes(bytes, onProgress);
    } catch (const common::WaitAbandoned &) {
        // An abandoned wait is passed on and not treated as an error, so it neither raises a toast
        // nor runs the code below that touches the page.
        throw;
    } catch (...) {
        // The error is kept rather than shown on the spot, so success and failure both pass the
        // alive check and the flag reset before anything is displayed.
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    // Must be cleared before refreshState() runs, or the ring would stay on the picture and the
    // save button would remain disabled.
    uploading_ = false;
    if (failure)
        QiroToast::showError(QStringLiteral("خطا"), this,
                             QStringLiteral("خطا در بارگذاری تصویر: ") + userMessage(failure));
    else
        stagedUploadId_ = uploadId;
    refreshState();
}

// Checks the name, sends the profile, and then either leaves the page or shows what went wrong.
// Everything it sends is read into locals before the wait.
QCoro::Task<void> ProfilePage::save() {
    const auto alive = alive_;
    const QString first = firstName_->text().trimmed();
    // The name is trimmed first, so one made of spaces counts as missing. This failure sends no
    // request and is shown under the field.
    if (first.isEmpty()) {
        fieldErrors_ = {{QStringLiteral("first_name"), QStringLiteral("وارد کردن نام الزامی است")}};
        refreshState();
        co_return;
    }
    saving_ = true;
    fieldErrors_.clear();
    refreshState();
    const QString last = lastName_->text().trimmed();
    const std::optional<QString> staged = stagedUploadId_;
    // A new upload takes precedence over a removal. With an upload staged, remove is false
    // whatever removeAvatar_ says; a request to remove goes out only when there is nothing to put
    // in its place.
    const bool remove = removeAvatar_ && !staged;
    std::exception_ptr failure;
    try {
        co_await app_.authController().updateProfile(first, last, staged, remove);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    if (!failure) {
        Router *router = app_.router();
        // Goes back to where the user came from. If there is nothing to return to, pop() yields
        // false and the settings root is opened instead.
        if (router && !router->pop()) router->go(QStringLiteral("/settings"));
        co_return;
    }
    // Reset on the failure path alone. After a success the page is being left, and its fields and
    // button stay locked until it is gone.
    saving_ = false;
    try {
        // Rethrowing the stored exception lets the handlers below sort it by type: an AppError
        // brings its own message, anything else gets a general prefix.
        std::rethrow_exception(failure);
    } catch (const AppError &error) {
        // Only a validation error has messages to place under fields; other errors appear in the
        // toast alone.
        if (error.code() == AppErrorCode::validation) fieldErrors_ = profileErrorsOf(error);
        QiroToast::showError(QStringLiteral("خطا"), this, error.message());
    } catch (...) {
        QiroToast::showError(QStringLiteral("خطا"), this,
                             QStringLiteral("خطایی در ثبت اطلاعات رخ داد: ") + userMessage(failure));
    }
    refreshState();
}

// ---- the credentials sheet ----

namespace {
// Used both when the code screen is built and on each tick, so the line keeps the same wording
// while it counts down.
QString resendWaitText(int seconds) {
    return QStringLiteral("ارسال مجدد کد پس از ") + common::toPersianDigits(seconds) + QStringLiteral(" ثانیه");
}
} // namespace

// Creates the widgets that stay for the whole life of the sheet: one body and one footer for each
// of the three screens. Rebuilding replaces what is inside them and not the widgets themselves,
// because the frame is given these pointers once. They have no parent until the frame takes them.
CredentialsSheet::CredentialsSheet(AppServices &app, CredentialsApi &api, QWidget *parent)
    : QWidget(parent), app_(app), api_(api) {
    setObjectName(QStringLiteral("credentialsSheet"));
    const auto &session = app_.authController().session();
    // Kept apart from the edited username, so that isFormDirty() can tell a real change from the
    // value the user started with.
    initialUsername_ = session && session->user ? session->user->username.value_or(QString()) : QString();
    username_ = initialUsername_;
    for (int i = 0; i < 3; ++i) {
        bodies_[i] = new QWidget;
        bodies_[i]->setObjectName(QStringLiteral("credentialsScreen%1").arg(i));
        footers_[i] = new QWidget;
        // The footer's own layout is its row of buttons: the sheet stands it as a column when narrow.
        auto *row = new QHBoxLayout(footers_[i]);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(AppSpacing::sm);
    }
    // The controller itself shows nothing: its screens live in the frame.
    hide();
    rebuild();
}

CredentialsSheet::~CredentialsSheet() { *alive_ = false; }

// Decides whether closing would lose something. The first screen holds no input; on the second a
// code is under way, so it always counts; on the third it depends on the fields. A stored name
// with a space typed after it is equal once trimmed and does not count as a change.
bool CredentialsSheet::isFormDirty() const {
    if (step_ == 0) return false;
    if (step_ == 1) return true;
    return username_.trimmed() != initialUsername_ || !password_.isEmpty() || !confirmation_.isEmpty();
}

// Starts the countdown over with a fresh timer. Callers run it before they build the code screen,
// because that screen looks at resendIn_ to choose between the waiting line and the resend button.
void CredentialsSheet::startResendTimer(int seconds) {
    resendIn_ = seconds;
    resendTimer_ = app_.clock().createTimer();
    resendTimer_->onTimeout([this] { tickResend(); });
    resendTimer_->start(std::chrono::seconds(1));
}

// Runs once a second. From 2, the first tick writes 1 into the line, the second reaches 0 and
// rebuilds the screen with the resend button, and the third finds nothing left to count and stops
// the timer.
void CredentialsSheet::tickResend() {
    if (resendIn_ < 1) {
        if (resendTimer_) resendTimer_->stop();
        return;
    }
    --resendIn_;
    // Only the code screen shows the countdown. Its line changes in place, so the
    // code being typed keeps its boxes and the focus; at 0 the resend button comes.
    if (step_ != 1) return;
    // The rebuild below is for reaching 0, or for the case where there is no waiting line to
    // update.
    if (resendIn_ > 0 && resendWait_) {
        resendWait_->setText(resendWaitText(resendIn_));
        return;
    }
    rebuild();
}

// Asks for a code and moves to the code screen once the request has succeeded. On failure the
// sheet stays on the first screen, with its button working again.
QCoro::Task<void> CredentialsSheet::requestOtp() {
    const auto alive = alive_;
    requesting_ = true;
    rebuild();
    std::exception_ptr failure;
    int resendIn = 60;
    try {
        resendIn = co_await api_.requestCredentialsOtp();
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    // Comes before goTo(), which first redraws the screen being left; with the flag still set,
    // that screen would keep a loading button for the user's return.
    requesting_ = false;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const AppError &e) {
            QiroToast::showError(QStringLiteral("خطا"), this, e.message());
        } catch (...) {
            QiroToast::showError(QStringLiteral("خطا"), this,
                                 QStringLiteral("خطا در ارسال کد تایید: ") + userMessage(failure));
        }
        rebuild();
        co_return;
    }
    // The countdown is started first so that the code screen opens with its waiting line and not
    // with the resend button.
    startResendTimer(resendIn);
    goTo(1);
    QiroToast::showMinimal(QStringLiteral("کد تایید به شماره همراه شما ارسال شد."), this);
}

// Asks for another code without leaving the screen. The test at the top repeats what the screen
// already enforces, so a call during the countdown or during a running resend has no effect.
QCoro::Task<void> CredentialsSheet::resendOtp() {
    if (resendIn_ >= 1 || resending_) co_return;
    const auto alive = alive_;
    resending_ = true;
    rebuild();
    std::exception_ptr failure;
    int resendIn = 60;
    try {
        resendIn = co_await api_.requestCredentialsOtp();
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    resending_ = false;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const AppError &e) {
            QiroToast::showError(QStringLiteral("خطا"), this, e.message());
        } catch (...) {
            QiroToast::showError(QStringLiteral("خطا"), this,
                                 QStringLiteral("خطا در ارسال مجدد: ") + userMessage(failure));
        }
        rebuild();
        co_return;
    }
    // Order matters here too: the rebuild reads the new resendIn_ and swaps the resend button for
    // the waiting line.
    startResendTimer(resendIn);
    rebuild();
    QiroToast::showMinimal(QStringLiteral("کد تایید جدید ارسال شد."), this);
}

// Exchanges the typed code for the token that saveCredentials() needs. It is reached in two ways,
// by filling the last box and by pressing the button.
QCoro::Task<void> CredentialsSheet::verifyOtp() {
    const QString code = code_.trimmed();
    if (code.size() < 4) {
        QiroToast::showError(QStringLiteral("خطا"), this, QStringLiteral("لطفاً کد تایید را به صورت کامل وارد کنید."));
        co_return;
    }
    const auto alive = alive_;
    verifying_ = true;
    rebuild();
    std::exception_ptr failure;
    QString token;
    try {
        token = co_await api_.verifyCredentialsOtp(code);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    verifying_ = false;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const AppError &e) {
            // Both codes mean that the server refused the code, so the user is told it is wrong or
            // expired; other errors show their own message, or a general one if that is empty.
            const bool refused =
                e.code() == AppErrorCode::unauthenticated || e.code() == AppErrorCode::permissionDenied;
            const QString message = refused ? QStringLiteral("کد تایید نامعتبر یا منقضی شده است.")
                                    : e.message().isEmpty() ? QStringLiteral("خطا در تایید کد.")
                                                            : e.message();
            QiroToast::showError(QStringLiteral("خطا"), this, message);
        } catch (...) {
            QiroToast::showError(QStringLiteral("خطا"), this,
                                 QStringLiteral("خطا در تایید کد: ") + userMessage(failure));
        }
        // The typed code is still in code_, so the rebuilt boxes show it again and the user can
        // correct it.
        rebuild();
        co_return;
    }
    // Stored before the move to the last screen, whose save needs it.
    token_ = token;
    goTo(2);
}

// Checks the input, sends the changed credentials with the token, then refreshes the session and
// closes the sheet. The checks run from general to specific, and the first one to fail ends the
// attempt without a request.
QCoro::Task<void> CredentialsSheet::saveCredentials() {
    const QString username = username_.trimmed();
    const QString password = password_;
    const QString confirmation = confirmation_;
    if (username.isEmpty() && password.isEmpty()) {
        QiroToast::showError(QStringLiteral("خطا"), this,
                             QStringLiteral("حداقل یکی از موارد نام کاربری یا کلمه عبور باید وارد شود."));
        co_return;
    }
    if (!password.isEmpty()) {
        // Tested before the comparison, so a short password that also differs from its repeat
        // shows the length error alone. The password is not trimmed, so spaces in it count.
        if (password.size() < 8) {
            fieldErrors_ = {{QStringLiteral("password"), QStringLiteral("کلمه عبور باید حداقل ۸ کاراکتر باشد.")}};
            rebuild();
            co_return;
        }
        if (password != confirmation) {
            fieldErrors_ = {
                {QStringLiteral("password_confirmation"), QStringLiteral("تاییدیه کلمه عبور مطابقت ندارد.")}};
            rebuild();
            co_return;
        }
    }
    // The last step depends on the token from verifyOtp(); without one there is nothing to
    // authorise the change with.
    if (!token_) {
        QiroToast::showError(QStringLiteral("خطا"), this,
                             QStringLiteral("توکن اعتبارسنجی منقضی شده است. لطفاً فرآیند را از ابتدا تکرار کنید."));
        co_return;
    }
    const auto alive = alive_;
    saving_ = true;
    fieldErrors_.clear();
    rebuild();
    const QString token = *token_;
    // Blank fields are passed as nullopt rather than as empty strings, which keeps "not given"
    // distinct from a value. The confirmation follows the password: if no password is sent, text
    // left in the repeat field is not sent either.
    const std::optional<QString> sentUsername = username.isEmpty() ? std::nullopt : std::optional<QString>(username);
    const std::optional<QString> sentPassword = password.isEmpty() ? std::nullopt : std::optional<QString>(password);
    const std::optional<QString> sentConfirmation =
        password.isEmpty() ? std::nullopt : std::optional<QString>(confirmation);
    std::exception_ptr failure;
    try {
        co_await api_.updateCredentials(token, sentUsername, sentPassword, sentConfirmation);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    if (!failure) {
        const auto &session = app_.authController().session();
        const QString userId = session && session->user ? session->user->id.value_or(QStringLiteral("current_user"))
                                                        : QStringLiteral("current_user");
        // Reports which of the two were changed as yes or no, without the values themselves.
        app_.interactionTracker().trackAction(QStringLiteral("profile_credentials_updated"), userId,
                                              QStringLiteral("user"),
                                              common::json::Json{{"username_updated", sentUsername.has_value()},
                                                                 {"password_updated", sentPassword.has_value()}});
        // Fetches the session again so that the new username reaches the profile page through the
        // controller's change signal. The result is ignored since the credentials are already
        // stored by then. This is a second wait, so the alive flag has to be tested again after
        // it.
        const bool refreshed = co_await app_.authController().refreshSession(true);
        Q_UNUSED(refreshed);
        if (!*alive) co_return;
        QWidget *context = parentWidget();
        if (close_) close_();
        QiroToast::showSuccess(
            context,
            QStringLiteral("نام کاربری و کلمه عبور با موفقیت به‌روزرسانی شد."),
            QStringLiteral("موفقیت"));
        co_return;
    }
    saving_ = false;
    try {
        std::rethrow_exception(failure);
    } catch (const AppError &e) {
        if (e.code() == AppErrorCode::validation) {
            // Replaces the earlier errors with the server's. They show up because the fields look
            // for the same keys: username, password and password_confirmation.
            fieldErrors_.clear();
            for (const auto &[field, message] : e.errors().entries())
                fieldErrors_.insert(field, message);
        }
        const bool refused = e.code() == AppErrorCode::unauthenticated || e.code() == AppErrorCode::permissionDenied;
        const QString message =
            refused                 ? QStringLiteral("توکن تغییر مشخصات نامعتبر یا منقضی شده است. لطفاً دوباره تلاش کنید.")
            : e.message().isEmpty() ? QStringLiteral("خطا در ذخیره مشخصات کاربری.")
                                    : e.message();
        QiroToast::showError(QStringLiteral("خطا"), this, message);
    } catch (...) {
        QiroToast::showError(QStringLiteral("خطا"), this,
                             QStringLiteral("خطا در ذخیره اطلاعات: ") + userMessage(failure));
    }
    // Every failed request ends here, so that the loading state is lifted and the field errors
    // appear. The typed values come back from the members.
    rebuild();
}

// Describes the three screens for the frame. The position in the list equals the step number used
// by goTo() and screenChanged(). The titles and the phone number are taken once, when the sheet is
// built.
std::vector<QiroBottomSheetScreen> CredentialsSheet::screens() {
    const auto &session = app_.authController().session();
    const QString phone = session && session->user ? session->user->phoneNumber.value_or(QString()) : QString();
    const QString titles[3] = {QStringLiteral("تنظیم نام کاربری و کلمه عبور"), QStringLiteral("تأیید شماره همراه"),
                               QStringLiteral("تنظیم نام کاربری و رمز عبور")};
    const QString subtitles[3] = {
        QStringLiteral("احراز هویت دومرحله‌ای جهت تغییر اطلاعات ورود"),
        QStringLiteral("کد ارسال شده به ") + phone + QStringLiteral(" را وارد کنید"),
        QStringLiteral("نام کاربری و یا کلمه عبور جدید خود را مشخص کنید")};
    std::vector<QiroBottomSheetScreen> out;
    for (int i = 0; i < 3; ++i) {
        QiroBottomSheetScreen screen;
        screen.title = titles[i];
        screen.subtitle = subtitles[i];
        screen.body = bodies_[i];
        screen.footer = footers_[i];
        out.push_back(std::move(screen));
    }
    return out;
}

// Ties the controller to the frame: as its child it is destroyed with it, which clears the alive
// flag for waiting requests. The explicit hide keeps it from appearing when the frame shows its
// children.
void CredentialsSheet::attach(QiroBottomSheet *frame) {
    frame_ = frame;
    setParent(frame);
    hide();
    frame->setHasUnsavedChanges(isFormDirty());
}

// Follows a screen change that began in the frame. When goTo() caused the change, step_ already
// has the new value and the call ends at the first line, which avoids a needless rebuild.
void CredentialsSheet::screenChanged(int index) {
    if (index == step_) return;
    step_ = index;
    rebuild();
}

// Callers must have reset their busy flags before this. step_ is set before the frame is told, so
// the report that may come back through screenChanged() finds nothing to do.
void CredentialsSheet::goTo(int step) {
    rebuild(); // the screen left behind shows its buttons at rest when the user comes back
    step_ = step;
    rebuild();
    if (frame_) frame_->setCurrentScreenIndex(step);
}

// Refills the body and footer of the current step from the members and leaves the other two
// screens alone. Input survives because it is kept in members on each keystroke and written back
// into the new fields.
void CredentialsSheet::rebuild() {
    if (frame_) frame_->setHasUnsavedChanges(isFormDirty());
    QWidget *body = bodies_[step_];
    auto *v = freshColumn(body, QMargins(), 12);
    QWidget *footerHost = footers_[step_];
    // The cast relies on the constructor having given each footer a QHBoxLayout; the layout stays
    // and just its buttons are replaced.
    auto *footer = static_cast<QHBoxLayout *>(footerHost->layout());
    clearLayout(footer, ClearedWidgets::detached);
    const auto &session = app_.authController().session();
    const QString phone = session && session->user ? session->user->phoneNumber.value_or(QString()) : QString();
    auto closeButton = [this, footerHost](const QString &label) {
        auto *b = new AppButton(label, AppButtonType::outline, AppIcon::none, footerHost);
        connect(b, &QAbstractButton::clicked, this, [this] {
            if (close_) close_();
        });
        return b;
    };
    if (step_ == 0) {
        auto *card = new AppCard(body, QMargins(14, 12, 14, 12));
        auto *inner = new QWidget(card);
        auto *iv = new QVBoxLayout(inner);
        iv->setContentsMargins(0, 0, 0, 0);
        iv->addWidget(settingsLabel(QStringLiteral("شماره همراه ثبت شده"), 12, 400, roles::onSurfaceVariant, inner));
        // Without a known number a dash placeholder is shown. The direction is set to
        // left-to-right so that the number is not rearranged in the right-to-left sheet.
        auto *number = settingsLabel(phone.isEmpty() ? QStringLiteral("---") : phone, 15, 700, roles::onSurface, inner);
        number->setLayoutDirection(Qt::LeftToRight);
        iv->addWidget(number);
        card->setChild(inner);
        v->addWidget(card);
        v->addWidget(settingsLabel(QStringLiteral("برای افزایش امنیت حساب کاربری، قبل از تنظیم یا تغییر نام کاربری و "
                                                  "کلمه عبور، یک کد تایید برای شماره همراه شما ارسال خواهد شد."),
                                   12, 400, roles::onSurfaceVariant, body));
        v->addWidget(settingsLabel(
            QStringLiteral(
                "تغییر مشخصات ورود هر ۶ ساعت یکبار امکان‌پذیر است."),
            12, 500, settingsMuted, body));
        footer->addWidget(closeButton(QStringLiteral("انصراف")), 1);
        auto *send = new AppButton(QStringLiteral("ارسال کد تایید"), AppButtonType::primary, AppIcon::none, footerHost);
        send->setObjectName(QStringLiteral("credentialsRequestCode"));
        send->setLoading(requesting_);
        send->setEnabled(!requesting_);
        connect(send, &QAbstractButton::clicked, this,
                [this] { common::spawn(requestOtp(), QStringLiteral("[Credentials] request")); });
        footer->addWidget(send, 2);
    } else if (step_ == 1) {
        auto *otp = new OtpInputWidget(5, body);
        otp->setObjectName(QStringLiteral("credentialsOtp"));
        // Filled before the signals are connected. In the other order, putting back a complete
        // code could count as finishing it and send a new verification on each rebuild.
        otp->setText(code_);
        connect(otp, &OtpInputWidget::changed, this, [this](const QString &text) { code_ = text; });
        connect(otp, &OtpInputWidget::completed, this, [this](const QString &text) {
            code_ = text;
            common::spawn(verifyOtp(), QStringLiteral("[Credentials] verify"));
        });
        v->addWidget(otp, 0, Qt::AlignHCenter);
        if (resendIn_ > 0) {
            auto *wait = settingsLabel(resendWaitText(resendIn_), 12, 400, roles::onSurfaceVariant, body);
            // Remembered so that tickResend() can change this line in place instead of rebuilding
            // the screen every second.
            resendWait_ = wait;
            wait->setObjectName(QStringLiteral("credentialsResendWait"));
            wait->setAlignment(Qt::AlignCenter);
            v->addWidget(wait);
        } else {
            auto *again =
                new AppButton(QStringLiteral("ارسال مجدد کد تایید"), AppButtonType::text, AppIcon::refresh, body);
            again->setObjectName(QStringLiteral("credentialsResend"));
            again->setEnabled(!resending_);
            connect(again, &QAbstractButton::clicked, this,
                    [this] { common::spawn(resendOtp(), QStringLiteral("[Credentials] resend")); });
            v->addWidget(again, 0, Qt::AlignHCenter);
        }
        auto *back = new AppButton(QStringLiteral("بازگشت"), AppButtonType::outline, AppIcon::none, footerHost);
        // Going back keeps code_ and the running countdown, so neither the typed code nor the
        // remaining wait is lost.
        connect(back, &QAbstractButton::clicked, this, [this] { goTo(0); });
        footer->addWidget(back, 1);
        auto *verify =
            new AppButton(QStringLiteral("تایید و ادامه"), AppButtonType::primary, AppIcon::none, footerHost);
        verify->setObjectName(QStringLiteral("credentialsVerify"));
        verify->setLoading(verifying_);
        verify->setEnabled(!verifying_);
        connect(verify, &QAbstractButton::clicked, this,
                [this] { common::spawn(verifyOtp(), QStringLiteral("[Credentials] verify")); });
        footer->addWidget(verify, 2);
    } else {
        // One text field of the last screen. The key forms the object name and finds the field's
        // error; value points to the member that holds the text between rebuilds.
        struct FieldSpec {
            QString key, label, hint;
            QString *value;
            bool hidden;
            AppIcon icon;
        };
        const FieldSpec specs[] = {
            {QStringLiteral("username"), QStringLiteral("نام کاربری"), QStringLiteral("مثال: cafe_naranj"), &username_,
             false, AppIcon::person},
            {QStringLiteral("password"), QStringLiteral("کلمه عبور جدید"), QStringLiteral("حداقل ۸ کاراکتر"),
             &password_, true, AppIcon::lock},
            {QStringLiteral("password_confirmation"), QStringLiteral("تکرار کلمه عبور جدید"),
             QStringLiteral("تکرار کلمه عبور"), &confirmation_, true, AppIcon::lock},
        };
        for (const FieldSpec &spec : specs) {
            auto *field = new AppTextField(nullptr, body);
            field->setObjectName(QStringLiteral("credentials_") + spec.key);
            field->setLabel(spec.label);
            field->setHint(spec.hint);
            field->setPrefixIcon(spec.icon);
            field->setTextDirection(Qt::LeftToRight);
            field->setObscureText(spec.hidden);
            field->setInitialValue(*spec.value);
            if (spec.key == QLatin1String("username"))
                field->setHelperText(QStringLiteral("تنها شامل حروف انگلیسی، اعداد و زیرخط"));
            field->setErrorText(profileFieldError(fieldErrors_, spec.key));
            // The pointer is copied out because the specs array ends with this call while the
            // handler lives on. It points to a member of this object, which is also the
            // connection's context, so it stays valid for as long as the handler can run.
            QString *target = spec.value;
            // Typing must not rebuild the screen, as that would replace the field and lose the
            // cursor. The handler stores the text and updates just what depends on it: the frame's
            // unsaved mark and the save button.
            connect(field->lineEdit(), &QLineEdit::textChanged, this, [this, target](const QString &text) {
                *target = text;
                if (frame_) frame_->setHasUnsavedChanges(isFormDirty());
                // Looked up by name on each change, since a rebuild replaces the button and a
                // stored pointer could refer to the old one.
                if (auto *button = footers_[2]->findChild<AppButton *>(QStringLiteral("credentialsSave")))
                    button->setEnabled(!saving_ && isFormDirty());
            });
            v->addWidget(field);
        }
        footer->addWidget(closeButton(QStringLiteral("انصراف")), 1);
        auto *save = new AppButton(QStringLiteral("ذخیره مشخصات"), AppButtonType::primary, AppIcon::none, footerHost);
        save->setObjectName(QStringLiteral("credentialsSave"));
        save->setLoading(saving_);
        save->setEnabled(!saving_ && isFormDirty());
        connect(save, &QAbstractButton::clicked, this, [this] {
            // Repeats the condition that enables the button, so a click with nothing changed sends
            // no request.
            if (!isFormDirty()) return;
            common::spawn(saveCredentials(), QStringLiteral("[Credentials] save"));
        });
        footer->addWidget(save, 2);
    }
}

// Builds controller and frame together and waits until the sheet closes. The result is not used: a
// successful save shows through the session refresh and its own toast.
QCoro::Task<void> CredentialsSheet::show(QWidget *context, AppServices &app, CredentialsApi &api) {
    AppServices *services = &app;
    CredentialsApi *credentials = &api;
    const std::function<QWidget *()> builder = [services, credentials]() -> QWidget * {
        auto *content = new CredentialsSheet(*services, *credentials);
        QiroBottomSheet::Params params;
        params.screens = content->screens();
        params.currentScreenIndex = 0;
        // The frame keeps this callback for itself, so the guarded pointer covers a screen change
        // that arrives after the controller has been destroyed.
        const QPointer<CredentialsSheet> controller(content);
        params.onScreenChanged = [controller](int index) {
            if (controller) controller->screenChanged(index);
        };
        auto *sheet = new QiroBottomSheet(params);
        sheet->setObjectName(QStringLiteral("credentialsBottomSheet"));
        // Possible only now: the frame needs the screens in order to be created, and the
        // controller needs the finished frame as its parent.
        content->attach(sheet);
        const QPointer<QiroBottomSheet> guard(sheet);
        // Gives the cancel buttons and a successful save one way to close the frame. The guard
        // turns a late call into nothing once the frame is gone.
        content->setCloser([guard] {
            if (guard) guard->closeWith(std::nullopt);
        });
        return sheet;
    };
    // A tap outside or a drag must not throw away a code or a typed password.
    QiroBottomSheetShowOptions options;
    // With tap and drag both off, the sheet is left through its own controls, such as the cancel
    // buttons, which use the closer set above.
    options.isDismissible = false;
    options.enableDrag = false;
    const std::optional<QVariant> result = co_await QiroBottomSheet::show(context, builder, options);
    Q_UNUSED(result);
}

} // namespace qiro::app::settings
