#include "features/auth/presentation/auth_page_parts.h"

#include "core/state/theme_controller.h"
#include "core/theme/app_theme.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/page_states.h"

#include <QPainter>
#include <QVBoxLayout>

namespace qiro::app {

namespace authpage {

QString asciiDigits(const QString &text) { return MoneyFormatter::convertPersianToEnglishNumbers(text).trimmed(); }

std::optional<QString> required(const QString &text) {
    if (text.trimmed().isEmpty()) return QStringLiteral("این فیلد اجباری است");
    return std::nullopt;
}

AuthThemeControl themeControl(ThemeController &theme) {
    ThemeController *t = &theme;
    return AuthThemeControl{[t] { return t->value() == ThemeMode::Dark; },
                            [t](bool dark) { t->setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light); }};
}

Router *router(const AuthPageContext &context) { return context.router ? context.router() : nullptr; }

void paintScaffold(QWidget *page) {
    QPainter p(page);
    p.fillRect(page->rect(), AppTheme::of(page).scaffoldBackground);
}

} // namespace authpage

AuthErrorSlot::AuthErrorSlot(QString bannerName, QWidget *parent)
    : QWidget(parent), bannerName_(std::move(bannerName)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    hide();
}

void AuthErrorSlot::setMessage(const QString &message) {
    message_ = message;
    auto *l = layout();
    while (auto *item = l->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!message.isEmpty()) {
        auto *banner = new ErrorBanner(message, this);
        banner->setObjectName(bannerName_);
        l->addWidget(banner);
    }
    setVisible(!message.isEmpty());
}

} // namespace qiro::app
