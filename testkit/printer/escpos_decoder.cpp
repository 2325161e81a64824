/*
 * Splits a byte stream that arrives in pieces of any size into commands. feed appends to pending_,
 * and drain asks decodeOne for one command length after another; a length of 0 means more bytes
 * are needed, so the rest stays buffered for the next call. finish runs the same loop with atEnd
 * set and reports what is left as one truncated command. pendingOffset_ is the stream position of
 * the first buffered byte, which keeps offsets right across calls.
 */
#include "testkit/printer/escpos_decoder.h"

namespace qiro::testkit {

namespace {

using Kind = EscPosCommand::Kind;

constexpr uchar kLf = 0x0A;
constexpr uchar kCr = 0x0D;
constexpr uchar kDle = 0x10;
constexpr uchar kEsc = 0x1B;
constexpr uchar kGs = 0x1D;

// Bytes from 0x80 up count as text, so multi-byte characters stay within one run.
bool isText(uchar b) { return b >= 0x20 && b != 0x7F; }

// "0"/"1"/"2" and 0/1/2 mean the same for several commands.
int digitOrValue(uchar n) { return n >= '0' && n <= '9' ? n - '0' : n; }

// Parameter byte counts of fixed-length commands we do not model, so that
// their parameters are not mistaken for text. -1: not in the table.
int escParamCount(uchar c) {
    switch (c) {
    case '2':
    case 'L':
    case 'S':
    case 'i':
    case 'm': return 0;
    case ' ':
    case '!':
    case '%':
    case '-':
    case '3':
    case '=':
    case '?':
    case 'G':
    case 'M':
    case 'R':
    case 'T':
    case 'V':
    case 'e':
    case 'r':
    case 't':
    case '{':
    case 'U':
    case 'K': return 1;
    case '$':
    case '\\':
    case 'c': return 2;
    case 'p': return 3;
    default: return -1;
    }
}

int gsParamCount(uchar c) {
    switch (c) {
    case 'B':
    case 'H':
    case 'a':
    case 'b':
    case 'f':
    case 'h':
    case 'w':
    case 'I':
    case 'T':
    case 'j': return 1;
    case 'L':
    case 'P':
    case 'W':
    case '$':
    case '\\': return 2;
    default: return -1;
    }
}

// Length of the command at p[0..n), filling c; 0 when more bytes are needed.
// textKnown: how many leading bytes are already known to be text.
qsizetype decodeOne(const uchar *p, qsizetype n, bool atEnd, qsizetype textKnown, EscPosCommand &c) {
    // drain calls this only with at least one byte left, so p[0] is valid.
    const uchar b0 = p[0];
    // Unknown commands still report their full length, so decoding resumes behind their
    // parameters.
    auto unknown = [&](qsizetype len) {
        c.kind = Kind::Unknown;
        return len;
    };

    if (b0 == kLf) {
        c.kind = Kind::LineFeed;
        return 1;
    }
    if (b0 == kCr) {
        c.kind = Kind::CarriageReturn;
        return 1;
    }
    if (isText(b0)) {
        // Skips bytes an earlier call has already checked; the minimum of 1 stands for b0, tested
        // just above.
        qsizetype k = qMax<qsizetype>(1, textKnown);
        while (k < n && isText(p[k]))
            ++k;
        if (k == n && !atEnd) return 0; // the run may continue in the next segment
        c.kind = Kind::Text;
        return k;
    }

    if (b0 == kEsc) {
        if (n < 2) return 0;
        const uchar cmd = p[1];
        switch (cmd) {
        case '@': c.kind = Kind::Init; return 2;
        case 'd':
        case 'J':
        case 'a':
        case 'E':
            if (n < 3) return 0;
            c.kind = cmd == 'd'   ? Kind::FeedLines
                     : cmd == 'J' ? Kind::FeedDots
                     : cmd == 'a' ? Kind::Align
                                  : Kind::Emphasis;
            // Alignment '1' and 1 both give 1. Emphasis uses only the lowest bit, so '0' (0x30)
            // gives 0 and '1' (0x31) gives 1. The feeds keep the whole byte.
            c.value = cmd == 'a' ? digitOrValue(p[2]) : cmd == 'E' ? (p[2] & 1) : p[2];
            return 3;
        case '*': { // column bit image: m nL nH, then n or 3n bytes
            if (n < 5) return 0;
            // The low byte comes first: 0x40 0x01 is 320 columns. With mode 33 that makes 5 + 3 *
            // 320 = 965 bytes.
            const qsizetype cols = p[3] | (p[4] << 8);
            const qsizetype len = 5 + ((p[2] == 32 || p[2] == 33) ? 3 * cols : cols);
            return n < len ? 0 : unknown(len);
        }
        default: {
            const int params = escParamCount(cmd);
            // A command missing from the table is taken to have no parameters: ESC p is 2 + 3 = 5
            // bytes long, an unlisted one 2.
            const qsizetype len = 2 + qMax(params, 0);
            return n < len ? 0 : unknown(len);
        }
        }
    }

    if (b0 == kGs) {
        if (n < 2) return 0;
        const uchar cmd = p[1];
        switch (cmd) {
        case 'v': {
            if (n < 3) return 0;
            // Only two bytes are consumed, so the third is decoded afresh as the start of
            // something else.
            if (p[2] != '0') return unknown(2);
            if (n < 8) return 0;
            const uchar m = p[3];
            const qsizetype bytesPerRow = p[4] | (p[5] << 8);
            const qsizetype rows = p[6] | (p[7] << 8);
            // 72 bytes per row and 255 rows need 8 + 18360 = 18368 bytes. Nothing is reported
            // until all of them have arrived.
            const qsizetype len = 8 + bytesPerRow * rows;
            if (n < len) return 0;
            // Modes outside 0..3 and 48..51 still swallow the image data, which would otherwise be
            // read as text and commands.
            if ((m > 3 && m < 48) || m > 51) return unknown(len);
            c.kind = Kind::Raster;
            // Kept as sent: mode '0' is stored as 48, not 0.
            c.value = m;
            c.bytesPerRow = int(bytesPerRow);
            c.rows = int(rows);
            return len;
        }
        case 'V': {
            if (n < 3) return 0;
            const uchar m = p[2];
            switch (m) {
            case 0:
            case 1:
            case 48:
            case 49:
                c.kind = Kind::Cut;
                c.value = m;
                c.partial = (m == 1 || m == 49);
                return 3;
            case 65:
            case 66:
                if (n < 4) return 0;
                c.kind = Kind::Cut;
                c.value = m;
                c.partial = (m == 66);
                c.cutFeed = p[3];
                return 4;
            case 97:
            case 98:
            case 103:
            case 104: return n < 4 ? 0 : unknown(4);
            default: return unknown(3);
            }
        }
        case '!':
            if (n < 3) return 0;
            c.kind = Kind::CharSize;
            c.value = p[2];
            return 3;
        case 'r': {
            if (n < 3) return 0;
            const int fn = digitOrValue(p[2]);
            if (fn != 1 && fn != 2) return unknown(3);
            c.kind = Kind::TransmitStatus;
            c.value = fn;
            return 3;
        }
        case 'k': { // barcode: m <= 6 is NUL-terminated, else a length byte
            if (n < 3) return 0;
            if (p[2] <= 6) {
                for (qsizetype k = 3; k < n; ++k) {
                    // The length includes the terminating NUL. Without one the command stays
                    // incomplete.
                    if (p[k] == 0) return unknown(k + 1);
                }
                return 0;
            }
            if (n < 4) return 0;
            // A length byte of 10 makes a command of 14 bytes.
            const qsizetype len = 4 + p[3];
            return n < len ? 0 : unknown(len);
        }
        case '(': { // GS ( x pL pH data
            if (n < 5) return 0;
            // The size covers the data only: 3 and 0 give 5 + 3 = 8 bytes.
            const qsizetype len = 5 + (p[3] | (p[4] << 8));
            return n < len ? 0 : unknown(len);
        }
        default: {
            const int params = gsParamCount(cmd);
            const qsizetype len = 2 + qMax(params, 0);
            return n < len ? 0 : unknown(len);
        }
        }
    }

    if (b0 == kDle) {
        if (n < 2) return 0;
        switch (p[1]) {
        case 0x04: {
            if (n < 3) return 0;
            const uchar fn = p[2];
            if (fn >= 1 && fn <= 4) {
                c.kind = Kind::RealtimeStatus;
                c.value = fn;
                return 3;
            }
            // These two carry one more byte than the other requests.
            if (fn == 7 || fn == 8) return n < 4 ? 0 : unknown(4);
            return unknown(3);
        }
        case 0x05: return n < 3 ? 0 : unknown(3);
        case 0x14: return n < 5 ? 0 : unknown(5);
        // Only the DLE is dropped; the byte after it may begin a valid command.
        default: return unknown(1);
        }
    }

    // Remaining control bytes and 0x7F are reported one at a time.
    return unknown(1);
}

} // namespace

QList<EscPosCommand> EscPosDecoder::feed(QByteArrayView bytes) {
    pending_.append(bytes.data(), bytes.size());
    return drain(false);
}

QList<EscPosCommand> EscPosDecoder::finish() {
    QList<EscPosCommand> out = drain(true);
    // Bytes remain only if a command was cut short, such as ESC d without its count.
    if (!pending_.isEmpty()) {
        EscPosCommand c;
        c.kind = Kind::Unknown;
        c.offset = pendingOffset_;
        c.bytes = pending_;
        c.truncated = true;
        out << c;
        // The position keeps counting, so offsets of any later feed continue from here.
        pendingOffset_ += pending_.size();
        pending_.clear();
        textKnown_ = 0;
    }
    return out;
}

QList<EscPosCommand> EscPosDecoder::decodeAll(QByteArrayView bytes) {
    EscPosDecoder decoder;
    QList<EscPosCommand> out = decoder.feed(bytes);
    out += decoder.finish();
    return out;
}

QList<EscPosCommand> EscPosDecoder::drain(bool atEnd) {
    QList<EscPosCommand> out;
    const auto *data = reinterpret_cast<const uchar *>(pending_.constData());
    const qsizetype size = pending_.size();
    qsizetype pos = 0;
    while (pos < size) {
        EscPosCommand c;
        // textKnown_ describes the front of the buffer, so it applies only at position 0.
        const qsizetype len = decodeOne(data + pos, size - pos, atEnd, pos == 0 ? textKnown_ : 0, c);
        if (len == 0) break;
        c.offset = pendingOffset_ + pos;
        c.bytes = pending_.mid(pos, len);
        out << c;
        pos += len;
    }
    // A long text run waiting for its end is not scanned again from the start.
    textKnown_ = (pos < size && isText(data[pos])) ? size - pos : 0;
    // Must come after the last use of data, which points into pending_. Removing once per call
    // also avoids shifting the buffer for each command.
    pending_.remove(0, pos);
    pendingOffset_ += pos;
    return out;
}

} // namespace qiro::testkit
