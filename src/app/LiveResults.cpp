/*
 * Connects the live publisher to the live server and mirrors the server's state in the window.
 * Snapshots flow from the publisher's signal straight into the service, while the service's
 * listening, stopped and failed signals come back to show or clear the address line. setPort
 * drives both sides, and a timer renews the addresses between a successful start and the next stop
 * or failure.
 */
#include "app/LiveResults.h"

#include "base/ErrorReport.h"
#include "gui/RaceWindow.h"
#include "live/LivePublisher.h"
#include "server/LiveService.h"

#include <QHostAddress>

#include <string>

LiveResults::LiveResults(const ProtocolTable& table, const RaceControl& race,
                         const TickCounter& ticks, const WallClock& clock, RaceWindow& window,
                         ErrorReport& errors, bool loopbackOnly, const ConnectionLimits& limits)
    : window_(window), errors_(errors),
      publisher_(std::make_unique<LivePublisher>(table, race, &clock)),
      service_(std::make_unique<LiveService>(
          ticks, loopbackOnly ? QHostAddress::LocalHost : QHostAddress::Any, limits)) {
    // Off until a live port is set.
    publisher_->setActive(false);
    connect(publisher_.get(), &LivePublisher::snapshotTaken, service_.get(), &LiveService::publish);
    // Ten seconds, in milliseconds. The timer starts once the server listens, not here.
    addressCheck_.setInterval(10000);
    connect(&addressCheck_, &QTimer::timeout, this, &LiveResults::showAddresses);
    connect(service_.get(), &LiveService::listening, this, [this] {
        failed_ = false;
        showAddresses();
        addressCheck_.start();
    });
    connect(service_.get(), &LiveService::stopped, this, &LiveResults::hideAddresses);
    connect(service_.get(), &LiveService::failed, this,
            [this](quint16 port, const QString& reason) {
                // port_ keeps the refused number, so this flag is what lets setPort try it again:
                // after 8080 failed, setPort(8080) passes the early return.
                failed_ = true;
                hideAddresses();
                errors_.report("Live-Ergebnisse: Port " + std::to_string(port) +
                               " kann nicht geöffnet werden (" + reason.toStdString() +
                               "); die Zeitnahme läuft weiter");
            });
}

LiveResults::~LiveResults() = default;

void LiveResults::setPort(int port) {
    if (port == port_ && !failed_)
        return;
    port_ = port;
    failed_ = false;
    // The server starts with the protocol as it stands, then follows every command.
    publisher_->setActive(port != 0);
    service_->publish(publisher_->snapshot());
    service_->setPort(static_cast<quint16>(port));
}

void LiveResults::refresh() {
    publisher_->refresh();
}

void LiveResults::setEventName(const std::string& name) {
    publisher_->setEventName(name);
}

void LiveResults::showAddresses() {
    window_.showLiveAddresses(LiveService::addresses(service_->port()));
}

void LiveResults::hideAddresses() {
    // Stopped before the line is cleared, otherwise the next timeout would fill it again.
    addressCheck_.stop();
    window_.showLiveAddresses({});
}
