#include "recovery/CrashRecovery.h"

#include "base/ErrorReport.h"
#include "base/RaceTimerError.h"
#include "base/WallClock.h"
#include "recovery/BootId.h"
#include "recovery/RecoveryStore.h"
#include "recovery/SessionRecovery.h"
#include "reports/ProtocolFile.h"
#include "timing/ProtocolTable.h"
#include "timing/RaceControl.h"
#include "timing/YesNoQuestion.h"

#include <QScopeGuard>

namespace {
constexpr const char* kRebootNotice =
    "Der Rechner wurde seit der letzten Sitzung neu gestartet. Das Protokoll ist "
    "wiederhergestellt, das Rennen steht auf ENDE: Die Zeiten von Startern, die noch "
    "unterwegs waren, müssen von Hand genommen werden";
} // namespace

CrashRecovery::CrashRecovery(Parts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)) {
    // Copied once per load, not once per snapshot.
    connect(&parts_.race, &RaceControl::participantsChanged, this, [this] {
        participants_.list =
            parts_.race.participants().empty()
                ? nullptr
                : std::make_shared<const ParticipantList>(parts_.race.participants());
        stateChanged();
    });
}

CrashRecovery::~CrashRecovery() = default;

std::optional<std::string> CrashRecovery::recoverLastSession(const QString& folder,
                                                             const QString& applicationTitle,
                                                             const BootId* bootId) {
    if (folder.isEmpty())
        return std::nullopt;
    // The question and the restore change the table; only later changes are this session's.
    const auto arm = qScopeGuard([this] {
        queued_ = false;
        armed_ = true;
    });
    std::optional<std::string> notice;
    // Whatever is reported here, the start-up goes on with its later steps.
    try {
        store_ = std::make_unique<RecoveryStore>(folder, applicationTitle);
        switch (store_->lock()) {
        case RecoveryStore::LockResult::Locked:
            break;
        case RecoveryStore::LockResult::HeldElsewhere:
            store_.reset();
            throw RaceTimerError("Eine andere Sitzung von " + applicationTitle.toStdString() +
                                 " läuft schon; diese Sitzung legt keine "
                                 "Wiederherstellungsdatei an");
        case RecoveryStore::LockResult::Failed: {
            // Another session may run all the same: writing or removing the file could cost it
            // its race.
            const std::string name = store_->fileName().toStdString();
            store_.reset();
            throw RaceTimerError("Die Wiederherstellungsdatei " + name +
                                 " lässt sich nicht sperren, eine andere Sitzung von " +
                                 applicationTitle.toStdString() +
                                 " könnte sie halten; diese Sitzung legt keine "
                                 "Wiederherstellungsdatei an");
        }
        }
        if (bootId)
            bootId_ = bootId->current();
        store_->setWriteListener([this](bool ok) {
            if (parts_.post)
                parts_.post([this, ok] { written(ok); });
        });
        notice = offerKeptProtocol();
    } catch (const RaceTimerError& e) {
        parts_.errors.report(e.what());
    }
    return notice;
}

std::optional<std::string> CrashRecovery::offerKeptProtocol() {
    if (!store_->exists())
        return std::nullopt;
    const std::optional<std::string> bytes = store_->read();
    if (!bytes)
        keepAside("konnte nicht gelesen werden");
    const std::optional<RecoveryState> state = parseRecoveryFile(*bytes);
    if (!state)
        keepAside("ist beschädigt");
    // Checked whole by the parse above: the protocol part is a protocol.
    const std::optional<ProtocolFileContent> kept =
        parseProtocolFile(std::string_view(*bytes).substr(0, bytes->rfind('\0')));
    YesNoQuestion& question = parts_.question;
    question.setQuestion(recoveryQuestion(kept ? countCompetitors(kept->rows) : CompetitorCount{}));
    question.setButtonCaptions("Ja", "Nein");
    question.setActiveButton(YesNoQuestion::Focus::Yes);
    if (question.showModal() != YesNoQuestion::kYes) {
        // Kept, not deleted: the operator may still want it, and it loads as a protocol.
        if (!store_->keepAside(parts_.clock.now()))
            throw RaceTimerError("Die Wiederherstellungsdatei " + store_->fileName().toStdString() +
                                 " konnte nicht beiseitegelegt werden");
        return std::nullopt;
    }
    return restore(*state);
}

// When the file cannot be moved, the message names its present place instead of the new one.
void CrashRecovery::keepAside(const char* why) {
    const auto aside = store_->keepAside(parts_.clock.now());
    const std::string where = (aside ? *aside : store_->fileName()).toStdString();
    throw RaceTimerError("Die Wiederherstellungsdatei der letzten Sitzung " + std::string(why) +
                         "; sie liegt unter " + where +
                         ". Das Programm beginnt mit einem leeren Protokoll");
}

