#pragma once

// One QR code's sheet over the list.

#include "features/qr_codes/data/qr_models.h"
#include "features/qr_codes/presentation/qr_code_detail_page.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

namespace qiro::app {} // namespace qiro::app

namespace qiro::app::qr {

// The code's sheet over the list: its card, its scope and status, and "ویرایش QR".
// It shows `code` until the cloud's fresh copy arrives (a failed read keeps it);
// completes with "edit" when the user asked to edit the code.
QCoro::Task<std::optional<QString>> showQrCodeDetailSheet(QWidget *context, QrDetailDeps deps, QrCode code);

} // namespace qiro::app::qr
