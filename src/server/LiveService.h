#pragma once

#include "live/LiveSnapshot.h"
#include "server/ConnectionGate.h"

#include <QHostAddress>
#include <QObject>
#include <QStringList>

#include <memory>

class PostedCalls;
class QThread;
class TickCounter;

// The results server as the UI thread sees it: it owns the server's thread and hands it the port
// and every snapshot, queued; it never waits for the server (but at its end, for the thread to
// close its sockets). What the server reports comes back as signals on the UI thread.
class LiveService : public QObject {
    Q_OBJECT
public:
    // Tests and benchmarks listen on the loopback only and may set tighter limits.
    explicit LiveService(const TickCounter& ticks, QHostAddress address = QHostAddress::Any,
                         ConnectionLimits limits = {}, QObject* parent = nullptr);
    ~LiveService() override;

    // Listens on port (0 stops); the outcome comes as listening or failed.
    void setPort(quint16 port);
    quint16 port() const { return port_; }
    void publish(LiveSnapshot snapshot);

    // Where the pages are reached: "http://A.B.C.D:port/" for every up, non-loopback IPv4
    // address of the machine.
    static QStringList addresses(quint16 port);

signals:
    void listening(quint16 port);
    void failed(quint16 port, const QString& reason);
    void stopped();

private:
    struct ServerSide;
    void startThread();
    void reported(quint16 port, const QString& reason);

    const TickCounter& ticks_;
    QHostAddress address_;
    ConnectionLimits limits_;
    std::unique_ptr<PostedCalls> back_;
    std::unique_ptr<QThread> thread_;
    std::unique_ptr<PostedCalls> toServer_;
    // Touched only by the calls that run on thread_.
    std::shared_ptr<ServerSide> side_;
    quint16 port_ = 0;
    LiveSnapshot latest_;
};
