/*
 * Lays out the settings dialog at fixed pixel positions and translates between its controls and
 * plain values. The caller fills it through the setters, runs showModal() and reads the getters
 * after kOkResult; nothing is stored or applied here. Handlers keep dependent controls in step:
 * the port governs the start line, which governs its polarity, and the first start's text governs
 * the OK button. Two callbacks reach outside, one to preview the time format and one asked at each
 * showing whether the port list may be used.
 */
#include "gui/dialogs/SettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>

#include <algorithm>
#include <initializer_list>

namespace {
// Right of the widest caption, "Startlichtschranke:".
constexpr int kListLeft = 93;

// Creates a caption whose right edge stays at least 2 px left of the lists. A caption 90 px wide
// with left 8 lands at min(8, 93 - 2 - 90) = 1. adjustSize() has to come before move(), since the
// width is read there.
QLabel* label(const char* name, const char* text, int left, int top, QWidget* parent) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->adjustSize();
    // Where the font runs wider than the one the places were made for, the caption keeps its
    // gap to the list by moving left.
    l->move(std::min(left, kListLeft - 2 - l->width()), top);
    return l;
}

QComboBox* dropDownList(const char* name, QRect geometry, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(false);
    c->setGeometry(geometry);
    return c;
}
} // namespace

SettingsDialog::SettingsDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
    setObjectName(QStringLiteral("CfgDialog"));
    setWindowTitle(QStringLiteral("Einstellungen"));
    QFont f(QStringLiteral("MS Sans Serif"));
    // Liberation Sans at 10 px runs as wide as the 8-point dialog font the places were made for.
    f.setPixelSize(10);
    // Set before any control exists, because the captions inherit this font and are measured with
    // it as they are created.
    setFont(f);
    setFixedSize(kClientWidth, kClientHeight);
    setModal(true);

    // The rows above use up the height: the live group ends at 173, the finish check box at 196,
    // the event name at 221 and the schedule group at 364, 6 px above the buttons at 404 - 6 - 28
    // = 370. Another row needs a larger kClientHeight and new tops for what lies below it.
    constexpr int buttonTop = kClientHeight - 6 - 28;
    // The pair of buttons centred, 6 px apart.
    constexpr int okLeft = (kClientWidth - 2 * 82 - 6) / 2;
    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("OKBtn"));
    okButton->setGeometry(okLeft, buttonTop, 82, 28);
    okButton->setDefault(true);
    cancelButton = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancelButton->setObjectName(QStringLiteral("CancelBtn"));
    cancelButton->setGeometry(okLeft + 82 + 6, buttonTop, 82, 28);

    digitsBox = dropDownList("cbDigits", QRect(kListLeft, 7, 98, 21), this);
    // The order is part of the contract: digitsChanged() turns the index into an accuracy as 2 -
    // index.
    digitsBox->addItems(
        {QStringLiteral("HH:MM.SS,ms"), QStringLiteral("HH:MM.SS,s"), QStringLiteral("HH:MM.SS")});
    portBox = dropDownList("cbPort", QRect(kListLeft, 29, 62, 21), this);
    // Has to stay the first item: portChanged() takes index 0 to mean that no port is chosen.
    portBox->addItem(QStringLiteral("Keine"), 0);
    polarityBox = dropDownList("cbAlg", QRect(kListLeft, 51, 62, 21), this);
    polarityBox->addItems({QStringLiteral("Ein"), QStringLiteral("Aus")});
    startLineBox = dropDownList("cbStartLine", QRect(kListLeft, 73, 62, 21), this);
    // The entry for no line comes first, because startLineChanged() enables the polarity list for
    // an index above 0.
    startLineBox->addItems({QStringLiteral("keine"), QStringLiteral("CTS"), QStringLiteral("DCD"),
                            QStringLiteral("RI")});
    startPolarityBox = dropDownList("cbStartAlg", QRect(kListLeft, 95, 62, 21), this);
    startPolarityBox->addItems({QStringLiteral("Ein"), QStringLiteral("Aus")});

    // Captions sit 3 px below the top of their list, for example 10 beside 7, to line up with the
    // text in it.
    digitsLabel = label("Label2", "Uhrzeitformat:", 27, 10, this);
    portLabel = label("Label1", "Lichtschranke:", 23, 32, this);
    polarityLabel = label("Label6", "Algorithmus:", 35, 54, this);
    startLineLabel = label("lblStartLine", "Startlichtschranke:", 8, 76, this);
    startPolarityLabel = label("lblStartAlg", "Algorithmus:", 35, 98, this);

    // Below the lists, over the dialog's width; its port box stands in the lists' column.
    constexpr int groupLeft = 4;
    liveGroup = new QGroupBox(QStringLiteral("Live-Ergebnisse im Netz"), this);
    liveGroup->setObjectName(QStringLiteral("gbLive"));
    liveGroup->setGeometry(groupLeft, 121, kClientWidth - 2 * groupLeft, 52);
    liveGroup->setCheckable(true);
    liveGroup->setChecked(false);
    // As a child of the checkable group the box is disabled by Qt while the group is unchecked, so
    // no handler is needed for that.
    livePortBox = new QSpinBox(liveGroup);
    livePortBox->setObjectName(QStringLiteral("seLivePort"));
    livePortBox->setRange(1024, 65535);
    livePortBox->setValue(kDefaultLivePort);
    // Positions inside a group count from the group's own corner: 93 - 4 = 89 puts the box at 93
    // in the dialog, under the lists.
    livePortBox->setGeometry(kListLeft - groupLeft, 22, 62, 21);
    livePortLabel = new QLabel(QStringLiteral("Port:"), liveGroup);
    livePortLabel->setObjectName(QStringLiteral("lblLivePort"));
    livePortLabel->adjustSize();
    livePortLabel->move(livePortBox->x() - 2 - livePortLabel->width(), 25);

    // Time trials with overtakes: every finish edge waits for its number.
    finishAssignBox = new QCheckBox(QStringLiteral("Zieleinlauf: Nummern zuordnen"), this);
    finishAssignBox->setObjectName(QStringLiteral("cbFinishAssign"));
    finishAssignBox->setGeometry(groupLeft + 4, 177, kClientWidth - 2 * groupLeft - 4, 19);
    finishAssignBox->setToolTip(QStringLiteral(
        "Jede Zielauslösung wird eine offene Zielzeit; die Nummer dazu mit Enter oder F10"));

    // The name that heads the report and the live pages, in the lists' column.
    eventNameBox = new QLineEdit(this);
    eventNameBox->setObjectName(QStringLiteral("edEventName"));
    eventNameBox->setGeometry(kListLeft, 200, 98, 21);
    eventNameBox->setMaxLength(kEventNameMaxLength);
    eventNameBox->setToolTip(QStringLiteral("Steht über dem Bericht und den Live-Ergebnissen"));
    eventNameLabel = label("lblEventName", "Veranstaltung:", 19, 203, this);
    eventNameLabel->setBuddy(eventNameBox);

    // The start schedule below, over the dialog's width, its boxes in the lists' column.
    scheduleGroup = new QGroupBox(QStringLiteral("Startplan"), this);
    scheduleGroup->setObjectName(QStringLiteral("gbSchedule"));
    scheduleGroup->setGeometry(groupLeft, 226, kClientWidth - 2 * groupLeft, 138);
    const int boxLeft = kListLeft - groupLeft;
    // Reads the box's y position, so the box must have its geometry before its caption is made.
    // The buddy link lets the caption name the box for keyboard and accessibility use.
    const auto groupLabel = [&](const char* name, const char* text, QWidget* box) {
        auto* l = new QLabel(QString::fromUtf8(text), scheduleGroup);
        l->setObjectName(QString::fromLatin1(name));
        l->adjustSize();
        l->move(boxLeft - 2 - l->width(), box->y() + 3);
        l->setBuddy(box);
        return l;
    };
    const auto seconds = [&](const char* name, int top, int max) {
        auto* b = new QSpinBox(scheduleGroup);
        b->setObjectName(QString::fromLatin1(name));
        b->setRange(0, max);
        b->setSuffix(QStringLiteral(" s"));
        b->setGeometry(boxLeft, top, 62, 21);
        return b;
    };
    firstStartBox = new QLineEdit(scheduleGroup);
    firstStartBox->setObjectName(QStringLiteral("edFirstStart"));
    firstStartBox->setGeometry(boxLeft, 20, 62, 21);
    firstStartBox->setMaxLength(10);
    firstStartBox->setPlaceholderText(QStringLiteral("keiner"));
    firstStartLabel = groupLabel("lblFirstStart", "Erster Start:", firstStartBox);
    // The largest interval is 86399 s, one second short of a day.
    startIntervalBox = seconds("sbStartInterval", 42, 24 * 60 * 60 - 1);
    // 0 s: no interval.
    startIntervalBox->setSpecialValueText(QStringLiteral("keiner"));
    startIntervalLabel = groupLabel("lblStartInterval", "Startabstand:", startIntervalBox);
    startModeBox = new QComboBox(scheduleGroup);
    startModeBox->setObjectName(QStringLiteral("cbStartMode"));
    startModeBox->setEditable(false);
    startModeBox->setGeometry(boxLeft, 64, 98, 21);
    // The entries must follow the numeric values of StartMode, since setSchedule() and schedule()
    // cast between the mode and the index.
    startModeBox->addItems(
        {QStringLiteral("frei"), QStringLiteral("nach Plan"), QStringLiteral("Startfenster")});
    startModeLabel = groupLabel("lblStartMode", "Startmodus:", startModeBox);
    windowBeforeBox = seconds("sbWindowBefore", 86, 3600);
    windowBeforeLabel = groupLabel("lblWindowBefore", "Startfenster vor:", windowBeforeBox);
    windowAfterBox = seconds("sbWindowAfter", 108, 3600);
    windowAfterLabel = groupLabel("lblWindowAfter", "nach:", windowAfterBox);
    // Runs before the signals are connected below; setSchedule() calls the handlers itself, so OK
    // and the window boxes still start in the right state.
    setSchedule(ScheduleSettings{});
    showScheduleTips();

    // The pairs form one chain in which each call starts from the control the previous one ended
    // with. A new control has to be linked in on both sides.
    setTabOrder(okButton, cancelButton);
    setTabOrder(cancelButton, digitsBox);
    setTabOrder(digitsBox, portBox);
    setTabOrder(portBox, polarityBox);
    setTabOrder(polarityBox, startLineBox);
    setTabOrder(startLineBox, startPolarityBox);
    setTabOrder(startPolarityBox, liveGroup);
    setTabOrder(liveGroup, livePortBox);
    setTabOrder(livePortBox, finishAssignBox);
    setTabOrder(finishAssignBox, eventNameBox);
    setTabOrder(eventNameBox, firstStartBox);
    setTabOrder(firstStartBox, startIntervalBox);
    setTabOrder(startIntervalBox, startModeBox);
    setTabOrder(startModeBox, windowBeforeBox);
    setTabOrder(windowBeforeBox, windowAfterBox);
    okButton->setFocus(Qt::OtherFocusReason);

    connect(okButton, &QPushButton::clicked, this, [this] { done(kOkResult); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { done(kCancelResult); });
    // Only the operator's choices count as changes; the caller's preparation does not.
    connect(digitsBox, &QComboBox::activated, this, &SettingsDialog::digitsChanged);
    connect(portBox, &QComboBox::activated, this, &SettingsDialog::portChanged);
    connect(startLineBox, &QComboBox::activated, this, &SettingsDialog::startLineChanged);
    // These two signals, unlike activated, also fire when code changes the value, so the OK button
    // and the window boxes follow the caller's changes as well.
    connect(firstStartBox, &QLineEdit::textChanged, this, &SettingsDialog::firstStartEdited);
    connect(startModeBox, &QComboBox::currentIndexChanged, this, &SettingsDialog::startModeChanged);
}

