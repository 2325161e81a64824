#include "common/text/persian_digits.h"

namespace qiro::common {

namespace {
constexpr char16_t kPersianZero = u'\u06F0';
constexpr char16_t kArabicIndicZero = u'\u0660';
} // namespace

QString toPersianDigits(QString text) {
    for (QChar &ch : text) {
        const char16_t c = ch.unicode();
        if (c >= u'0' && c <= u'9') ch = QChar(char16_t(kPersianZero + (c - u'0')));
    }
    return text;
}

QString toPersianDigits(qint64 number) { return toPersianDigits(QString::number(number)); }

QString toAsciiDigits(QString text) {
    for (QChar &ch : text) {
        const char16_t c = ch.unicode();
        if (c >= kPersianZero && c <= kPersianZero + 9)
            ch = QChar(char16_t(u'0' + (c - kPersianZero)));
        else if (c >= kArabicIndicZero && c <= kArabicIndicZero + 9)
            ch = QChar(char16_t(u'0' + (c - kArabicIndicZero)));
    }
    return text;
}

} // namespace qiro::common
