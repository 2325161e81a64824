// The display page's appearance tab: the theme, the layout choices and the advanced settings.

#include "core/theme/app_spacing.h"
#include "features/displays/presentation/display_pages.h"

#include "common/text/persian_digits.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/displays/presentation/display_ui.h"
#include "features/displays/presentation/tv_theme.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/forms/form_save_bar.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/tabs/app_sliding_tab_bar.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/section_cards.h"

#include <QApplication>
#include <QClipboard>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <QFrame>

namespace qiro::app::displays {

namespace {

QWidget *detailChipRow(const QString &label, const QList<std::pair<QString, std::function<void()>>> &chips,
                       const QList<bool> &selected, bool editable, const QString &namePrefix) {
    auto *w = new QWidget;
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(AppSpacing::s);
    col->addWidget(displayLabel(label, AppTypography::font(12, 600)));
    // The chips scroll sideways when the width runs short.
    auto *row = new ChipRow(namePrefix + QStringLiteral("row"));
    for (int i = 0; i < chips.size(); ++i) {
        auto *chip = new AppSelectableChip(chips[i].first, selected[i]);
        chip->setObjectName(namePrefix + QString::number(i));
        if (editable) {
            const std::function<void()> run = chips[i].second;
            chip->setOnSelected([run](bool) { QTimer::singleShot(0, run); });
        }
        row->addChip(chip);
    }
    col->addWidget(row);
    return w;
}

AppSwitchListTile *detailSwitch(const QString &title, const QString &subtitle, bool value, bool editable,
                                std::function<void(bool)> onChanged, const QString &name) {
    auto *tile = new AppSwitchListTile(title, value);
    tile->setObjectName(name);
    if (!subtitle.isEmpty()) tile->setSubtitle(subtitle);
    tile->setContentPadding(QMargins(0, 4, 0, 4));
    tile->setEnabled(editable);
    if (editable) tile->setOnChanged(std::move(onChanged));
    return tile;
}

QString backgroundSummary(const std::optional<DisplayBackgroundSettings> &bg) {
    if (!bg) return QStringLiteral("پیش‌فرض قالب");
    if (bg->type() == QLatin1String("none")) return QStringLiteral("بدون پس‌زمینه");
    const QString asset = bg->assetName().value_or(QString());
    if (asset == QLatin1String("city_01")) return QStringLiteral("تصویر قیرو: شهر مدرن");
    if (asset == QLatin1String("green_01")) return QStringLiteral("تصویر قیرو: طبیعت سبز ۱");
    if (asset == QLatin1String("green_02")) return QStringLiteral("تصویر قیرو: طبیعت سبز ۲");
    if (!bg->imageUrl().value_or(QString()).isEmpty()) return QStringLiteral("تصویر اختصاصی آپلود شده");
    return QStringLiteral("پیش‌فرض قالب");
}

} // namespace

QWidget *DisplayDetailPage::appearanceTab(bool editable) {
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("display_appearance_tab"));
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(AppSpacing::md);
    if (!draft_) {
        col->addWidget(new AppLoadingState);
        return w;
    }
    QPointer<DisplayAppearanceDraft> draft(draft_);
    const DisplayConfiguration &c = draft_->current();
    const TvLayout layout = tvLayoutFromString(c.layout);
    const TvPalette palette = tvPaletteFromString(c.theme);
    // Design.
    auto *design = displaySectionCard(QStringLiteral("قالب صفحه نمایشگر"), AppIcon::grid,
                                      new AppStatusChip(tvLayoutInfo(layout).label, AppStatusChipType::neutral));
    auto *layoutScroll = new QScrollArea;
    layoutScroll->setFrameShape(QFrame::NoFrame);
    layoutScroll->setFixedHeight(104);
    layoutScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layoutScroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    layoutScroll->setWidget(new TvLayoutPicker(
        layout,
        [draft](TvLayout l) {
            if (draft) draft->updateLayout(QString::fromLatin1(tvLayoutInfo(l).key));
        },
        editable));
    design->contentLayout()->addWidget(layoutScroll);
    design->contentLayout()->addWidget(displayDivider());
    auto *paletteRow = new QHBoxLayout;
    paletteRow->setSpacing(AppSpacing::sm);
    paletteRow->addWidget(new AppIconView(AppIcon::palette, 18, roles::primary));
    paletteRow->addWidget(displayLabel(QStringLiteral("پالت رنگی منو"), AppTypography::font(14, 700)), 1);
    paletteRow->addWidget(new AppStatusChip(tvPaletteInfo(palette).label, AppStatusChipType::neutral));
    design->contentLayout()->addLayout(paletteRow);
    design->contentLayout()->addWidget(new TvPalettePicker(
        palette,
        [draft](TvPalette p) {
            if (draft) draft->updateTheme(QString::fromLatin1(tvPaletteInfo(p).key));
        },
        editable));
    col->addWidget(design);
    // Content switches.
    auto *content = displaySectionCard(QStringLiteral("محتوا و کادرهای نمایشی"), AppIcon::storefront);
    auto *cl = content->contentLayout();
    bool firstRow = true;
    // Thin rules between the rows.
    const auto separate = [&] {
        if (!firstRow) cl->addWidget(displayDivider());
        firstRow = false;
    };
    const auto sw = [&](const QString &title, const QString &sub, bool value, std::function<void(bool)> on,
                        const char *name) {
        separate();
        cl->addWidget(detailSwitch(title, sub, value, editable, std::move(on), QString::fromLatin1(name)));
    };
    sw(
        QStringLiteral("نمایش قیمت‌ها"), QStringLiteral("نمایش مبالغ و قیمت اقلام منو"), c.showPrices,
        [draft](bool v) {
            if (draft) draft->updateShowPrices(v);
        },
        "display_show_prices");
    sw(
        QStringLiteral("نمایش اقلام ناموجود"),
        QStringLiteral("نمایش غذاهایی که موجودی آن‌ها تمام شده"),
        c.showUnavailableItems,
        [draft](bool v) {
            if (draft) draft->updateShowUnavailableItems(v);
        },
        "display_show_unavailable");
    sw(
        QStringLiteral("نمایش تصاویر غذاها"), {}, c.themeSettings.flag("show_images").value_or(true),
        [draft](bool v) {
            if (draft) draft->updateShowImages(v);
        },
        "display_show_images");
    sw(
        QStringLiteral("نمایش توضیحات و ترکیبات"), {}, c.themeSettings.flag("show_descriptions").value_or(true),
        [draft](bool v) {
            if (draft) draft->updateShowDescriptions(v);
        },
        "display_show_descriptions");
    sw(
        QStringLiteral("نمایش برچسب‌های رژیمی"), {},
        c.themeSettings.flag("show_dietary_tags").value_or(true),
        [draft](bool v) {
            if (draft) draft->updateShowDietaryTags(v);
        },
        "display_show_dietary");
    const bool showcase = c.settings.flag("show_food_showcase").value_or(true);
    sw(
        QStringLiteral("کادر معرفی شاخص غذا (ویترین)"), QStringLiteral("کادر اختصاصی تصویر و مشخصات غذای برگزیده"),
        showcase,
        [draft](bool v) {
            if (draft) draft->updateShowFoodShowcase(v);
        },
        "display_show_showcase");
    if (showcase) {
        const QString side = c.settings.text("food_showcase_side").value_or(QStringLiteral("right"));
        separate();
        cl->addWidget(detailChipRow(QStringLiteral("سمت ویترین:"),
                                    {{QStringLiteral("سمت راست"),
                                      [draft] {
                                          if (draft) draft->updateFoodShowcaseSide(QStringLiteral("right"));
                                      }},
                                     {QStringLiteral("سمت چپ"),
                                      [draft] {
                                          if (draft) draft->updateFoodShowcaseSide(QStringLiteral("left"));
                                      }}},
                                    {side != QLatin1String("left"), side == QLatin1String("left")}, editable,
                                    QStringLiteral("display_showcase_side_")));
    }
    sw(
        QStringLiteral("کادر اطلاعات فروشگاه"), QStringLiteral("لوگو، نام و مشخصات تماس مجموعه در گوشه صفحه"),
        c.settings.flag("show_vendor_info_box").value_or(true),
        [draft](bool v) {
            if (draft) draft->updateShowVendorInfoBox(v);
        },
        "display_show_vendor_box");
    col->addWidget(content);
    // Background.
    auto *bgButton =
        new AppButton(QStringLiteral("تغییر پس‌زمینه"), AppButtonType::outline, AppIcon::settingsTune);
    bgButton->setObjectName(QStringLiteral("display_background_button"));
    bgButton->setEnabled(editable);
    bgButton->setOnPressed([this, editable] {
        QPointer<DisplayAppearanceDraft> d(draft_);
        DisplaysPageDeps deps = deps_;
        const QString id = id_;
        QPointer<DisplayDetailPage> self(this);
        const std::function<QCoro::Task<void>()> run = [self, deps, id, d, editable]() -> QCoro::Task<void> {
            if (!self) co_return;
            co_await showDisplayBackground(self, deps, id, d, editable);
        };
        common::spawn(run, QStringLiteral("display background"));
    });
    auto *bg =
        displaySectionCard(QStringLiteral("تصویر پس‌زمینه تلویزیون"), AppIcon::image, bgButton);
    auto *summary = displayLabel(backgroundSummary(c.background), AppTypography::font(12), roles::onSurfaceVariant);
    summary->setObjectName(QStringLiteral("display_background_summary"));
    bg->contentLayout()->addWidget(summary);
    col->addWidget(bg);
    // Advanced: collapsed at first; its open state outlives the redraws.
    auto *advBody = new QWidget;
    advBody->setObjectName(QStringLiteral("display_advanced_body"));
    auto *al = new QVBoxLayout(advBody);
    al->setContentsMargins(0, 0, 0, 0);
    al->setSpacing(AppSpacing::m);
    const auto reset = [draft] {
        if (!draft) return;
        draft->updateFontScale(std::nullopt);
        draft->updateAutoTour(std::nullopt);
        draft->updateMovementSpeed(std::nullopt);
        draft->updateManualPauseMs(std::nullopt);
        draft->updateRefreshInterval(120);
    };
    {
        const double scale = c.themeSettings.fontScale().value_or(1.0);
        al->addWidget(detailChipRow(QStringLiteral("اندازه متن‌ها و عناوین:"),
                                    {{QStringLiteral("ریز (۰.۸۸)"),
                                      [draft] {
                                          if (draft) draft->updateFontScale(0.88);
                                      }},
                                     {QStringLiteral("استاندارد (۱.۰)"),
                                      [draft] {
                                          if (draft) draft->updateFontScale(1.0);
                                      }},
                                     {QStringLiteral("درشت (۱.۱۵)"),
                                      [draft] {
                                          if (draft) draft->updateFontScale(1.15);
                                      }}},
                                    {scale == 0.88, scale == 1.0, scale == 1.15}, editable,
                                    QStringLiteral("display_font_scale_")));
        al->addWidget(detailSwitch(
            QStringLiteral("گردش خودکار روی غذاها (Auto-Tour)"),
            QStringLiteral("حرکت ترتیبی تمرکز تلویزیون بین اقلام منو"), c.settings.flag("auto_tour").value_or(false),
            editable,
            [draft](bool v) {
                if (draft) draft->updateAutoTour(v);
            },
            QStringLiteral("display_auto_tour")));
        al->insertWidget(al->count() - 1, displayDivider());
        const QString speed = c.settings.text("page_transition_speed").value_or(QStringLiteral("normal"));
        al->addWidget(displayDivider());
        al->addWidget(detailChipRow(
            QStringLiteral("سرعت ورق زدن و حرکت ریل:"),
            {{QStringLiteral("سریع (۲۲۰ms)"),
              [draft] {
                  if (draft) draft->updateMovementSpeed(QStringLiteral("fast"));
              }},
             {QStringLiteral("معمولی (۳۵۰ms)"),
              [draft] {
                  if (draft) draft->updateMovementSpeed(QStringLiteral("normal"));
              }},
             {QStringLiteral("آرام (۵۵۰ms)"),
              [draft] {
                  if (draft) draft->updateMovementSpeed(QStringLiteral("slow"));
              }}},
            {speed == QLatin1String("fast"), speed == QLatin1String("normal"), speed == QLatin1String("slow")},
            editable, QStringLiteral("display_speed_")));
        const qint64 pause = c.settings.integer("manual_pause_ms").value_or(20000);
        al->addWidget(displayDivider());
        al->addWidget(detailChipRow(QStringLiteral("مکث تور پس از کنترل ریموت:"),
                                    {{QStringLiteral("۱۰ ثانیه"),
                                      [draft] {
                                          if (draft) draft->updateManualPauseMs(10000);
                                      }},
                                     {QStringLiteral("۲۰ ثانیه"),
                                      [draft] {
                                          if (draft) draft->updateManualPauseMs(20000);
                                      }},
                                     {QStringLiteral("۳۰ ثانیه"),
                                      [draft] {
                                          if (draft) draft->updateManualPauseMs(30000);
                                      }}},
                                    {pause == 10000, pause == 20000, pause == 30000}, editable,
                                    QStringLiteral("display_pause_")));
        const qint64 refresh = c.refreshIntervalSeconds;
        QList<std::pair<QString, std::function<void()>>> intervals;
        QList<bool> chosen;
        const QList<std::pair<QString, qint64>> values{{QStringLiteral("۳۰ ثانیه"), 30},
                                                       {QStringLiteral("۱ دقیقه"), 60},
                                                       {QStringLiteral("۲ دقیقه (استاندارد)"), 120},
                                                       {QStringLiteral("۵ دقیقه"), 300},
                                                       {QStringLiteral("۱۰ دقیقه"), 600}};
        for (const auto &[label, seconds] : values) {
            const qint64 s = seconds;
            intervals.append({label, [draft, s] {
                                  if (draft) draft->updateRefreshInterval(s);
                              }});
            chosen.append(refresh == seconds);
        }
        al->addWidget(displayDivider());
        al->addWidget(
            detailChipRow(QStringLiteral("دوره نوسازی خودکار داده‌ها (Refresh Interval):"),
                          intervals, chosen, editable, QStringLiteral("display_refresh_")));
        auto *resetButton = new AppButton(QStringLiteral("بازنشانی مقادیر به پیش‌فرض قالب"),
                                          AppButtonType::outline, AppIcon::refresh);
        resetButton->setObjectName(QStringLiteral("display_advanced_reset"));
        resetButton->setEnabled(editable);
        resetButton->setOnPressed(reset);
        al->addWidget(resetButton);
    }
    AppIconButton *restart = nullptr;
    if (editable) {
        restart = new AppIconButton(AppIcon::refresh, 20, 36);
        restart->setObjectName(QStringLiteral("display_advanced_restart"));
        restart->setTooltip(QStringLiteral("بازنشانی مقادیر به پیش‌فرض قالب"));
        restart->setOnPressed(reset);
    }
    auto *adv =
        new AppAdvancedSectionCard(QStringLiteral("تنظیمات پیشرفته نمایش"),
                                   QStringLiteral("سرعت حرکت، گردش خودکار، مکث ریموت و اندازه قلم"), advBody, restart);
    adv->setObjectName(QStringLiteral("display_advanced_card"));
    if (advancedOpen_) {
        adv->toggleExpansion();
        adv->controller()->setCurrentTime(adv->controller()->duration());
    }
    QPointer<AppAdvancedSectionCard> advCard(adv);
    connect(adv->controller(), &QVariantAnimation::finished, this, [this, advCard] {
        if (advCard) advancedOpen_ = advCard->isOpen();
    });
    col->addWidget(adv);
    return w;
}

} // namespace qiro::app::displays
