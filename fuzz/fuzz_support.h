#pragma once

// Shared by the libFuzzer harnesses: quiet Qt logging, one QCoreApplication,
// and the one rule for what a harness may swallow.

#include "common/json/json.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

namespace qiro::fuzz {

// Parsers log every refusal; at thousands of inputs a second that is noise.
inline void quietLog(QtMsgType, const QMessageLogContext &, const QString &) {}

// Call from LLVMFuzzerInitialize. Code under test makes QObjects and timers.
inline void startQt() {
    qInstallMessageHandler(quietLog);
    static int argc = 1;
    static char name[] = "qiro_fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    (void)app;
}

inline std::string_view textOf(const std::uint8_t *data, std::size_t size) {
    return {reinterpret_cast<const char *>(data), size};
}

// A parser refusing its input with an exception is its documented answer.
// Anything else (a sanitizer report, an abort, a non-std exception) is a fault.
template <class Parse>
void refusalAllowed(Parse &&parse) {
    try {
        parse();
    } catch (const std::exception &) {
    }
}

// Writes a record back the way the app sends or stores it; invalid text in a
// record (a lone surrogate) is refused by the strict writer.
template <class Record>
void writeBack(const Record &record) {
    if constexpr (requires { record.toJson(); })
        refusalAllowed([&] { (void)common::json::dumpOrdered(record.toJson()); });
}

} // namespace qiro::fuzz
