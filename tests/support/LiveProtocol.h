#pragma once

#include "support/LiveRows.h"
#include "support/LoopbackHttp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLatin1String>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

// The live pages' /protokoll.json on the loopback, once pred holds for it (a failure after 5 s).
inline QJsonObject liveProtocolWhen(quint16 port,
                                    const std::function<bool(const QJsonObject&)>& pred) {
    QJsonObject json;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            json = QJsonDocument::fromJson(httpGet(port, "/protokoll.json").body).object();
            return pred(json);
        },
        5000));
    return json;
}
