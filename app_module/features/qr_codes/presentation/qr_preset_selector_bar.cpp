/*
 * Builds the strip of design presets above the studio: a heading with an optional save button,
 * then a row of chips with colour dots, a name and sometimes a badge. All of it is made once in
 * the constructor from the list it is given. The bar has no setters, so a changed list or choice
 * needs a new bar. Clicks leave through the two callbacks, which are copied into the connections.
 */
#include "features/qr_codes/presentation/qr_preset_selector_bar.h"
#include "features/qr_codes/presentation/qr_studio_parts.h"

#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace qiro::app::qr {

using namespace studio_parts;

namespace {

// Two 8 px dots: the preset's code colour and its card's accent.
QWidget *presetDots(const QrConfig &config, QWidget *parent) {
    // The pixmap is drawn at twice its shown size: 36 by 16 pixels at ratio 2 cover 18 by 8, with
    // each dot 8 wide and a gap of 2 between them. The ratio is set after painting, so the drawing
    // uses plain pixel coordinates.
    auto *dots = new QLabel(parent);
    QPixmap pm(36, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(parseHexColor(config.design.fgColor, Qt::black));
    p.drawEllipse(0, 0, 16, 16);
    p.setBrush(parseHexColor(config.cardFrame.accentColor, QColor(Qt::blue)));
    p.drawEllipse(20, 0, 16, 16);
    p.end();
    pm.setDevicePixelRatio(2);
    dots->setPixmap(pm);
    dots->setFixedSize(18, 8);
    return dots;
}

} // namespace

QrPresetSelectorBar::QrPresetSelectorBar(const std::vector<QrPreset> &presets, const QString &selectedId,
                                         std::function<void(const QrPreset &)> onSelected, std::function<void()> onSave,
                                         QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("qr_preset_bar"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::xs);
    auto *head = new QHBoxLayout;
    auto *mark = new AppIconView(AppIcon::sparkle, 16, roles::primary, this);
    mark->setObjectName(QStringLiteral("qr_preset_bar_icon"));
    head->addWidget(mark);
    auto *title = new ThemedLabel(QStringLiteral("قالب‌های آماده و ذخیره‌شده"),
                                  sized(font(), 14, true), roles::onSurface, this);
    head->addWidget(title, 1);
    // An empty onSave leaves the button out; that is how the caller withholds saving.
    if (onSave) {
        auto *save = studioButton(QStringLiteral("ذخیره قالب"), QStringLiteral("qr_save_preset"), this,
                                  AppButtonType::text, AppIcon::add);
        save->setFont(sized(save->font(), 12));
        connect(save, &QAbstractButton::clicked, this, [onSave] { onSave(); });
        head->addWidget(save);
    }
    v->addLayout(head);
    auto *row = new ChipRow(QStringLiteral("qr_preset_chips"), 0, this);
    for (const QrPreset &preset : presets) {
        auto *chip = new AppSelectableChip(preset.name, preset.id == selectedId, row);
        chip->setObjectName(QStringLiteral("qr_preset_") + preset.id);
        chip->setShowCheckmark(true);
        chip->setLeading(presetDots(preset.config, chip));
        // The default flag is tested first, so a system preset that is also the default carries
        // just the default badge.
        if (preset.isDefault)
            chip->setTrailing(badge(
                QStringLiteral("پیش‌فرض"), [](const ThemeData &t) { return t.status.success; }, 0.15, true,
                chip));
        else if (preset.isSystem)
            chip->setTrailing(badge(
                QStringLiteral("سیستم"), [](const ThemeData &t) { return t.status.info; }, 0.12, false, chip));
        // The handler keeps its own copy, because preset refers into the caller's vector and that
        // may be replaced while the bar still stands.
        const QrPreset copy = preset;
        chip->setOnSelected([onSelected, copy](bool) {
            if (onSelected) onSelected(copy);
        });
        row->addChip(chip);
    }
    v->addWidget(row);
}

} // namespace qiro::app::qr