std::optional<std::string> CrashRecovery::restore(const RecoveryState& state) {
    // An error of the row selection, or a garbled tick cell (only from a protocol edited by
    // hand and loaded before the crash), is shown once the race is restored, as the load
    // command would show it.
    std::optional<std::string> selectError;
    std::optional<ErrorBoxMessage> loadError;
    {
        // Whatever the load ends with, the window follows the table.
        const auto follow = qScopeGuard([this] { emit tableLoaded(); });
        LoadResult result{LoadStatus::Loaded, std::nullopt};
        try {
            result = loadProtocolFile(parts_.table, parts_.fileSettings, store_->fileName());
        } catch (const RaceTimerError& e) {
            selectError = e.what();
        }
        if (result.loaded())
            loadError = result.error;
        else {
            // Read and checked a moment ago; gone or changed since.
            throw RaceTimerError("Die Wiederherstellungsdatei " + store_->fileName().toStdString() +
                                 " konnte nicht geladen werden");
        }
    }
    parts_.table.setCanSort(state.canSort);
    try {
        parts_.table.selectRow(state.currentRow);
    } catch (const RaceTimerError& e) {
        selectError = e.what();
    }

    const RaceRestore restore = raceToRestore(state, bootId_, parts_.table);
    parts_.race.restoreRace(restore.race);
    // Open finish times are ticks of the kept boot, as the start ticks of those on the course.
    if (!restore.rebooted)
        parts_.race.restoreOpenFinishTimes(state.openFinish);
    // The riders' names belong to the numbers, whatever became of the race's ticks.
    parts_.race.setParticipants(state.participants.riders());
    // The schedule's ticks are the kept boot's: its mapping, departures, open start times and
    // missed windows come back only on the same boot. The kept mapping goes in before the start
    // order, so that the plan is made once, with it; a start whose planned tick fell while the
    // program was down is then due, and made at that tick.
    if (restore.sameBoot)
        parts_.race.restoreSchedule(state.schedule);
    parts_.race.setStartOrder(state.startOrder);
    if (selectError)
        parts_.errors.report(*selectError);
    emit restoreEnded(loadError);
    if (restore.rebooted)
        return kRebootNotice;
    return std::nullopt;
}

void CrashRecovery::stateChanged() {
    if (!armed_ || queued_)
        return;
    queued_ = true;
    parts_.post([this] { writeQueuedSnapshot(); });
}

void CrashRecovery::writeQueuedSnapshot() {
    if (!queued_)
        return;
    queued_ = false;
    if (!store_ || !armed_)
        return;
    store_->save(takeRecoverySnapshot(parts_.table, parts_.fileSettings,
                                      {bootId_, parts_.race.recoveryState(), parts_.table.canSort(),
                                       parts_.table.currentRow(), parts_.race.openFinishTimes(),
                                       participants_, parts_.race.startOrder(),
                                       parts_.race.scheduleRecoveryState()}));
}

// Takes a queued snapshot at once instead of leaving it to the posted call, then waits for the
// store. The posted call still arrives later and finds queued_ false.
void CrashRecovery::flush() {
    writeQueuedSnapshot();
    if (store_)
        store_->waitUntilWritten();
}

bool CrashRecovery::upToDate() const {
    // A queued snapshot is not yet known to the store, so the store's own answer is not enough.
    return store_ && armed_ && !queued_ && store_->upToDate();
}

QString CrashRecovery::fileName() const {
    return store_ ? store_->fileName() : QString();
}

void CrashRecovery::endSession(bool protocolSaved, std::chrono::milliseconds bound) {
    if (!store_)
        return;
    // A race that goes on needs more than the saved protocol: its race clock and the start
    // ticks of those on the course, which only the file keeps, with its boot.
    if (!protocolSaved || raceGoesOn(parts_.race.recoveryState(), parts_.table)) {
        // The next start offers it back, as after a crash: the file stays, up to date.
        writeQueuedSnapshot();
        store_->waitUntilWritten(bound);
    } else {
        queued_ = false;
        store_->remove(bound);
    }
    armed_ = false;
}

bool CrashRecovery::stopWriting(std::chrono::milliseconds bound) {
    return !store_ || store_->stop(bound);
}

void CrashRecovery::written(bool ok) {
    if (ok == !failing_)
        return;
    failing_ = !ok;
    emit failingChanged();
}
