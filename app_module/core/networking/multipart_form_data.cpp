#include "core/networking/multipart_form_data.h"

#include <QRandomGenerator>

namespace qiro::app {

namespace {
QByteArray quoted(const QString &text) {
    QByteArray out = text.toUtf8();
    out.replace('\\', "\\\\").replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return '"' + out + '"';
}
} // namespace

MultipartFormData MultipartFormData::build(const QMap<QString, QString> &fields, const QString &fileField,
                                           const QString &fileName, const QByteArray &bytes) {
    QByteArray random(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(random.begin(), random.end());
    const QByteArray boundary = "qiro-boundary-" + random.toHex();
    MultipartFormData form;
    form.contentType = "multipart/form-data; boundary=" + boundary;
    QByteArray &body = form.body;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=" + quoted(it.key()) + "\r\n\r\n";
        body += it.value().toUtf8() + "\r\n";
    }
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=" + quoted(fileField) + "; filename=" + quoted(fileName) + "\r\n";
    body += "Content-Type: application/octet-stream\r\n\r\n";
    body += bytes;
    body += "\r\n--" + boundary + "--\r\n";
    return form;
}

} // namespace qiro::app
