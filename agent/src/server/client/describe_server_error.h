#pragma once

// One readable text for a failed cloud answer: "{context} ({status}): {message}"
// with the answer's field errors appended in parentheses.

#include <QByteArray>
#include <QString>

namespace qiro::agent {

// "422 Unprocessable Entity"; a code without a standard phrase gets
// "<unknown status code>".
QString statusWithReason(int status);

QString describeServerError(const QString &context, int status, const QByteArray &body);

} // namespace qiro::agent
