#include "auth/rfc3339_fault.h"

#include "common/time/rfc3339.h"

#include <QDate>

namespace qiro::agent {

namespace {

const QString kOutOfRange = QStringLiteral("input is out of range");
const QString kInvalid = QStringLiteral("input contains invalid characters");
const QString kTooShort = QStringLiteral("premature end of input");
const QString kTrailing = QStringLiteral("trailing input");

struct Reader {
    QStringView text;
    qsizetype pos = 0;
    std::optional<QString> fault;

    bool atEnd() const { return pos >= text.size(); }

    bool number(int digits, int &out) {
        if (fault) return false;
        out = 0;
        for (int i = 0; i < digits; ++i) {
            if (atEnd()) {
                fault = kTooShort;
                return false;
            }
            const QChar c = text[pos];
            if (c < u'0' || c > u'9') {
                fault = kInvalid;
                return false;
            }
            out = out * 10 + (c.unicode() - u'0');
            ++pos;
        }
        return true;
    }

    bool expect(QStringView allowed) {
        if (fault) return false;
        if (atEnd()) {
            fault = kTooShort;
            return false;
        }
        if (!allowed.contains(text[pos])) {
            fault = kInvalid;
            return false;
        }
        ++pos;
        return true;
    }

    bool range(int value, int low, int high) {
        if (fault) return false;
        if (value < low || value > high) {
            fault = kOutOfRange;
            return false;
        }
        return true;
    }
};

} // namespace

std::optional<QString> rfc3339Fault(QStringView text) {
    Reader r{text};
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    r.number(4, year);
    r.expect(u"-");
    r.number(2, month) && r.range(month, 1, 12);
    r.expect(u"-");
    r.number(2, day) && r.range(day, 1, 31);
    if (!r.fault && !QDate::isValid(year, month, day)) r.fault = kOutOfRange;
    r.expect(u"Tt ");
    r.number(2, hour) && r.range(hour, 0, 23);
    r.expect(u":");
    r.number(2, minute) && r.range(minute, 0, 59);
    r.expect(u":");
    r.number(2, second) && r.range(second, 0, 60);
    if (r.fault) return r.fault;
    if (!r.atEnd() && text[r.pos] == u'.') {
        ++r.pos;
        int fractionDigits = 0;
        while (!r.atEnd() && text[r.pos] >= u'0' && text[r.pos] <= u'9') {
            ++r.pos;
            ++fractionDigits;
        }
        if (fractionDigits == 0) return r.atEnd() ? kTooShort : kInvalid;
    }
    if (r.atEnd()) return kTooShort;
    const QChar zone = text[r.pos];
    if (zone == u'Z' || zone == u'z') {
        ++r.pos;
    } else if (zone == u'+' || zone == u'-') {
        ++r.pos;
        int offsetHours = 0, offsetMinutes = 0;
        r.number(2, offsetHours) && r.range(offsetHours, 0, 23);
        r.expect(u":");
        r.number(2, offsetMinutes) && r.range(offsetMinutes, 0, 59);
        if (r.fault) return r.fault;
    } else {
        return kInvalid;
    }
    if (!r.atEnd()) return kTrailing;
    return std::nullopt;
}

ExpiryParse parseExpiry(QStringView text) {
    if (auto fault = rfc3339Fault(text)) return {std::nullopt, *fault};
    try {
        return {common::time::parseRfc3339(text).toUTC(), {}};
    } catch (const std::exception &) {
        return {std::nullopt, kOutOfRange};
    }
}

} // namespace qiro::agent
