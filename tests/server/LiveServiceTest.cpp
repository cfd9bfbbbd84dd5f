// The results server run by the service on a thread of its own, driven from this (the UI) thread.
#include "server/LiveService.h"

#include "support/FakeTickCounter.h"
#include "support/LoopbackHttp.h"

#include <gtest/gtest.h>

namespace {

// The number n goes into the row's number field, so a received message can be matched to the
// publish call that caused it.
LiveSnapshot snapshotOf(int n) {
    LiveSnapshot s;
    s.rows.push_back(
        {"1", std::to_string(n), "1,00", "0,00", LiveSnapshot::State::Finished, 1000, {}, {}, {}});
    return s;
}

class LiveServiceTest : public ::testing::Test {
protected:
    LiveServiceTest() {
        // These connections name no context object, so Qt runs each lambda directly in the thread
        // that emits the signal. The containers have no lock and rely on the signals being emitted
        // in the test's own thread.
        QObject::connect(&service, &LiveService::listening,
                         [this](quint16 p) { listened.push_back(p); });
        QObject::connect(&service, &LiveService::failed, [this](quint16 p, const QString& reason) {
            failures.push_back({p, reason});
        });
        QObject::connect(&service, &LiveService::stopped, [this] { ++stops; });
    }

    FakeTickCounter ticks{20000};
    // The service is built with ticks, so ticks is declared first; members are destroyed in
    // reverse order, which ends the service before its counter.
    LiveService service{ticks, QHostAddress::LocalHost};
    std::vector<quint16> listened;
    std::vector<std::pair<quint16, QString>> failures;
    int stops = 0;
};

TEST_F(LiveServiceTest, PublishedSnapshotsReachAClientInOrder) {
    // Published before a port is set: the snapshot is kept and becomes the first message of a
    // client that connects later.
    service.publish(snapshotOf(0));
    const quint16 port = freeLoopbackPort();
    service.setPort(port);
    ASSERT_TRUE(processUntil([&] { return !listened.empty(); }));
    EXPECT_EQ(listened, std::vector<quint16>{port});

    RecordingWebSocket client(port);
    ASSERT_TRUE(client.waitForMessages(1));
    EXPECT_EQ(client.messages[0]["rows"].toArray()[0].toObject()["number"].toString(), "0");
    // The later numbers are checked relative to this one, so the test does not depend on where the
    // count starts.
    const int firstSeq = client.messages[0]["seq"].toInt();
    for (int i = 1; i <= 20; ++i)
        service.publish(snapshotOf(i));
    // The first snapshot plus the twenty from the loop: message i carries snapshot i, with none
    // dropped or merged.
    ASSERT_TRUE(client.waitForMessages(21));
    for (int i = 1; i <= 20; ++i) {
        EXPECT_EQ(client.messages[i]["seq"].toInt(), firstSeq + i);
        EXPECT_EQ(client.messages[i]["rows"].toArray()[0].toObject()["number"].toString(),
                  QString::number(i));
    }
    EXPECT_TRUE(failures.empty());
}

TEST_F(LiveServiceTest, APortInUseIsToldOnceAndAnotherPortWorks) {
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    service.setPort(squatter.serverPort());
    ASSERT_TRUE(processUntil([&] { return !failures.empty(); }));
    // The condition is never true, so events are processed for the whole wait and a second report
    // of the same failure would still be counted.
    processUntil([] { return false; }, 200);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].first, squatter.serverPort());
    EXPECT_FALSE(failures[0].second.isEmpty());
    EXPECT_TRUE(listened.empty());

    const quint16 port = freeLoopbackPort();
    service.setPort(port);
    ASSERT_TRUE(processUntil([&] { return !listened.empty(); }));
    EXPECT_EQ(httpGet(port, "/protokoll.json").status, 200);
}

TEST_F(LiveServiceTest, PortZeroStopsTheServer) {
    const quint16 port = freeLoopbackPort();
    service.setPort(port);
    ASSERT_TRUE(processUntil([&] { return !listened.empty(); }));
    RecordingWebSocket client(port);
    ASSERT_TRUE(client.waitForMessages(1));
    service.setPort(0);
    ASSERT_TRUE(processUntil([&] { return stops == 1; }));
    EXPECT_TRUE(client.waitClosed());
    RawHttpClient late(port);
    EXPECT_FALSE(late.connected());
}

TEST_F(LiveServiceTest, OnlyTheLatestPortIsReported) {
    const quint16 first = freeLoopbackPort();
    quint16 second = freeLoopbackPort();
    // Two equal ports would leave the final check unable to tell which call was reported.
    while (second == first)
        second = freeLoopbackPort();
    service.setPort(first);
    // No events are processed between the two calls, so the first port is already replaced when
    // results are handled.
    service.setPort(second);
    ASSERT_TRUE(processUntil([&] { return !listened.empty(); }));
    processUntil([] { return false; }, 200);
    EXPECT_EQ(listened, std::vector<quint16>{second});
}

TEST(LiveServiceEnd, EndsWithClientsConnected) {
    FakeTickCounter ticks;
    // Held by pointer so that the test can end the service while both clients are still connected.
    auto service = std::make_unique<LiveService>(ticks, QHostAddress::LocalHost);
    bool up = false;
    QObject::connect(service.get(), &LiveService::listening, [&] { up = true; });
    const quint16 port = freeLoopbackPort();
    service->setPort(port);
    ASSERT_TRUE(processUntil([&] { return up; }));
    RecordingWebSocket client(port);
    ASSERT_TRUE(client.waitForMessages(1));
    // This connection sends no request; the service's end has to close it as well as the
    // WebSocket.
    RawHttpClient idle(port);
    ASSERT_TRUE(idle.connected());
    {
        HangGuard guard("the service's end");
        service.reset();
    }
    EXPECT_TRUE(client.waitClosed());
    EXPECT_TRUE(idle.waitClosed());
}

} // namespace
