/*
 * Builds the shared parts of the sign-in and password pages: frame settings, back button, password
 * eye and error banner. themeControl and backTo store callbacks, so the theme mode, the router and
 * the fallback path are read when used and not when the page is built. AuthErrorSlot keeps its
 * message and banner in step by rebuilding the banner on each change.
 */
#include "features/auth/presentation/auth_page_parts.h"

#include "core/state/theme_controller.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "shared/components/app_back_button.h"
#include "shared/components/app_text_field.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/page_states.h"

#include <QPainter>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace qiro::app {

namespace authpage {

std::optional<QString> required(const QString &text) {
    if (text.trimmed().isEmpty()) return QStringLiteral("این فیلد اجباری است");
    return std::nullopt;
}

// The callbacks hold a pointer to the controller, so it must outlive the control. A mode other
// than Dark reads as not dark.
AuthThemeControl themeControl(ThemeController &theme) {
    ThemeController *t = &theme;
    return AuthThemeControl{[t] { return t->value() == ThemeMode::Dark; },
                            [t](bool dark) { t->setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light); }};
}

// An empty std::function would throw when called, so it is tested first.
Router *router(const AuthPageContext &context) { return context.router ? context.router() : nullptr; }

void paintScaffold(QWidget *page) {
    QPainter p(page);
    p.fillRect(page->rect(), AppTheme::of(page).scaffoldBackground);
}

// "/signin" with "0912" gives "/signin?phone_number=0912"; an empty phone leaves "/signin" without
// a query.
QString withPhone(const QString &path, const QString &phone) {
    if (phone.isEmpty()) return path;
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("phone_number"), phone);
    return path + u'?' + q.toString(QUrl::FullyEncoded);
}

AuthPageFrame::Params frameParams(const AuthPageContext &context, const QString &title, const QString &subtitle,
                                  QWidget *form) {
    AuthPageFrame::Params params;
    params.title = title;
    params.subtitle = subtitle;
    params.form = form;
    params.showBack = true;
    params.fallbackPath = QStringLiteral("/signin");
    params.router = router(context);
    params.theme = themeControl(context.theme);
    return params;
}

void backTo(AuthPageFrame *frame, const AuthPageContext &context, std::function<QString()> fallback) {
    AppBackButton *back = frame->backButton();
    if (!back) return;
    // The router getter is copied because the handler outlives this call's reference to the
    // context.
    back->setOnPressed([routerOf = context.router, fallback = std::move(fallback)] {
        Router *r = routerOf ? routerOf() : nullptr;
        if (!r) return;
        if (r->canPop())
            r->pop();
        else
            r->go(fallback());
    });
}

void addVisibilityToggle(AppTextField *field) {
    field->setObscureText(true);
    auto *eye = new AppIconButton(AppIcon::visibilityOff, 20, 32);
    eye->setObjectName(field->objectName() + QStringLiteral("Visibility"));
    eye->setCursor(Qt::PointingHandCursor);
    // The handler carries its own `hidden`, which starts true to match the field, so the first
    // click reveals the text. The field's name must be set before this function runs, as the
    // button's name is built from it.
    QObject::connect(eye, &QAbstractButton::clicked, field, [field, eye, hidden = true]() mutable {
        hidden = !hidden;
        field->setObscureText(hidden);
        eye->setIcon(hidden ? AppIcon::visibilityOff : AppIcon::visibility);
    });
    field->setSuffixWidget(eye);
}

} // namespace authpage

AuthErrorSlot::AuthErrorSlot(QString bannerName, QWidget *parent)
    : QWidget(parent), bannerName_(std::move(bannerName)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    hide();
}

// The old banner leaves the layout before a new one is added, so two messages never stack.
void AuthErrorSlot::setMessage(const QString &message) {
    message_ = message;
    auto *l = layout();
    clearLayout(l, ClearedWidgets::detached);
    if (!message.isEmpty()) {
        auto *banner = new ErrorBanner(message, this);
        banner->setObjectName(bannerName_);
        l->addWidget(banner);
    }
    setVisible(!message.isEmpty());
}

} // namespace qiro::app