void SettingsDialog::setPreviewAccuracy(std::function<void(int)> preview) {
    preview_ = std::move(preview);
}

void SettingsDialog::setPolaritySource(std::function<int()> alg) {
    polarity_ = std::move(alg);
}

int SettingsDialog::showModal() {
    return exec();
}

int SettingsDialog::digitsIndex() const {
    return digitsBox->currentIndex();
}

// The number travels as item data, so portItemNumber() does not depend on the wording of the text.
void SettingsDialog::addPortItem(const std::string& text, std::uint8_t port) {
    portBox->addItem(QString::fromStdString(text), static_cast<int>(port));
}

int SettingsDialog::portItemCount() const {
    return portBox->count();
}

std::uint8_t SettingsDialog::portItemNumber(int index) const {
    // An item without a number, or none at index, carries no port.
    bool ok = false;
    const int port = portBox->itemData(index).toInt(&ok);
    return ok && port >= 0 && port <= 0xFF ? static_cast<std::uint8_t>(port) : 0;
}

int SettingsDialog::portIndex() const {
    return portBox->currentIndex();
}

// Does not run portChanged(), which is connected to the operator's choice. A caller that sets the
// port here also has to set the enabled states through the setters below.
void SettingsDialog::setPortIndex(int index) {
    // An index outside the list selects nothing.
    portBox->setCurrentIndex(index >= 0 && index < portBox->count() ? index : -1);
}

