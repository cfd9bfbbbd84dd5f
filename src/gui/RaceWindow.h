#pragma once

#include "base/Color.h"
#include "reports/ExportButtons.h"
#include "settings/SettingsStore.h"
#include "timing/RaceControl.h"

#include <QMainWindow>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class ClockPanel;
class ColorButton;
class CorrectionInputDialog;
class ElidedLabel;
class ErrorReport;
class Led;
class LedBarrierView;
class LightBarrier;
class LiveQrDialog;
class OpenFinishList;
class ProtocolGrid;
class ProtocolTable;
class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;
class StartNoticeList;
class StartNumberBox;
class StartNumberComboBox;
class WallClock;

// The colours of the clock panel.
struct ClockColors {
    Color background = 0;
    Color raceClock = 0;
    Color leadingZero = 0;
    Color competitorClock = 0;
};

// The program's one window: two clocks, the race buttons, the protocol, the hidden shortcut menu.
// It shows what race control announces and what the session tells it, and forwards the
// operator's input as signals; it decides nothing. Its controls are private: tests find them by
// their object names, which are the members' names ("startButton", "protocolGrid", ...).
class RaceWindow : public QMainWindow {
    Q_OBJECT
public:
    // Size of the window's client area at the minimum outer size of 792 x 392 (a 4-pixel frame
    // on each side, caption bar above).
    static constexpr int kMinClientWidth = 784;
    static constexpr int kMinClientHeight = 358;
    // Outer size minus client size of the window the stored bounds were made for.
    static constexpr int kFrameWidth = StoredSettings::kMinWidth - kMinClientWidth;
    static constexpr int kFrameHeight = StoredSettings::kMinHeight - kMinClientHeight;

    // errors: where the errors of the window's own handlers go.
    RaceWindow(ProtocolTable& table, const WallClock& clock, ErrorReport& errors);
    ~RaceWindow() override;

    // Shows race control from now on: the race buttons with their menu items, the settings and
    // start-list buttons, the clocks and their timer, and the focus it asks for.
    void followRace(const RaceControl& race);
    // Shows the light barrier from now on: its LEDs, their tooltip and its failure notice.
    void followBarrier(const LightBarrier& barrier);
    // Clock 0 is the race clock, 1 the competitor clock.
    void showTime(int clock, std::int32_t ms);
    void focusStartNumber();

    // The start-number box, as the model sees it.
    StartNumberBox& startNumberInput();

    void showExportButtons(const ExportButtonStates& states, bool officeFree);
    // An office button shows its export running (checked, "(läuft)" in its tooltip).
    void showOfficeExportRunning(OfficeProgram program, bool running);
    ClockColors clockColors() const;
    void setClockColors(const ClockColors& colors);
    // Shows the clocks with accuracy digits after the seconds (2, 1 or 0).
    void showAccuracy(int accuracy);
    void updateDate();
    // The bounds of the window with its frame, as they are stored. Each edge of the position is
    // applied on its own: a left edge without a top one moves the window sideways only, and
    // without either the window system places it.
    QRect outerBounds() const;
    void setOuterBounds(std::optional<int> left, std::optional<int> top, QSize outerSize);
    // The addresses of the live results while their server listens: the first in the top bar
    // ("+n" for the others, all in its tooltip); a click there shows its QR code. An empty list
    // hides the line and closes the QR code; an open one follows the addresses.
    void showLiveAddresses(const QStringList& urls);
    // The focus goes back to the clock side (after a dialog).
    void focusClocks();
    // Asked when the operator closes the window; false keeps it open. Without one it closes.
    void setCloseCheck(std::function<bool()> check) { closeCheck_ = std::move(check); }

signals:
    void startRequested();
    void stopRequested();
    void resetRequested();
    void endRequested();
    void takeBackRequested();
    void helpRequested();
    void settingsRequested();
    void printRequested();
    void loadProtocolRequested();
    void saveProtocolRequested();
    void reportRequested();
    void wordDocumentRequested();
    void spreadsheetRequested();
    void loadStartListRequested();
    void startNumberEntered();
    void startNumberKeyReleased();
    void startLedClicked();
    void stopLedClicked();
    void logoClicked();
    // F10: the oldest open finish time is to be given to a competitor; a click on one: that one.
    void assignFinishRequested();
    void openFinishClicked(std::int32_t tick);
    // F11: the oldest open start time is to be given to a competitor; a click on one: that one.
    void assignStartRequested();
    void openStartClicked(std::int32_t tick);
    // A missed start window's proposal answered: "Nicht angetreten" confirmed, or dismissed
    // (F12 and Shift+F12 answer the oldest).
    void confirmNotStartedRequested(const QString& number);
    void dismissMissedStartRequested(const QString& number);
    // The clocks' timer: race control reads the tick counter anew.
    void clockTicked();

