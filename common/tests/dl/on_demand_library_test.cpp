/*
 * Checks a wrapper that opens a shared library at the first symbol look-up, not at construction,
 * and that throws an error naming what it could not find. The first test asks the dynamic loader
 * itself whether the library is resident before and after a look-up. The second is driven by a
 * table of a missing library and a missing symbol.
 */
#include "common/dl/on_demand_library.h"

#include <QtTest>

#include <dlfcn.h>

#include <stdexcept>
#include <string>

using qiro::common::OnDemandLibrary;

namespace {

// libbz2 is on every Debian system and nothing in this test links it.
constexpr const char *kUnlinked = "libbz2.so.1.0";

// RTLD_NOLOAD yields a handle only if the library is already resident, so asking does not load it.
// A handle obtained this way still adds a reference, which dlclose gives back; otherwise the probe
// would keep the library loaded.
bool isLoaded(const char *soname) {
    void *h = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

} // namespace

class OnDemandLibraryTest : public QObject {
    Q_OBJECT
private slots:
    void opensOnFirstUse() {
        // If something else in the process has already loaded the library, the checks below could
        // not tell who did.
        if (isLoaded(kUnlinked)) QSKIP("libbz2 is already loaded in this process");
        OnDemandLibrary bz2(kUnlinked);
        QVERIFY(!isLoaded(kUnlinked));

        const auto version = bz2.symbol<const char *(*)()>("BZ2_bzlibVersion");
        QVERIFY(isLoaded(kUnlinked));
        QVERIFY2(std::string(version()).starts_with("1.0."), version());
        // A second look-up reuses the open library.
        QVERIFY(bz2.symbol<const char *(*)()>("BZ2_bzlibVersion") == version);
    }

    void errorsNameWhatIsMissing_data() {
        QTest::addColumn<QString>("soname");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QStringList>("named");
        QTest::newRow("no such library") << QStringLiteral("libqiro-absent.so.7") << QStringLiteral("zlibVersion")
                                         << QStringList{QStringLiteral("libqiro-absent.so.7")};
        // zlib opens here, so the failure comes from the symbol look-up, and the message must name
        // both library and symbol.
        QTest::newRow("no such symbol") << QStringLiteral("libz.so.1") << QStringLiteral("qiroNoSuchFunction")
                                        << QStringList{QStringLiteral("libz.so.1"),
                                                       QStringLiteral("qiroNoSuchFunction")};
    }
    void errorsNameWhatIsMissing() {
        QFETCH(QString, soname);
        QFETCH(QString, symbol);
        QFETCH(QStringList, named);
        OnDemandLibrary lib(soname.toStdString());
        const QByteArray name = symbol.toUtf8();
        // Twice: a failure is not remembered as success, nor as a crash.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                lib.address(name.constData());
                QFAIL("no error");
            } catch (const std::runtime_error &e) {
                const QString text = QString::fromUtf8(e.what());
                for (const QString &n : named)
                    QVERIFY2(text.contains(n), e.what());
            }
        }
    }
};

QTEST_APPLESS_MAIN(OnDemandLibraryTest)
#include "on_demand_library_test.moc"