void SettingsDialog::setPolarityEnabled(bool enabled) {
    polarityBox->setEnabled(enabled);
}

int SettingsDialog::polarityIndex() const {
    return polarityBox->currentIndex();
}

void SettingsDialog::setPolarityIndex(int index) {
    polarityBox->setCurrentIndex(index >= 0 && index < polarityBox->count() ? index : -1);
}

int SettingsDialog::startLineIndex() const {
    return startLineBox->currentIndex();
}

// As with the port, this leaves the start polarity list's enabled state alone;
// setStartPolarityEnabled() sets it.
void SettingsDialog::setStartLineIndex(int index) {
    startLineBox->setCurrentIndex(index >= 0 && index < startLineBox->count() ? index : -1);
}

void SettingsDialog::setStartLineEnabled(bool enabled) {
    startLineBox->setEnabled(enabled);
}

int SettingsDialog::startPolarityIndex() const {
    return startPolarityBox->currentIndex();
}

void SettingsDialog::setStartPolarityIndex(int index) {
    startPolarityBox->setCurrentIndex(index >= 0 && index < startPolarityBox->count() ? index : -1);
}

void SettingsDialog::setStartPolarityEnabled(bool enabled) {
    startPolarityBox->setEnabled(enabled);
}

// Zero or a negative port unchecks the group. The spin box clamps the rest to its range, so 80
// shows as 1024, and livePort() then returns 1024 as well.
void SettingsDialog::setLivePort(int port) {
    liveGroup->setChecked(port > 0);
    livePortBox->setValue(port > 0 ? port : kDefaultLivePort);
}

