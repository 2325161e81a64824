#pragma once

// The sheet that names a design before it is kept as a preset.

#include <QCoro/QCoroTask>
#include <QVariantMap>
#include <QWidget>

#include <optional>

namespace qiro::app {} // namespace qiro::app

namespace qiro::app::qr {

// The sheet that names a design before it is kept: {"name", "description"
// (null when blank), "is_default"}; none when closed without saving.
QCoro::Task<std::optional<QVariantMap>> showQrSavePresetDialog(QWidget *context);

} // namespace qiro::app::qr
