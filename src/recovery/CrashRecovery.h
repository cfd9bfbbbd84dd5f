#pragma once

#include "recovery/RecoveryFile.h"
#include "reports/ErrorBoxMessage.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class BootId;
class ErrorReport;
class ProtocolTable;
class RaceControl;
class RecoveryStore;
class WallClock;
class YesNoQuestion;
struct ProtocolFileSettings;

// The crash-recovery flow of one session: at start-up it takes the recovery file's lock, offers
// the protocol a crashed session (or one closed while its race ran) left behind and restores it
// with its race; from then on every command's changes end in one snapshot for the recovery
// store; at shutdown the file goes only when the protocol is saved elsewhere and no race goes on.
// The session creates it, gives it the way to the user-interface thread and follows its signals.
class CrashRecovery : public QObject {
    Q_OBJECT
public:
    // What the flow acts on and through.
    struct Parts {
        ProtocolTable& table;
        ProtocolFileSettings& fileSettings;
        RaceControl& race;
        YesNoQuestion& question;
        const WallClock& clock;
        // Where every error of the flow ends; none is thrown out of it.
        ErrorReport& errors;
        // Runs a call later on the user-interface thread, once the command running now has
        // finished. Called from the recovery store's thread too.
        std::function<void(std::function<void()>)> post;
    };

    explicit CrashRecovery(Parts parts, QObject* parent = nullptr);
    ~CrashRecovery() override;
    CrashRecovery(const CrashRecovery&) = delete;
    CrashRecovery& operator=(const CrashRecovery&) = delete;

    // Start-up: keeps the file "<folder>/<title>.recovery", offers the protocol kept there and
    // arms the snapshots. Without a folder, while another session holds the file, or when its
    // lock cannot be taken (another session may hold it unseen), this session keeps none and
    // leaves the file alone. bootId may be null (unknown). Returns what the caller must tell the
    // operator although nothing failed (without the full stop): a protocol restored after a
    // restart of the computer, whose runners still out need their times taken by hand.
    std::optional<std::string> recoverLastSession(const QString& folder,
                                                  const QString& applicationTitle,
                                                  const BootId* bootId);

    // A change of the protocol or the race state. The snapshot is taken once the command that
    // made it has finished, so a command ends in one snapshot however many cells it changed.
    void stateChanged();
    // Hands a snapshot still waiting to be taken to the store now.
    void writeQueuedSnapshot();
    // Hands a waiting snapshot over and waits until the store has written it.
    void flush();
    // Whether the file holds the protocol and race as they stand now.
    bool upToDate() const;
    // Whether the last write of the file failed.
    bool failing() const { return failing_; }
    // The file's path; empty while this session keeps none.
    QString fileName() const;

    // Shutdown: with the protocol saved elsewhere and no race going on (raceGoesOn) the file
    // goes; otherwise it stays, up to date, and the next start offers it as after a crash. No
    // snapshot follows either way. Waits at most bound for the store (a disk that hangs must
    // not hold the program's end); what it could not finish then stays as it is, and a file
    // that should have gone is offered again at the next start.
    void endSession(bool protocolSaved, std::chrono::milliseconds bound);
    // The program's end, after endSession: the store's worker ends within bound. False when it
    // is still in a write (a disk that hangs); the store must then stay until the process ends.
    bool stopWriting(std::chrono::milliseconds bound);

signals:
    // After the kept protocol's load, whatever it ended with: the columns and the export
    // buttons follow the table.
    void tableLoaded();
    // The restore has ended, with the box the protocol's load ended with (to be shown; none
    // when empty).
    void restoreEnded(const std::optional<ErrorBoxMessage>& loadError);
    // The recovery file stopped, or started again, being written (failing() tells which).
    void failingChanged();

private:
    std::optional<std::string> offerKeptProtocol();
    [[noreturn]] void keepAside(const char* why);
    std::optional<std::string> restore(const RecoveryState& state);
    void written(bool ok);

    Parts parts_;
    std::unique_ptr<RecoveryStore> store_;
    std::string bootId_;
    // Snapshots start after the start-up question: before it, the file holds the last session.
    bool armed_ = false;
    bool queued_ = false;
    bool failing_ = false;
    // Race control's participants as the snapshots share them.
    KeptParticipants participants_;
};