int SettingsDialog::livePort() const {
    return liveGroup->isChecked() ? livePortBox->value() : 0;
}

// Polarity 0 is valid and leaves the list enabled; -1 locks it. The other lists keep the state the
// caller or the handlers gave them.
void SettingsDialog::prepareShow() {
    portBox->setEnabled(!polarity_ || polarity_() >= 0);
}

// Index 0 gives accuracy 2, index 2 gives 0. Abbrechen triggers no further call, so going back to
// the earlier format is up to the caller.
void SettingsDialog::digitsChanged() {
    if (preview_)
        preview_(2 - digitsIndex());
}

// Both "Keine" (0) and no selection (-1) count as no port. startLineChanged() must come last,
// because it reads the enabled state just given to the start line's list.
void SettingsDialog::portChanged() {
    const bool port = portIndex() > 0;
    polarityBox->setEnabled(port);
    startLineBox->setEnabled(port);
    startLineChanged();
}

void SettingsDialog::startLineChanged() {
    // The start line's list tells whether a port is chosen, as the operator's choice or the
    // caller's preparation last set it.
    startPolarityBox->setEnabled(startLineBox->isEnabled() && startLineIndex() > 0);
}

// QDialog's own version would return 0, which is neither of this dialog's results. Because
// kCancelResult is 2, Qt emits finished() but not rejected(), so a listener must use finished() or
// the return value.
void SettingsDialog::reject() {
    done(kCancelResult);
}