    // Corrections on the competitor with the number (RaceWindowCorrections.cpp): the row's
    // context menu or the keys on the selected row, after the input the correction needs.
    void swapTimesRequested(const QString& number, const QString& otherNumber);
    void handTimeRequested(const QString& number, const QString& time);
    void withdrawStartRequested(const QString& number);
    void statusRequested(const QString& number, CompetitorStatus status);
    void clearStatusRequested(const QString& number);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Construction and geometry of the controls (RaceWindowWidgets.cpp).
    void buildWidgets();
    void buildTopBar();
    void buildLeftPanel();
    void buildProtocolPanel();
    void buildMenu();
    void connectControls();
    void layoutControls();
    void layoutRider();
    // The departure at the right end of the name's line; the name keeps the rest.
    void placeDeparture(int left, int top, int width, int height);
    void fitControls();
    void fitLiveAddress();
    void openLiveQr();
    void showControls(const RaceControl& race);
    // The open finish times below the protocol; the list is there only while one waits.
    void showOpenFinishTimes(const RaceControl& race);
    // The start schedule: the next start with its countdown (again when the countdown's text
    // changes), the open start times and the missed windows, the selected rider's departure.
    void showSchedule();
    void showNextStart();
    void showStartNotices();
    void showDeparture();
    // The selected competitor's name, category and club as the participant list has them;
    // empty without participants or for a number the list does not know.
    void showSelectedRider();
    void runClockTimer(bool on);
    void focus(RaceFocus target);
    ColorButton* button(RaceButton b) const;
    QAction* menuItem(RaceButton b) const;
    // Corrections (RaceWindowCorrections.cpp).
    void buildCorrectionMenu();
    // The row's context menu: each item enabled as race control allows it for that row.
    void openRowMenu(int row, const QPoint& globalPos);
    enum class Correction { Swap, HandTime, WithdrawStart, Status, ClearStatus };
    // The item's correction on the row the menu is open for, else on the selected row.
    void correct(Correction kind, CompetitorStatus status = CompetitorStatus::DidNotStart);
    QToolButton* officeButton(OfficeProgram program) const;

    ProtocolTable& table_;
    const WallClock& clock_;
    ErrorReport& errors_;
    std::function<bool()> closeCheck_;

    // The controls. Each one's object name is its member's name.
    QWidget* central_ = nullptr;
    QFrame* topBar = nullptr;
    QPushButton* helpButton = nullptr;
    QPushButton* settingsButton = nullptr;
    QLabel* dateLabel = nullptr;
    QList<QLabel*> logo_;
    QLabel* liveAddressLabel = nullptr;
    LiveQrDialog* liveQrDialog = nullptr;
    QFrame* bodyPanel = nullptr;
    QFrame* leftPanel = nullptr;
    QWidget* clockOwner = nullptr;
    ClockPanel* clockPanel = nullptr;
    QToolButton* loadListButton = nullptr;
    QLabel* numberLabel = nullptr;
    StartNumberComboBox* startNumberBox = nullptr;
    // Near the number box: the selected competitor's name, category and club (right of the box,
    // or on lines of their own below it where the window is tall enough).
    ElidedLabel* riderNameLabel = nullptr;
    ElidedLabel* riderCategoryLabel = nullptr;
    ElidedLabel* riderClubLabel = nullptr;
    // On the name's line, at its right: the selected competitor's departure at the start gate
    // ("Frühstart −2,00 s" marked red on yellow).
    QLabel* departureLabel = nullptr;
    ColorButton* startButton = nullptr;
    ColorButton* stopButton = nullptr;
    ColorButton* endButton = nullptr;
    ColorButton* resetButton = nullptr;
    Led* startLed = nullptr;
    Led* stopLed = nullptr;
    std::unique_ptr<LedBarrierView> ledView_;
    QFrame* protocolPanel = nullptr;
    QLabel* protocolHeading = nullptr;
    QToolButton* loadButton = nullptr;
    QToolButton* saveButton = nullptr;
    QToolButton* printButton = nullptr;
    QToolButton* wordButton = nullptr;
    QToolButton* spreadsheetButton = nullptr;
    QToolButton* htmlButton = nullptr;
    ProtocolGrid* protocolGrid = nullptr;
    OpenFinishList* openFinishList = nullptr;
    // Below the protocol's heading while a planned competitor waits: "Nächster Start: Nr. 12
    // Max Muster 10:15:30" and its countdown ("noch 0:25", "+0:03").
    QFrame* nextStartPanel = nullptr;
    ElidedLabel* nextStartLabel = nullptr;
    QLabel* nextStartCountdown = nullptr;
    // The open start times and the missed windows, below the open finish times.
    StartNoticeList* startNoticeList = nullptr;

    QAction* startItem = nullptr;
    QAction* stopItem = nullptr;
    QAction* resetItem = nullptr;
    // The hidden menu's items of Alt+E, Alt+I, F1 and Alt+D.
    QAction* settingsItem = nullptr;
    QAction* helpItem = nullptr;
    QAction* helpKeyItem = nullptr;
    QAction* printItem = nullptr;
    // F8: "Zieleinlauf zurücknehmen"; race control decides whether there is one.
    QAction* takeBackItem = nullptr;
    // F10: "Zielzeit zuordnen".
    QAction* assignFinishItem = nullptr;
    // F11: "Startzeit zuordnen"; F12 and Shift+F12: the oldest missed window "Nicht angetreten"
    // or not.
    QAction* assignStartItem = nullptr;
    QAction* confirmMissedItem = nullptr;
    QAction* dismissMissedItem = nullptr;
    // The corrections, in the row's context menu and on their keys (the selected row).
    QMenu* correctionMenu = nullptr;
    QAction* swapItem = nullptr;
    QAction* handTimeItem = nullptr;
    QAction* withdrawStartItem = nullptr;
    QAction* notStartedItem = nullptr;
    QAction* gaveUpItem = nullptr;
    QAction* disqualifiedItem = nullptr;
    QAction* clearStatusItem = nullptr;
    CorrectionInputDialog* correctionInput = nullptr;
    const RaceControl* race_ = nullptr;
    // The row whose context menu is open; none while the keys act on the selected row.
    std::optional<int> menuRow_;

    QTimer* dateTimer = nullptr;
    QTimer* clockTimer = nullptr;
    // Single shot at the countdown's next change.
    QTimer* countdownTimer = nullptr;

    QStringList liveAddresses_;
};
