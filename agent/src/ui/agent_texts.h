#pragma once

// Persian names of the agent's states, kinds and choices, in one place.

#include <QString>

namespace qiro::agent::ui {

QString pairingStateText(const QString &state);
QString connectionStateText(const QString &state);
// "success", "warning", "danger" or "neutral" for the chip of a connection state.
QString connectionStateChip(const QString &state);
QString linkStatusText(const QString &status); // REST and WebSocket link states
QString jobStateText(const QString &state);
QString jobStateChip(const QString &state);
QString jobKindText(const QString &kind);
// A job's stored error code in Persian; the printer's name fills the texts
// that name it. An unknown code is shown with the code itself.
QString jobErrorText(const QString &code, const QString &printerName = QString());
QString endpointTypeText(const QString &type);
QString paperLabelText(const QString &label); // the paper label a printer answers with
QString paperKeyForLabel(const QString &label);

inline const char *kAppTitle = "عامل چاپ قیرو";

} // namespace qiro::agent::ui