void SettingsDialog::showEvent(QShowEvent* event) {
    prepareShow();
    // Centred over the main window at every showing, not only the first; kept on its screen so
    // that a main window pushed partly off the desktop cannot hide the dialog.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    // Without a parent the dialog is centred on the primary screen. If there is no screen at all,
    // the position is left to Qt.
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect desk = screen->availableGeometry();
        QRect area(QPoint(), size());
        area.moveCenter(owner ? owner->geometry().center() : desk.center());
        // On a desktop from 0 to 1920 a 197 px wide dialog may start anywhere from 0 to 1723. The
        // max() matters on a desktop narrower than the dialog: at 150 px the upper bound would be
        // -47, below the lower one, which std::clamp does not allow, so the dialog is put at the
        // left edge.
        area.moveLeft(std::clamp(area.left(), desk.left(),
                                 std::max(desk.left(), desk.left() + desk.width() - area.width())));
        area.moveTop(std::clamp(area.top(), desk.top(),
                                std::max(desk.top(), desk.top() + desk.height() - area.height())));
        setGeometry(area);
    }
    QDialog::showEvent(event);
}

void SettingsDialog::setFinishAssign(bool on) {
    finishAssignBox->setChecked(on);
}

bool SettingsDialog::finishAssign() const {
    return finishAssignBox->isChecked();
}

// The field cuts a name longer than kEventNameMaxLength, so eventName() can return less than was
// set here.
void SettingsDialog::setEventName(const std::string& name) {
    eventNameBox->setText(QString::fromStdString(name));
}

std::string SettingsDialog::eventName() const {
    return eventNameBox->text().trimmed().toStdString();
}

// Three outcomes: an empty field is a valid "none" and gives -1, text that cannot be used gives
// nullopt, and the rest gives seconds since midnight. A parsed 36000000 ms becomes 36000, while
// 36000500 ms is refused for its remainder of 500.
std::optional<std::int32_t> SettingsDialog::typedFirstStart() const {
    const std::string text = firstStartBox->text().trimmed().toStdString();
    if (text.empty())
        return -1;
    // Stored in whole seconds: tenths would be lost.
    const std::optional<std::int32_t> ms = parseTimeOfDay(text);
    if (!ms || *ms % 1000 != 0)
        return std::nullopt;
    return *ms / 1000;
}

// A first start outside 0 to 86399 s leaves the field empty. Checking the range before multiplying
// keeps the milliseconds at 86399000 or less. The spin boxes clamp values outside their own
// ranges.
void SettingsDialog::setSchedule(const ScheduleSettings& schedule) {
    firstStartBox->setText(schedule.firstStart >= 0 && schedule.firstStart < 24 * 60 * 60
                               ? QString::fromStdString(formatTimeOfDay(schedule.firstStart * 1000))
                               : QString());
    startIntervalBox->setValue(schedule.interval);
    startModeBox->setCurrentIndex(static_cast<int>(schedule.mode));
    windowBeforeBox->setValue(schedule.windowBefore);
    windowAfterBox->setValue(schedule.windowAfter);
    // Called directly because Qt sends no change signal when the new value equals the old one.
    firstStartEdited();
    startModeChanged();
}

