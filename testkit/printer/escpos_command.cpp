/*
 * Turns a decoded command into one short line, using only the fields that matter for its kind.
 * describeAll keeps the order of the list, so a whole print job can be compared as a list of
 * strings.
 */
#include "testkit/printer/escpos_command.h"

namespace qiro::testkit {

namespace {

QString hexBytes(const QByteArray &bytes, int limit) {
    QString out = QString::fromLatin1(bytes.left(limit).toHex(' ').toUpper());
    // The dots mark shortened output: with a limit of 16, a 20-byte command shows its first 16
    // bytes.
    if (bytes.size() > limit) out += QStringLiteral(" ...");
    return out;
}

} // namespace

QString EscPosCommand::describe() const {
    switch (kind) {
    case Kind::Init: return QStringLiteral("init");
    case Kind::LineFeed: return QStringLiteral("lf");
    case Kind::CarriageReturn: return QStringLiteral("cr");
    case Kind::FeedLines: return QStringLiteral("feed_lines %1").arg(value);
    case Kind::FeedDots: return QStringLiteral("feed_dots %1").arg(value);
    case Kind::Raster: {
        // Width is printed in dots, eight to a byte: 72 bytes per row reads as 576.
        QString s = QStringLiteral("raster %1x%2").arg(bytesPerRow * 8).arg(rows);
        if (value != 0) s += QStringLiteral(" m=%1").arg(value);
        return s;
    }
    case Kind::Cut: {
        QString s = partial ? QStringLiteral("cut partial") : QStringLiteral("cut full");
        // Zero is a real feed amount and is printed; only -1 means the cut had none.
        if (cutFeed >= 0) s += QStringLiteral(" feed %1").arg(cutFeed);
        return s;
    }
    case Kind::Align: return QStringLiteral("align %1").arg(value);
    case Kind::Emphasis: return QStringLiteral("emphasis %1").arg(value);
    // Padded to two hex digits, so 1 reads as 0x01.
    case Kind::CharSize: return QStringLiteral("char_size 0x%1").arg(value, 2, 16, QLatin1Char('0'));
    case Kind::Text: return QStringLiteral("text \"%1\"").arg(QString::fromUtf8(bytes));
    case Kind::RealtimeStatus: return QStringLiteral("dle_eot %1").arg(value);
    case Kind::TransmitStatus: return QStringLiteral("gs_r %1").arg(value);
    case Kind::Unknown:
        return QStringLiteral("unknown %1%2")
            .arg(hexBytes(bytes, 16), truncated ? QStringLiteral(" truncated") : QString());
    }
    return QStringLiteral("?");
}

QStringList describeAll(const QList<EscPosCommand> &commands) {
    QStringList out;
    out.reserve(commands.size());
    for (const auto &c : commands)
        out << c.describe();
    return out;
}

} // namespace qiro::testkit
