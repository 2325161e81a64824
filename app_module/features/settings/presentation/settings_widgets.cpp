#include "features/settings/presentation/settings_widgets.h"

#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/widgets/app_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace qiro::app::settings {

namespace {

QColor mutedOf(const ThemeData &t) { return t.colors.onSurfaceVariant; }
QColor dimmedOf(const ThemeData &t) {
    QColor c = mutedOf(t);
    c.setAlphaF(0.5);
    return c;
}

// A fixed-size icon drawn in a colour the theme gives.
class SettingsIconView : public QWidget {
public:
    SettingsIconView(AppIcon icon, int size, ColorRole color, QWidget *parent)
        : QWidget(parent), icon_(icon), color_(std::move(color)) {
        setFixedSize(size, size);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        AppIcons::paint(p, icon_, QRectF(rect()), color_(AppTheme::of(this)), true);
    }

private:
    AppIcon icon_;
    ColorRole color_;
};

class SettingsDivider : public QWidget {
public:
    explicit SettingsDivider(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), AppTheme::of(this).colors.outlineVariant);
    }
};

class SettingsPillView : public QWidget {
public:
    SettingsPillView(QString text, ColorRole tone, bool filled, QWidget *parent)
        : QWidget(parent), text_(std::move(text)), tone_(std::move(tone)), filled_(filled) {
        setFont(AppTypography::font(11, 700));
        const int w = QFontMetrics(font()).horizontalAdvance(text_) + 20;
        setFixedSize(w, 22);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor tone = tone_(AppTheme::of(this));
        QColor fill = tone;
        if (!filled_) fill.setAlphaF(0.14);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 11, 11);
        p.setPen(filled_ ? AppTheme::of(this).colors.onPrimary : tone);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
    ColorRole tone_;
    bool filled_;
};

} // namespace

ThemedLabel *settingsLabel(const QString &text, int size, int weight, ThemedLabel::ColorRole role, QWidget *parent) {
    auto *l = new ThemedLabel(text, AppTypography::font(size, weight), std::move(role), parent);
    l->setWordWrap(true);
    return l;
}

ThemedLabel::ColorRole settingsFixedColor(QColor color) {
    return [color](const ThemeData &) { return color; };
}

QWidget *settingsPill(const QString &text, ColorRole tone, QWidget *parent, bool filled) {
    auto *pill = new SettingsPillView(text, std::move(tone), filled, parent);
    pill->setObjectName(QStringLiteral("settingsPill"));
    pill->setAccessibleName(text);
    return pill;
}

QWidget *settingsChevron(QWidget *parent) {
    auto *chevron = new SettingsIconView(
        AppIcon::chevronEnd, 18, [](const ThemeData &t) { return t.inputIcon; }, parent);
    chevron->setObjectName(QStringLiteral("settingsTileChevron"));
    return chevron;
}

QiroSettingsTile::QiroSettingsTile(SettingsItem item, QWidget *parent)
    : QAbstractButton(parent), item_(std::move(item)) {
    if (!item_.objectName.isEmpty()) setObjectName(item_.objectName);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(item_.title);
    const bool locked = item_.isLocked;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(AppSpacing::insets(AppSpacing::lg, AppSpacing::m));
    row->setSpacing(AppSpacing::md);
    const auto iconColor = item_.iconColor;
    const auto tone = item_.tone;
    if (item_.leading) {
        item_.leading->setParent(this);
        item_.leading->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(item_.leading, 0, Qt::AlignVCenter);
    } else {
        row->addWidget(new SettingsIconView(
            item_.icon, 22,
            [iconColor, tone, locked](const ThemeData &t) {
                return locked ? dimmedOf(t) : tone ? tone(t) : iconColor.value_or(mutedOf(t));
            },
            this));
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(AppSpacing::xxs);
    const auto titleColor = item_.titleColor;
    title_ = settingsLabel(
        item_.title, 13, locked ? 400 : 500,
        [titleColor, tone, locked](const ThemeData &t) {
            return locked ? dimmedOf(t) : tone ? tone(t) : titleColor.value_or(t.colors.onSurface);
        },
        this);
    title_->setObjectName(QStringLiteral("settingsTileTitle"));
    // A label takes its button parent's text role otherwise, not its own colour.
    title_->setForegroundRole(QPalette::WindowText);
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(title_);
    if (item_.subtitle) {
        subtitle_ = settingsLabel(
            *item_.subtitle, 12, 400, [locked](const ThemeData &t) { return locked ? dimmedOf(t) : mutedOf(t); }, this);
        subtitle_->setObjectName(QStringLiteral("settingsTileSubtitle"));
        subtitle_->setForegroundRole(QPalette::WindowText);
        subtitle_->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(subtitle_);
    }
    row->addLayout(texts, 1);
    if (item_.trailing) {
        item_.trailing->setParent(this);
        row->addWidget(item_.trailing, 0, Qt::AlignVCenter);
    } else if (locked) {
        auto *lock = new SettingsIconView(AppIcon::lock, 16, dimmedOf, this);
        lock->setObjectName(QStringLiteral("settingsTileLock"));
        row->addWidget(lock);
    } else {
        row->addWidget(settingsChevron(this));
    }
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (item_.onTap) item_.onTap();
    });
}