// Meant to be read after OK. Text that is no valid start falls back to -1, the same as an empty
// field, and a mode list without a selection (-1) is clamped to the first mode.
ScheduleSettings SettingsDialog::schedule() const {
    ScheduleSettings s;
    s.firstStart = typedFirstStart().value_or(-1);
    s.interval = startIntervalBox->value();
    s.mode = static_cast<StartMode>(std::clamp(startModeBox->currentIndex(), 0, 2));
    s.windowBefore = windowBeforeBox->value();
    s.windowAfter = windowAfterBox->value();
    return s;
}

// The flag is stored first because both calls at the end read it. Locking enables OK again even if
// the first start holds unusable text, and unlocking checks that text anew.
void SettingsDialog::setScheduleEditable(bool editable) {
    scheduleEditable_ = editable;
    // The group's children keep their own states (the window's boxes) for when it comes back.
    scheduleGroup->setEnabled(editable);
    showScheduleTips();
    firstStartEdited();
}

bool SettingsDialog::scheduleEditable() const {
    return scheduleEditable_;
}

void SettingsDialog::showScheduleTips() {
    if (!scheduleEditable_) {
        const QString locked = QStringLiteral(
            "Während des Rennens gesperrt: der Startplan lässt sich vor dem ersten Start und "
            "nach RESET ändern");
        // The boxes get the text as well as the group, since a tooltip of their own would be shown
        // in place of the group's.
        for (QWidget* w :
             std::initializer_list<QWidget*>{scheduleGroup, firstStartBox, startIntervalBox,
                                             startModeBox, windowBeforeBox, windowAfterBox})
            w->setToolTip(locked);
        return;
    }
    // Clears the lock message, which the group's captions would otherwise go on showing, as they
    // have no tooltip of their own.
    scheduleGroup->setToolTip(QString());
    firstStartBox->setToolTip(QStringLiteral(
        "Uhrzeit des ersten Starts (hh:mm:ss); leer: keiner. Wer in der Teilnehmerliste keine "
        "Startzeit hat, bekommt sie daraus und aus dem Startabstand, in der Folge der Liste"));
    startIntervalBox->setToolTip(
        QStringLiteral("Sekunden zwischen zwei geplanten Starts; keiner: jeder braucht eine "
                       "Startzeit in der Teilnehmerliste"));
    startModeBox->setToolTip(QStringLiteral(
        "frei: Start wie bisher von Hand oder mit der Startlichtschranke; nach Plan: das "
        "Programm startet jeden zu seiner geplanten Zeit; Startfenster: die "
        "Startlichtschranke startet den, in dessen Startfenster sie auslöst"));
    const QString window = QStringLiteral(
        "Sekunden vor und nach der geplanten Startzeit, in denen die Startlichtschranke den "
        "Fahrer startet (nur im Startmodus Startfenster)");
    windowBeforeBox->setToolTip(window);
    windowAfterBox->setToolTip(window);
}

// Runs at each change of the text, so OK can go off and on while a time is being typed. Enter does
// nothing meanwhile, because the default button it would press is disabled.
void SettingsDialog::firstStartEdited() {
    // A start that is no time of day is not taken: OK waits for a right one or an empty field.
    // With the schedule locked the field is not the operator's, and OK stays as it is.
    okButton->setEnabled(!scheduleEditable_ || typedFirstStart().has_value());
}

// The window boxes keep their values while disabled, and schedule() returns them in the other
// modes too.
void SettingsDialog::startModeChanged() {
    const bool window = startModeBox->currentIndex() == static_cast<int>(StartMode::Window);
    for (QWidget* w : std::initializer_list<QWidget*>{windowBeforeLabel, windowBeforeBox,
                                                      windowAfterLabel, windowAfterBox})
        w->setEnabled(window);
}
