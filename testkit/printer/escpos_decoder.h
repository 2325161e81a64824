#pragma once

#include "testkit/printer/escpos_command.h"

#include <QByteArrayView>

namespace qiro::testkit {

// Incremental ESC/POS decoder for one connection. Bytes may arrive in any
// split; a command is returned once all of its bytes are there, so the result
// does not depend on how the stream was cut into segments.
class EscPosDecoder {
public:
    QList<EscPosCommand> feed(QByteArrayView bytes);
    // End of stream: a trailing text run is complete, a command cut off
    // mid-way becomes one truncated Unknown.
    QList<EscPosCommand> finish();

    qint64 bytesSeen() const { return pendingOffset_ + pending_.size(); }

    static QList<EscPosCommand> decodeAll(QByteArrayView bytes);

private:
    QList<EscPosCommand> drain(bool atEnd);

    QByteArray pending_;
    qint64 pendingOffset_ = 0; // stream offset of pending_[0]
    qsizetype textKnown_ = 0;  // leading bytes of pending_ already seen to be text
};

} // namespace qiro::testkit
