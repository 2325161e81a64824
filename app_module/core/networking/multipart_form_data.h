#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace qiro::app {

// A multipart/form-data body: text fields, then one file part.
struct MultipartFormData {
    QByteArray contentType; // "multipart/form-data; boundary=..."
    QByteArray body;

    static MultipartFormData build(const QMap<QString, QString> &fields, const QString &fileField,
                                   const QString &fileName, const QByteArray &bytes);
};

} // namespace qiro::app
