#pragma once

#include "common/json/json.h"

#include <QString>

#include <optional>
#include <type_traits>
#include <utility>

namespace qiro::app {

using Json = common::json::Json;

// A successful answer of a cloud call. ApiClient builds the untyped form;
// repositories build typed ones (with `isOffline` true for local answers).
template <class T = Json>
struct ApiResponse {
    T data{};
    std::optional<QString> message;
    Json meta = nullptr; // the envelope's "meta", unparsed
    bool isOffline = false;

    // A decoded 2xx body: an object holding "data" is an envelope; any other
    // body is the payload whole.
    static ApiResponse<Json> fromBody(const Json &body) requires std::is_same_v<T, Json> {
        ApiResponse<Json> r;
        if (body.is_object() && body.contains("data")) {
            r.data = body["data"];
            const auto &message = body.contains("message") ? body["message"] : Json();
            if (message.is_string())
                r.message = QString::fromStdString(message.get<std::string>());
            else if (!message.is_null())
                r.message = QString::fromStdString(message.dump());
            r.meta = body.contains("meta") ? body["meta"] : Json();
        } else {
            r.data = body;
        }
        return r;
    }

    template <class U>
    ApiResponse<U> withData(U value) const {
        return ApiResponse<U>{std::move(value), message, meta, isOffline};
    }
};

} // namespace qiro::app