QSize QiroSettingsTile::sizeHint() const {
    return layout() ? layout()->sizeHint().expandedTo({0, 52}) : QSize(200, 52);
}

void QiroSettingsTile::paintEvent(QPaintEvent *) {}

QWidget *buildSettingsGroup(AppIcon icon, const QString &title, const QList<SettingsItem> &items, QWidget *parent) {
    auto *group = new QWidget(parent);
    auto *v = new QVBoxLayout(group);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::s);
    if (!title.isEmpty()) {
        auto *header = new QHBoxLayout;
        header->setContentsMargins(AppSpacing::insets(AppSpacing::sm, AppSpacing::xs));
        header->setSpacing(AppSpacing::xs);
        header->addWidget(new SettingsIconView(icon, 18, mutedOf, group));
        auto *titleLabel = settingsLabel(title, 14, 700, mutedOf, group);
        titleLabel->setObjectName(QStringLiteral("settingsGroupTitle"));
        header->addWidget(titleLabel, 1);
        v->addLayout(header);
    }
    auto *card = new AppCard(group);
    auto *body = new QWidget(card);
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(AppSpacing::insets(0, AppSpacing::xs));
    rows->setSpacing(0);
    for (int i = 0; i < items.size(); ++i) {
        rows->addWidget(new QiroSettingsTile(items.at(i), body));
        if (i + 1 < items.size()) {
            auto *divider = new SettingsDivider(body);
            divider->setObjectName(QStringLiteral("settingsDivider"));
            rows->addWidget(divider);
        }
    }
    card->setChild(body);
    v->addWidget(card);
    return group;
}

SettingsPageFrame buildSettingsPageFrame(QWidget *page, const QString &title, const AppPageHeaderServices *header,
                                         std::function<QCoro::Task<void>()> onRefresh) {
    auto *content = new QWidget(page);
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(AppSpacing::lg, AppSpacing::md, AppSpacing::lg, AppSpacing::xxl);
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    AppScrollablePageScaffold::Params sp;
    sp.header = settingsPageHeader(title, header);
    sp.child = content;
    sp.reserveBottomNavigation = true; // the page's end clears the narrow window's bottom bar
    sp.onRefresh = std::move(onRefresh);
    auto *scaffold = new AppScrollablePageScaffold(std::move(sp), page);
    outer->addWidget(scaffold);
    return {content, scaffold};
}

void placeSettingsBody(QWidget *content, QWidget *body) {
    auto *layout = static_cast<QVBoxLayout *>(content->layout());
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (auto *l = item->layout())
            while (QLayoutItem *inner = l->takeAt(0))
                delete inner;
        delete item;
    }
    auto *capped = new QHBoxLayout;
    capped->addStretch(1);
    capped->addWidget(body, 100);
    capped->addStretch(1);
    layout->addLayout(capped);
    layout->addStretch(1);
}

QWidget *settingsPageHeader(const QString &title, const AppPageHeaderServices *services, const QString &fallbackPath,
                            bool backLeading, QWidget *parent, bool themeToggle) {
    AppPageHeaderTopBar::Params top;
    top.title = title;
    top.showThemeToggle = themeToggle;
    top.leadingType = backLeading ? AppPageHeaderLeadingType::back : AppPageHeaderLeadingType::automatic;
    top.backFallbackPath = fallbackPath;
    top.showSettingsAction = false;
    top.services = services;
    auto *header = new AppPageHeaderTopBar(std::move(top), parent);
    header->setObjectName(QStringLiteral("settingsPageHeader"));
    return header;
}

} // namespace qiro::app::settings
