#include "common/update/file_digest.h"
#include "common/update/package_extract.h"
#include "testkit/update_signer/update_signer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qiro::common::update;

namespace {

struct RawEntry {
    QByteArray name;
    QByteArray bytes;
    quint32 mode = 0100644;
};

// A zip written entry by entry, so hostile names and modes can be made.
bool writeRawZip(const QString &path, const QList<RawEntry> &entries) {
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) return false;
    for (const RawEntry &entry : entries) {
        zip_source_t *source =
            zip_source_buffer(archive, entry.bytes.constData(), static_cast<zip_uint64_t>(entry.bytes.size()), 0);
        const zip_int64_t index = zip_file_add(archive, entry.name.constData(), source, ZIP_FL_ENC_RAW);
        if (index < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         entry.mode << 16);
    }
    return zip_close(archive) == 0;
}

const QByteArray kProduct = R"({"name":"qiro","version":"2.0.0","build":7})";

} // namespace

class PackageFilesTest : public QObject {
    Q_OBJECT
private slots:
    void extractsTree();
    void refusesEntry_data();
    void refusesEntry();
    void digestsFileAsStream();
};

void PackageFilesTest::extractsTree() {
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("p.zip"));
    QVERIFY(qiro::testkit::writePackageZip(zip, QStringLiteral("2.1.0"), 21,
                                           {{QStringLiteral("bin/"), {}},
                                            {QStringLiteral("bin/qiro"), QByteArray("#!/bin/sh\n")},
                                            {QStringLiteral("share/readme.txt"), QByteArray("hi")}}));
    const QString target = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(target));
    const int fd = ::open(QFile::encodeName(zip).constData(), O_RDONLY);
    const ExtractResult result = extractPackage(fd, target);
    ::close(fd);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.product->version, QStringLiteral("2.1.0"));
    QCOMPARE(result.product->build, 21);
    QVERIFY(QFileInfo(QDir(target).filePath(QStringLiteral("bin/qiro"))).isExecutable());
    QVERIFY(!QFileInfo(QDir(target).filePath(QStringLiteral("share/readme.txt"))).isExecutable());
    QCOMPARE(readProductFile(target)->build, 21);
}

void PackageFilesTest::refusesEntry_data() {
    QTest::addColumn<QList<RawEntry>>("entries");
    QTest::addColumn<qint64>("maxEntry");
    QTest::addColumn<qint64>("maxTotal");
    const qint64 big = 1 << 20;
    QTest::newRow("absolute name") << QList<RawEntry>{{"/etc/x", "x"}} << big << big;
    QTest::newRow("parent step") << QList<RawEntry>{{"bin/../../x", "x"}} << big << big;
    QTest::newRow("symbolic link") << QList<RawEntry>{{"lib", "/etc", 0120777}} << big << big;
    QTest::newRow("character device") << QList<RawEntry>{{"tty", "", 0020644}} << big << big;
    QTest::newRow("fifo") << QList<RawEntry>{{"pipe", "", 0010644}} << big << big;
    QTest::newRow("entry too large") << QList<RawEntry>{{"a", QByteArray(2000, 'a')}} << qint64(1000) << big;
    QTest::newRow("total too large") << QList<RawEntry>{{"a", QByteArray(600, 'a')}, {"b", QByteArray(600, 'b')}}
                                     << qint64(1000) << qint64(1000);
    QTest::newRow("no product file") << QList<RawEntry>{{"a", "a"}} << big << big;
}

void PackageFilesTest::refusesEntry() {
    QFETCH(QList<RawEntry>, entries);
    QFETCH(qint64, maxEntry);
    QFETCH(qint64, maxTotal);
    if (QByteArray(QTest::currentDataTag()) != "no product file")
        entries.append({qiro::common::update::kProductFileName, kProduct});
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("p.zip"));
    QVERIFY(writeRawZip(zip, entries));
    const QString target = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(target));
    const int fd = ::open(QFile::encodeName(zip).constData(), O_RDONLY);
    const ExtractResult result = extractPackage(fd, target, {.maxEntryBytes = maxEntry, .maxTotalBytes = maxTotal});
    ::close(fd);
    QVERIFY(!result.ok);
    QVERIFY(!result.error.isEmpty());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("x"))));
    if (QByteArray(QTest::currentDataTag()) != "no product file")
        QVERIFY(QDir(target).isEmpty()); // judged before anything is written
}

void PackageFilesTest::digestsFileAsStream() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    QByteArray bytes;
    for (int i = 0; i < 3 * 1024 * 1024 + 17; ++i)
        bytes.append(static_cast<char>(i * 31));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const auto digests = digestFile(path, true);
    QVERIFY(digests);
    QCOMPARE(digests->size, bytes.size());
    QCOMPARE(QByteArray::fromStdString(digests->sha256),
             QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    QCOMPARE(QByteArray::fromStdString(digests->sha1),
             QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
    QVERIFY(!digestFile(dir.filePath(QStringLiteral("missing"))));
}

QTEST_GUILESS_MAIN(PackageFilesTest)
#include "package_files_test.moc"
