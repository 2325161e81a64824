/*
 * Pins down how HTTP statuses and JSON bodies become AppError values, how exceptions become text
 * for a screen, and how device facts become a user agent. Table-driven slots come in pairs: QtTest
 * runs the _data slot first, then its partner once per row, where QFETCH reads the columns by
 * name. JSON columns travel as text and are parsed in the partner slot. The error tests build
 * their own inputs, while the device test works on state held by AppDeviceInfoService and must
 * reset it between scenarios.
 */
#include "core/device/app_device_info_service.h"
#include "core/errors/api_response.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/errors/offline_sync_queued_exception.h"
#include "core/errors/pagination_meta.h"
#include "core/errors/transport_errors.h"
#include "core/platform/device/platform_info.h"
#include "tests/errors/qtest_printers.h"

#include <QtTest>

using namespace qiro::app;
using qiro::common::json::parseStrict;

// QTest::addColumn and QFETCH find a column's type through Qt's meta-type system, so the types
// from outside Qt are declared here, at global scope and ahead of the class that uses them.
Q_DECLARE_METATYPE(AppErrorCode)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::exception_ptr)

class TestErrorModel : public QObject {
    Q_OBJECT

private slots:
    // In these rows the status alone settles the code. The message comes from the body if it holds
    // usable text, and otherwise from a default for that status.
    void mapsStatusAndMessage_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<AppErrorCode>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("401 bare") << 401 << "{}" << AppErrorCode::unauthenticated << "نشست شما منقضی شده است.";
        // A recognised English text is replaced by its own Persian sentence: this one also asks
        // the user to log in again, unlike the 401 default in the row above.
        QTest::newRow("401 known") << 401 << R"({"message":"Unauthenticated."})" << AppErrorCode::unauthenticated
                                   << "نشست شما منقضی شده است. لطفاً مجدداً وارد شوید.";
        QTest::newRow("403 forbidden") << 403 << R"({"message":"Forbidden."})" << AppErrorCode::permissionDenied
                                       << "شما به این بخش دسترسی ندارید.";
        QTest::newRow("404") << 404 << "null" << AppErrorCode::notFound << "اطلاعات مورد نظر پیدا نشد.";
        // A message made only of blanks counts as missing, so the 422 default appears instead of
        // an empty error.
        QTest::newRow("422 blank") << 422 << R"({"message":"   "})" << AppErrorCode::validation
                                   << "اطلاعات وارد شده معتبر نیست.";
        QTest::newRow("426") << 426 << "{}" << AppErrorCode::upgradeRequired
                             << "نسخه برنامه شما منسوخ شده است و نیاز به بروزرسانی دارد.";
        QTest::newRow("429") << 429 << "{}" << AppErrorCode::rateLimited
                             << "درخواست‌ها بیش از حد مجاز است.";
        // 418 has no code of its own and lands on badRequest, the same code the 400 row expects.
        QTest::newRow("418") << 418 << "{}" << AppErrorCode::badRequest
                             << "درخواست با خطا روبه‌رو شد.";
        QTest::newRow("503") << 503 << "{}" << AppErrorCode::serverError << "خطای سرور رخ داد.";
        // A list has no message key, so reading the body must cope with JSON that is not an
        // object.
        QTest::newRow("500 list") << 500 << "[1,2]" << AppErrorCode::serverError << "خطای سرور رخ داد.";
        // The surrounding x and y show that the known phrase is searched for inside the text, not
        // compared with the whole of it.
        QTest::newRow("vendor token")
            << 403 << R"({"message":"x Token does not grant vendor access y"})" << AppErrorCode::permissionDenied
            << "توکن ارائه‌شده دسترسی به پنل فروشنده را ندارد.";
        // Differs from the phrase in the next row by its lower-case "no", so it is not recognised
        // and reaches the user unchanged.
        QTest::newRow("contains is case-sensitive") << 403 << R"({"message":"no valid vendor access"})"
                                                    << AppErrorCode::permissionDenied << "no valid vendor access";
        QTest::newRow("no vendor access")
            << 403 << R"({"message":"No valid vendor access here"})" << AppErrorCode::permissionDenied
            << "دسترسی معتبری برای این فروشگاه یافت نشد.";
        QTest::newRow("server text trimmed")
            << 400 << R"({"message":"  کد نامعتبر است  "})" << AppErrorCode::badRequest << "کد نامعتبر است";
    }
    void mapsStatusAndMessage() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(AppErrorCode, code);
        QFETCH(QString, message);
        // toStdString encodes as UTF-8, which keeps the Persian text in the body intact for the
        // parser.
        const AppError error = AppError::fromResponse(status, parseStrict(body.toStdString()));
        QCOMPARE(error.code(), code);
        QCOMPARE(error.message(), message);
        QCOMPARE(error.statusCode(), std::optional<int>(status));
        // A handler that knows only std::exception reads the text through what(), so it must carry
        // the same message in UTF-8.
        QCOMPARE(QString::fromUtf8(error.what()), message);
    }

    void validationBodyKeepsFieldsInOrder() {
        const auto body = parseStrict(R"({"message":"The given data was invalid.",
            "errors":{"phone_number":["too short","not a number"],"code":"wrong","skip":[],"n":5},
            "data":{"x":1},"meta":{"y":2}})");
        const AppError error = AppError::fromResponse(422, body);
        QCOMPARE(error.code(), AppErrorCode::validation);
        QCOMPARE(error.message(), QStringLiteral("The given data was invalid."));
        // Sorting by name would put code first, so this also checks that the body's order
        // survives. The empty list and the number 5 hold no usable text and yield no field.
        QCOMPARE(error.errors().fields(), QStringList({"phone_number", "code"}));
        // A list contributes its first entry, while a bare string is taken as it is.
        QCOMPARE(error.errors()["phone_number"], std::optional<QString>("too short"));
        QCOMPARE(error.errors()["code"], std::optional<QString>("wrong"));
        // Follows the field order: phone_number comes first in the body, so its first entry wins
        // over "wrong".
        QCOMPARE(error.errors().firstMessage(), std::optional<QString>("too short"));
        QCOMPARE(error.data()["x"].get<int>(), 1);
        QCOMPARE(error.meta()["y"].get<int>(), 2);
        QCOMPARE(appErrorCodeText(error.code()), QStringLiteral("AppErrorCode.validation"));
    }

    // The search goes through data before meta. A null, a flag or an object is passed over and the
    // search goes on, but a number or a text ends it, even when no whole number can be made of it.
    void retryAfter_data() {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("meta");
        QTest::addColumn<std::optional<qint64>>("expected");
        QTest::newRow("resend_in text") << R"({"resend_in":"45"})"
                                        << "null" << std::optional<qint64>(45);
        // A JSON float loses its fraction: 12.7 gives 12.
        QTest::newRow("retry_after float") << R"({"retry_after":12.7})"
                                           << "null" << std::optional<qint64>(12);
        QTest::newRow("falls to meta") << "{}"
                                       << R"({"retry_after":30})" << std::optional<qint64>(30);
        QTest::newRow("null retry uses resend") << R"({"retry_after":null,"resend_in":7})"
                                                << "null" << std::optional<qint64>(7);
        // "soon" ends the search with no result, so the 30 waiting in meta is not used.
        QTest::newRow("unparsable text") << R"({"retry_after":"soon"})"
                                         << R"({"retry_after":30})" << std::optional<qint64>();
        QTest::newRow("text with blanks") << R"({"retry_after":" 45 "})"
                                          << "null" << std::optional<qint64>(45);
        // Text must be a whole number. "12.5" gives nothing, although the float 12.7 above is
        // accepted and cut to 12.
        QTest::newRow("text of a fraction") << R"({"retry_after":"12.5"})"
                                            << R"({"retry_after":30})" << std::optional<qint64>();
        // Cutting goes towards zero, so -2.5 gives -2; rounding down would give -3. Negative
        // values are passed on, not clamped.
        QTest::newRow("negative float") << R"({"retry_after":-2.5})"
                                        << "null" << std::optional<qint64>(-2);
        // This is 2^63, one more than a qint64 can hold. The result must be empty rather than a
        // wrapped negative number, and meta is not consulted.
        QTest::newRow("past i64") << R"({"retry_after":9223372036854775808})"
                                  << R"({"retry_after":30})" << std::optional<qint64>();
        QTest::newRow("flag falls to meta") << R"({"retry_after":true})"
                                            << R"({"retry_after":30})" << std::optional<qint64>(30);
        // Both steps at once: the object in data is skipped, then resend_in in meta is read from
        // text.
        QTest::newRow("object falls to meta") << R"({"retry_after":{"s":5}})"
                                              << R"({"resend_in":"30"})" << std::optional<qint64>(30);
        QTest::newRow("none") << "[]"
                              << "null" << std::optional<qint64>();
    }
    void retryAfter() {
        QFETCH(QString, data);
        QFETCH(QString, meta);
        QFETCH(std::optional<qint64>, expected);
        const AppError error(AppErrorCode::rateLimited, "x", 429, {}, parseStrict(data.toStdString()),
                             parseStrict(meta.toStdString()));
        QCOMPARE(error.retryAfter(), expected);
    }

    void vendorsAndTemporaryToken() {
        // The empty vendor list in data does not end the search, so the list in meta is used. Of
        // its three entries the string "skip" is dropped, since only objects count, which leaves
        // 2.
        const AppError fromMeta(
            AppErrorCode::validation, "x", 422, {}, parseStrict(R"({"available_vendors":[]})"),
            parseStrict(R"({"temporary_token":"t1","available_vendors":[{"id":1},"skip",{"id":2}]})"));
        QCOMPARE(fromMeta.temporaryToken(), std::optional<QString>("t1"));
        QCOMPARE(int(fromMeta.availableVendors().size()), 2);
        QVERIFY(fromMeta.hasAvailableVendors());
        const AppError none(AppErrorCode::validation, "x");
        QVERIFY(!none.temporaryToken());
        QVERIFY(!none.hasAvailableVendors());
    }

    void paginationMeta() {
        // Page numbers may arrive as text: "2" is read as 2.
        const auto meta =
            PaginationMeta::fromJson(parseStrict(R"({"current_page":"2","per_page":15,"total":31,"last_page":3})"));
        QCOMPARE(meta, (PaginationMeta{2, 15, 31, 3}));
        QCOMPARE(PaginationMeta::fromJson(nullptr), PaginationMeta{});
        // Stricter than retryAfter: the float 3.0 is refused rather than cut to 3, the text "3.0"
        // is refused as well, and null or absent keys stay empty, so no field is set.
        const auto odd = PaginationMeta::fromJson(parseStrict(R"({"current_page":3.0,"per_page":"3.0","total":null})"));
        QCOMPARE(odd, PaginationMeta{});
        // A plain list of 7 items is described as a single full page: page 1, 7 per page, 7 in
        // total, last page 1.
        QCOMPARE(PaginationMeta::fromCount(7), (PaginationMeta{1, 7, 7, 1}));
    }

    void responseEnvelope() {
        const auto envelope = ApiResponse<>::fromBody(parseStrict(R"({"data":[1],"meta":{"total":1},"message":"ok"})"));
        QCOMPARE(envelope.data, parseStrict("[1]"));
        QCOMPARE(envelope.message, std::optional<QString>("ok"));
        QCOMPARE(envelope.meta["total"].get<int>(), 1);
        QVERIFY(!envelope.isOffline);
        // A body that is not an object becomes the data as a whole, with message and meta left
        // empty.
        const auto bare = ApiResponse<>::fromBody(parseStrict("[1,2]"));
        QCOMPARE(bare.data, parseStrict("[1,2]"));
        QVERIFY(!bare.message);
        QVERIFY(bare.meta.is_null());
        // The data key is what marks an envelope. Without it the whole object is the data, and its
        // message stays inside instead of being lifted out.
        const auto noData = ApiResponse<>::fromBody(parseStrict(R"({"message":"hi"})"));
        QCOMPARE(noData.data, parseStrict(R"({"message":"hi"})"));
        QVERIFY(!noData.message);
        QVERIFY(ApiResponse<>::fromBody(nullptr).data.is_null());
    }

    void networkErrors() {
        const auto lookup = NetworkExceptionMapper::mapToAppError(
            std::runtime_error("SocketException: Failed host lookup: 'x'"), "GET", "https://x/v1/ping");
        QCOMPARE(lookup.code(), AppErrorCode::networkError);
        QCOMPARE(lookup.message(), QStringLiteral("خطا در برقراری ارتباط با سرور. اتصال اینترنت را بررسی کنید."));
        QCOMPARE(lookup.data()["method"].get<std::string>(), std::string("GET"));
        QCOMPARE(lookup.data()["uri"].get<std::string>(), std::string("https://x/v1/ping"));
        // No response arrived, so there is no status to report; callers must expect an empty one
        // for network errors.
        QVERIFY(!lookup.statusCode());
        // Text that matches no known failure gets the general network message, while the raw
        // "boom" is kept in data and out of the message.
        const auto odd = NetworkExceptionMapper::mapToAppError(std::runtime_error("boom"), "POST", "u");
        QCOMPARE(odd.message(), QStringLiteral("خطای شبکه نامشخص. دوباره تلاش کنید."));
        QCOMPARE(odd.data()["error"].get<std::string>(), std::string("boom"));
        QVERIFY(NetworkExceptionMapper::isNetworkError(TimeoutError(std::chrono::seconds(1))));
        // The text says nothing about a network here, so the exception's type has to be enough.
        QVERIFY(NetworkExceptionMapper::isNetworkError(HttpClientException("whatever")));
        QCOMPARE(errorClassName(TimeoutError(std::chrono::seconds(1))), QStringLiteral("TimeoutError"));
        QCOMPARE(OfflineSyncQueuedException().message(),
                 QStringLiteral("شما آفلاین هستید. برای اعمال تغییرات باید به اینترنت متصل شوید."));
    }

    // What a screen shows: our own messages, never a library's English text or an address.
    void userErrorText_data() {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("shown");
        const QString generic = QStringLiteral("خطایی رخ داد. دوباره تلاش کنید.");
        QTest::newRow("cloud's own message")
            << std::make_exception_ptr(AppError(AppErrorCode::validation, QStringLiteral("نام الزامی است")))
            << QStringLiteral("نام الزامی است");
        // The mapper is given both an English cause and a request address, yet neither may appear
        // in the text shown.
        QTest::newRow("unreachable cloud")
            << std::make_exception_ptr(NetworkExceptionMapper::mapToAppError(HttpClientException("Connection refused"),
                                                                             "GET", "http://10.0.0.9:8000/v1/orders"))
            << QStringLiteral("خطا در برقراری ارتباط با سرور. اتصال اینترنت را بررسی کنید.");
        QTest::newRow("offline write") << std::make_exception_ptr(OfflineSyncQueuedException())
                                       << OfflineSyncQueuedException().message();
        QTest::newRow("library text") << std::make_exception_ptr(std::runtime_error("json: parse error at 3"))
                                      << generic;
        // An int can be thrown too and does not match a std::exception handler, so it needs a
        // catch-all to reach the generic text.
        QTest::newRow("not an exception") << std::make_exception_ptr(42) << generic;
        // std::rethrow_exception must not be given a null pointer, so this case has to be told
        // apart before any rethrow.
        QTest::newRow("none") << std::exception_ptr() << generic;
    }
    void userErrorText() {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, shown);
        // The qualified name is required: inside the class, plain userErrorText means this slot,
        // which hides the free function.
        QCOMPARE(qiro::app::userErrorText(error), shown);
        QCOMPARE(userMessage(error), shown);
    }

    // A screen's own fallback stands in only for what is not ours; a form asks for the field's words.
    void userMessageOptions_data() {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("withFallback");
        QTest::addColumn<QString>("firstField");
        const QString fallback = QStringLiteral("خطای ناشناخته رخ داد");
        ValidationErrors fields;
        fields.set(QStringLiteral("name"), QStringLiteral("نام تکراری است"));
        // One error, two answers: the default detail shows the error's own message, while
        // firstField shows the text stored for "name".
        QTest::newRow("field error") << std::make_exception_ptr(AppError(
                                            AppErrorCode::validation, QStringLiteral("اطلاعات نامعتبر"), 422, fields))
                                     << QStringLiteral("اطلاعات نامعتبر") << QStringLiteral("نام تکراری است");
        // With no field errors to pick from, firstField falls back to the error's own message.
        QTest::newRow("no fields") << std::make_exception_ptr(
                                          AppError(AppErrorCode::serverError, QStringLiteral("خطای سرور"), 500))
                                   << QStringLiteral("خطای سرور") << QStringLiteral("خطای سرور");
        // The firstField call passes no fallback of its own, so the built-in kUserErrorFallback is
        // expected there.
        QTest::newRow("library text") << std::make_exception_ptr(std::runtime_error("socket closed")) << fallback
                                      << kUserErrorFallback;
    }
    void userMessageOptions() {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, withFallback);
        QFETCH(QString, firstField);
        // This literal must stay equal to the fallback constant in the data slot, or the "library
        // text" row fails.
        QCOMPARE(userMessage(error, QStringLiteral("خطای ناشناخته رخ داد")), withFallback);
        QCOMPARE(userMessage(error, UserMessageDetail::firstField), firstField);
        // Rethrowing yields a reference for the std::exception overload, which must agree with the
        // exception_ptr one. Rows must therefore hold types derived from std::exception; a thrown
        // int would escape this handler.
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            QCOMPARE(userMessage(e, UserMessageDetail::firstField), firstField);
        }
    }

    // ---- device facts and the user agent ----

    void sanitizeAscii_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // Runs of blanks shrink to one space, and the line break at the end disappears.
        QTest::newRow("blanks and break") << "Windows  10   Pro\n"
                                          << "Windows 10 Pro";
        // Nothing remains once the non-ASCII letters are dropped, so the caller's fallback is
        // returned, just as for empty input.
        QTest::newRow("persian only") << "کامپیوتر"
                                      << "FB";
        // Dropping the Persian letters brings the tab and the space together. Shrinking blanks
        // before that step would leave two spaces instead of one.
        QTest::newRow("mixed") << "PC-\tعلی 1"
                               << "PC- 1";
        QTest::newRow("empty") << ""
                               << "FB";
    }
    void sanitizeAscii() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(AppDeviceInfoService::sanitizeAscii(input, "FB"), expected);
    }

    void deviceInfoFromPlatform() {
        // The record outlives a single test, so start from a known empty state; otherwise the
        // defaults checked next could not be relied on.
        AppDeviceInfoService::resetForTests();
        // Held by value, so the later initialize call cannot change it. Reading the instance early
        // gives usable defaults and does not count as initialization.
        const auto before = AppDeviceInfoService::instance();
        QCOMPARE(before.userAgent, QStringLiteral("QiroVendor/0.2.0+1 (Windows; Windows PC)"));
        QCOMPARE(before.deviceName, QStringLiteral("Device"));
        QVERIFY(!AppDeviceInfoService::isInitialized());

        FakePlatformInfo platform;
        platform.facts = {"10.0", "Windows 10  Pro\n", "کامپیوتر"};
        const auto &info = AppDeviceInfoService::initialize(platform, [] {
            return PackageInfo{"QiroVendor", "1.4.0", "12"};
        });
        // The model is cleaned before it goes into the header: the double space and the line break
        // in the facts are gone.
        QCOMPARE(info.userAgent, QStringLiteral("QiroVendor/1.4.0+12 (Windows 10.0; Windows 10 Pro)"));
        // The Persian computer name has no ASCII letters left after cleaning, so a platform-based
        // name replaces it, not the "Device" used before initialization.
        QCOMPARE(info.deviceName, QStringLiteral("Windows Device"));
        QCOMPARE(info.abi, QStringLiteral("x64"));
        // Built once: a second call returns the same record.
        FakePlatformInfo other;
        // The empty callback has nothing to call, so this call must return before it asks for
        // package data.
        QCOMPARE(AppDeviceInfoService::initialize(other, {}), info);

        // Without this reset, initialize would hand back the first record and never look at the
        // broken platform.
        AppDeviceInfoService::resetForTests();
        FakePlatformInfo broken;
        broken.failDeviceFacts = true;
        broken.osVersionText = "\"Windows 10 Pro\" 10.0 (Build 19045)";
        const auto &fallback = AppDeviceInfoService::initialize(broken, [] { return PackageInfo{"", "", ""}; });
        // With the device facts failing, the OS version text steps in. Its quotes and round
        // brackets are removed; the user agent puts its own brackets around such facts.
        QCOMPARE(fallback.osVersion, QStringLiteral("Windows 10 Pro 10.0 Build 19045"));
        QCOMPARE(fallback.deviceName, QStringLiteral("Unknown"));
        // Empty package fields count as missing, so the default version takes their place.
        QCOMPARE(fallback.appVersion, QStringLiteral("0.2.0"));

        AppDeviceInfoService::resetForTests();
        // failDeviceFacts is still set from the previous scenario, so now both sources fail and
        // the user agent shrinks to a single "Unknown" in its brackets.
        broken.failOsVersion = true;
        const auto &unknown = AppDeviceInfoService::initialize(broken, [] { return PackageInfo{}; });
        QCOMPARE(unknown.platform, QStringLiteral("Unknown"));
        QCOMPARE(unknown.deviceModel, QStringLiteral("Unknown Device"));
        QCOMPARE(unknown.userAgent, QStringLiteral("QiroVendor/0.2.0+1 (Unknown)"));
        // Leaves no record behind for a slot that runs after this one.
        AppDeviceInfoService::resetForTests();
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc output is included after it because
// the Q_OBJECT class is defined in this .cpp rather than in a header.
QTEST_GUILESS_MAIN(TestErrorModel)
#include "test_error_model.moc"
