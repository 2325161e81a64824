#pragma once

// The bar of design presets over the QR studio.

#include "features/qr_codes/data/qr_models.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace qiro::app {} // namespace qiro::app

namespace qiro::app::qr {

// The presets of the vendor and the service, and the one chosen.
class QrPresetSelectorBar : public QWidget {
    Q_OBJECT
public:
    QrPresetSelectorBar(const std::vector<QrPreset> &presets, const QString &selectedId,
                        std::function<void(const QrPreset &)> onSelected, std::function<void()> onSave,
                        QWidget *parent = nullptr);
};

} // namespace qiro::app::qr
