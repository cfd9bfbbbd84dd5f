#pragma once

#include "barrier/PortChoiceView.h"
#include "timing/StartSchedule.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QComboBox;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The settings dialog: time format, light-barrier port and polarity, the start gate's line and
// polarity, the port of the live results, the event's name, the start schedule. It lives for the
// whole run and keeps its selections between showings. The caller fills the port list once
// (fillPortList), prepares it before each showing (preparePortChoice) and applies the result after
// OK; the dialog itself only previews the time format and switches the lists' enabled states.
class SettingsDialog : public QDialog, public PortChoiceView {
    Q_OBJECT
public:
    static constexpr int kOkResult = 1;
    static constexpr int kCancelResult = 2;
    static constexpr int kClientWidth = 197;
    // The rows of the start schedule's group below the event's name make it taller than wide.
    static constexpr int kClientHeight = 404;
    // The longest event name the field takes.
    static constexpr int kEventNameMaxLength = 120;
    // Shown in the live results' port box while they are off.
    static constexpr int kDefaultLivePort = 8765;

    explicit SettingsDialog(QWidget* parent = nullptr);

    // Called with the accuracy (2 = hundredths .. 0 = whole seconds) of every format chosen in
    // digitsBox, so that the clocks show it at once.
    void setPreviewAccuracy(std::function<void(int accuracy)> preview);
    // The current polarity, read each time the dialog is about to be shown: a negative one locks
    // the port list for that showing. Without a source the port list is always enabled.
    void setPolaritySource(std::function<int()> alg);

    // Shows the dialog modally: kOkResult after OK or Enter, kCancelResult after Abbrechen, Esc or
    // the close box.
    int showModal();
    // Selection index of digitsBox: 0 = hundredths, 1 = tenths, 2 = whole seconds.
    int digitsIndex() const;

    // PortChoiceView: portBox holds "Keine" as item 0 from the start; each item's port number is
    // its item data.
    void addPortItem(const std::string& text, std::uint8_t port) override;
    int portItemCount() const override;
    std::uint8_t portItemNumber(int index) const override;
    int portIndex() const override;
    void setPortIndex(int index) override;
    void setPolarityEnabled(bool enabled) override;
    int polarityIndex() const override;
    void setPolarityIndex(int index) override;
    int startLineIndex() const override;
    void setStartLineIndex(int index) override;
    void setStartLineEnabled(bool enabled) override;
    int startPolarityIndex() const override;
    void setStartPolarityIndex(int index) override;
    void setStartPolarityEnabled(bool enabled) override;

    // The live results' port: 0 = off (the box shows kDefaultLivePort); a port below the box's
    // range shows as its lowest.
    void setLivePort(int port);
    int livePort() const;
    // "Zieleinlauf: Nummern zuordnen".
    void setFinishAssign(bool on);
    bool finishAssign() const;
    // "Veranstaltung": the event's name (UTF-8) as typed, without leading or trailing blanks;
    // empty = none.
    void setEventName(const std::string& name);
    std::string eventName() const;

    // The start schedule: "Erster Start" (empty = none), "Startabstand", "Startmodus" and the
    // start window. schedule() gives back the values shown; a "Erster Start" that is no time of
    // day in whole seconds keeps OK disabled, so it is never given back.
    void setSchedule(const ScheduleSettings& schedule);
    ScheduleSettings schedule() const;
    // Whether the schedule may change now (before the first START, after RESET); while not, its
    // controls are disabled and their tooltips say why.
    void setScheduleEditable(bool editable);
    bool scheduleEditable() const;

    // Handlers; the lists call them when the operator chooses an entry.
    void prepareShow();
    void digitsChanged();
    void portChanged();
    void startLineChanged();
    void firstStartEdited();
    void startModeChanged();

    QLabel* digitsLabel = nullptr;
    QComboBox* digitsBox = nullptr;
    QLabel* portLabel = nullptr;
    QComboBox* portBox = nullptr;
    QLabel* polarityLabel = nullptr;
    QComboBox* polarityBox = nullptr;
    QLabel* startLineLabel = nullptr;
    QComboBox* startLineBox = nullptr;
    QLabel* startPolarityLabel = nullptr;
    QComboBox* startPolarityBox = nullptr;
    // Its check box (the group's title) switches the live results on.
    QGroupBox* liveGroup = nullptr;
    QLabel* livePortLabel = nullptr;
    QSpinBox* livePortBox = nullptr;
    QCheckBox* finishAssignBox = nullptr;
    QLabel* eventNameLabel = nullptr;
    QLineEdit* eventNameBox = nullptr;
    // The start schedule's controls, in a group of their own.
    QGroupBox* scheduleGroup = nullptr;
    QLabel* firstStartLabel = nullptr;
    QLineEdit* firstStartBox = nullptr;
    QLabel* startIntervalLabel = nullptr;
    QSpinBox* startIntervalBox = nullptr;
    QLabel* startModeLabel = nullptr;
    QComboBox* startModeBox = nullptr;
    QLabel* windowBeforeLabel = nullptr;
    QSpinBox* windowBeforeBox = nullptr;
    QLabel* windowAfterLabel = nullptr;
    QSpinBox* windowAfterBox = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

public slots:
    // Esc and the close box count as Abbrechen.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // "Erster Start" as typed: -1 for none, empty for a text that is no time of day.
    std::optional<std::int32_t> typedFirstStart() const;
    void showScheduleTips();

    std::function<void(int)> preview_;
    bool scheduleEditable_ = true;
    std::function<int()> polarity_;
};
