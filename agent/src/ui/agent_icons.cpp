/*
 * Turns the status model into what the tray and the window show: an icon with a coloured dot, and
 * Persian text. iconStateFor reduces the model to one of four states, which agentIcon paints and
 * stateSummary puts into words. trayToolTip reads the model as well, so it can tell several things
 * at once where the icon shows just the one that matters most.
 */
#include "ui/agent_icons.h"

#include "common/json/lenient.h"
#include "ui/agent_texts.h"
#include "ui/page_support.h"

#include <QPainter>
#include <QSvgRenderer>

namespace lenient = qiro::common::json::lenient;

namespace qiro::agent::ui {

// The order decides: being unpaired outranks a failing printer, and a failing printer outranks the
// connection. A connection other than "connected", such as "degraded" or "lan_only", gives
// Disconnected.
AgentIconState iconStateFor(const AgentStatusModel &model) {
    if (!model.paired()) return AgentIconState::Unpaired;
    if (!model.printersInError().isEmpty()) return AgentIconState::PrinterError;
    if (model.connectionState() == QLatin1String("connected")) return AgentIconState::Connected;
    return AgentIconState::Disconnected;
}

QIcon agentIcon(AgentIconState state) {
    QSvgRenderer renderer(QStringLiteral(":/qiro/agent/icons/agent.svg"));
    QIcon icon;
    for (int side : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        if (renderer.isValid()) {
            // Only the drawing is faded; the opacity is back at 1.0 before the dot is painted.
            if (state == AgentIconState::Unpaired) p.setOpacity(0.55);
            renderer.render(&p, QRectF(0, 0, side, side));
            p.setOpacity(1.0);
        }
        QColor dot;
        switch (state) {
        case AgentIconState::Connected: dot = QColor(0x22C55E); break;
        case AgentIconState::Disconnected: dot = QColor(0xF59E0B); break;
        case AgentIconState::PrinterError: dot = QColor(0xEF4444); break;
        case AgentIconState::Unpaired: dot = QColor(0x94A3B8); break;
        }
        // At side 16 the radius is 3.52, so the dot spans 8.46 to 15.5 on both axes; the half
        // pixel left over holds the outer half of the 1-pixel outline.
        const qreal r = side * 0.22;
        const QRectF circle(side - 2 * r - 0.5, side - 2 * r - 0.5, 2 * r, 2 * r);
        p.setPen(QPen(Qt::white, std::max(1.0, side / 20.0)));
        p.setBrush(dot);
        p.drawEllipse(circle);
        // The painter must let go of the pixmap before the icon takes it.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QString stateSummary(const AgentStatusModel &model) {
    if (!model.hasStatus()) return QStringLiteral("در حال خواندن وضعیت…");
    switch (iconStateFor(model)) {
    case AgentIconState::Unpaired: return pairingStateText(model.pairingState());
    case AgentIconState::PrinterError: return QStringLiteral("خطای چاپگر");
    case AgentIconState::Connected:
    case AgentIconState::Disconnected: return connectionStateText(model.connectionState());
    }
    return {};
}

QString trayToolTip(const AgentStatusModel &model) {
    QString tip = QString::fromUtf8(kAppTitle);
    if (!model.hasStatus()) return tip + QStringLiteral("\nدر حال خواندن وضعیت…");
    tip += QStringLiteral("\n") + pairingStateText(model.pairingState());
    if (model.paired()) tip += QStringLiteral(" · ") + connectionStateText(model.connectionState());
    const qint64 waiting = lenient::truncatedOr<qint64>(model.status(), "pending_jobs_count", 0);
    if (waiting > 0) tip += QStringLiteral("\n") + faNumber(waiting) + QStringLiteral(" کار در صف");
    const QStringList failing = model.printersInError();
    if (!failing.isEmpty()) tip += QStringLiteral("\nخطای چاپگر: ") + failing.join(QStringLiteral("، "));
    return tip;
}

} // namespace qiro::agent::ui
