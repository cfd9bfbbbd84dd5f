#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>

// The row of the competitor with this number in the live protocol's JSON; empty without one.
inline QJsonObject liveRowOf(const QJsonObject& json, const char* number) {
    for (const QJsonValue& v : json["rows"].toArray())
        if (v.toObject()["number"].toString() == QLatin1String(number))
            return v.toObject();
    return {};
}
