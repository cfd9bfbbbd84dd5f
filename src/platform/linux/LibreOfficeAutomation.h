#pragma once

#include "reports/Automation.h"

#include <QJsonValue>
#include <QString>

#include <memory>
#include <vector>

class QJsonObject;
class UnoBridgeChannel;

// Where LibreOffice and the bridge script are, and how the office is started.
struct LibreOfficeOptions {
    // An interpreter that has the uno module (Debian: /usr/bin/python3 with python3-uno).
    QString python = QStringLiteral("python3");
    QString bridgeScript;
    QString soffice = QStringLiteral("soffice");
    // The named pipe the office accepts on; an office on it counts as running.
    QString pipeName;
    // Empty: the user's own LibreOffice profile.
    QString profileDir;
    bool headless = false;
    int connectTimeoutMs = 30000;
    // A call without an answer by then ends the bridge and fails.
    int callTimeoutMs = 60000;
};

// "Word.Basic" and "Excel.Application" served by LibreOffice: a python3-uno bridge process
// started on first use, one JSON request per line. Without Python, the uno module or LibreOffice,
// creating an object fails as for a server that is not installed.
class LibreOfficeAutomation : public AutomationFactory {
public:
    explicit LibreOfficeAutomation(LibreOfficeOptions options);
    ~LibreOfficeAutomation() override;

    std::shared_ptr<AutomationObject> createObject(const std::string& progId) override;
    std::shared_ptr<AutomationObject> getActiveObject(const std::string& progId) override;

    // Process-group ids of the offices the bridge started; each office leads its own group.
    std::vector<qint64> startedOffices() const;
    // Ends the office on the pipe (tests; the program leaves it to the operator).
    void closeOffice();
    // Sends one request as it is and returns its value; throws AutomationError on failure.
    QJsonValue request(const QJsonObject& request);

private:
    std::shared_ptr<UnoBridgeChannel> channel_;
};
