#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace qiro::testkit {

// One decoded ESC/POS command as a printer would see it.
struct EscPosCommand {
    enum class Kind {
        Init,           // ESC @
        LineFeed,       // LF
        CarriageReturn, // CR (ignored by the paper)
        FeedLines,      // ESC d n
        FeedDots,       // ESC J n
        Raster,         // GS v 0 m xL xH yL yH d...
        Cut,            // GS V m [n]
        Align,          // ESC a n
        Emphasis,       // ESC E n
        CharSize,       // GS ! n
        Text,           // a run of printable bytes
        RealtimeStatus, // DLE EOT n
        TransmitStatus, // GS r n
        Unknown,        // anything else, or a command cut off by the end of the connection
    };

    Kind kind = Kind::Unknown;
    qint64 offset = 0; // position of the first byte within its connection
    QByteArray bytes;  // the command exactly as sent (a raster includes its data)
    // n of ESC d / ESC J / ESC a / ESC E / GS ! / DLE EOT / GS r; m of GS v 0 and GS V.
    // ESC a and GS r accept "0".."2" as well; value holds the number either way.
    int value = 0;

    // Raster only.
    int bytesPerRow = 0;
    int rows = 0;

    // Cut only: partial or full; cutFeed is n of the feed-and-cut variants (m 65/66), else -1.
    bool partial = false;
    int cutFeed = -1;

    bool truncated = false; // Unknown only: the connection ended inside this command

    QByteArray rasterData() const { return kind == Kind::Raster ? bytes.mid(8) : QByteArray(); }
    QByteArray text() const { return kind == Kind::Text ? bytes : QByteArray(); }

    // Short stable form for test assertions, e.g. "raster 576x255", "cut partial feed 0".
    QString describe() const;
};

QStringList describeAll(const QList<EscPosCommand> &commands);

} // namespace qiro::testkit
