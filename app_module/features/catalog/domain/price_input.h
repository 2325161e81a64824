#pragma once

// Reading a price the user typed. Toman amounts are whole numbers: a decimal
// mark in one ("12.5", "۱۲٫۵") is refused with a message instead of being
// dropped, which would turn 12.5 into 125. Fields that allow decimals read
// it as the decimal it is.

#include <QString>

#include <optional>

namespace qiro::app::catalog {

struct PriceInput {
    std::optional<QString> value; // the amount as ASCII decimal text ("12000", "12.5")
    std::optional<QString> error; // why the text was refused
    bool ok() const { return value.has_value(); }
};

namespace priceTexts {
inline const QString kRequired = QStringLiteral("قیمت را وارد کنید.");
inline const QString kInvalid = QStringLiteral("قیمت معتبر نیست؛ فقط رقم وارد کنید.");
inline const QString kNoDecimalInToman =
    QStringLiteral("قیمت به تومان عدد صحیح است؛ ممیز («.» یا «٫») پذیرفته نیست. مثلاً ۱۲۵۰۰ وارد کنید.");
inline const QString kNegative = QStringLiteral("قیمت نمی‌تواند منفی باشد.");
} // namespace priceTexts

// Persian and Arabic-Indic digits, "٬" and "," between groups and spaces are
// accepted; "٫", "/" and "." are decimal marks.
PriceInput parsePriceInput(const QString &typed, bool allowDecimal = false);

} // namespace qiro::app::catalog
