#include "gui/RaceWindow.h"

#include "gui/widgets/ClockPanel.h"
#include "gui/widgets/ColorButton.h"
#include "gui/widgets/ElidedLabel.h"
#include "gui/widgets/Led.h"
#include "gui/widgets/OpenFinishList.h"
#include "gui/widgets/ProtocolGrid.h"
#include "gui/widgets/QtColor.h"
#include "gui/widgets/StartNoticeList.h"
#include "gui/widgets/StartNumberComboBox.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <functional>

// The main window's controls: their construction, fixed pixel layout and geometry on resize.

namespace {
constexpr int kTopBarHeight = 33;
constexpr int kLeftWidth = 446;
// Distances kept to the bottom and right edges by the anchored controls, from the layout at the
// minimum client size.
constexpr int kLeftPanelMinHeight = RaceWindow::kMinClientHeight - kTopBarHeight - 2;
constexpr int kButtonTop = 277;
constexpr int kProtocolMinWidth = RaceWindow::kMinClientWidth - kLeftWidth - 2;
// The open finish times below the protocol, while any wait: a heading and two lines of times.
constexpr int kOpenFinishHeight = 74;
// The selected competitor. Where the buttons sit close below the number box (the minimum height)
// his name and, below it, his category and club share the room right of the box, in small
// type; where the window is taller, they take a line each across the panel below the box.
constexpr int kRiderLeft = 240;
constexpr int kRiderWidth = kLeftWidth - kRiderLeft - 3;
constexpr int kRiderNameTop = 240;
constexpr int kRiderNameHeight = 18;
constexpr int kRiderDetailHeight = 16;
constexpr int kRiderDetailGap = 8;
constexpr int kRiderLineLeft = 22;
constexpr int kRiderLineWidth = kLeftWidth - kRiderLineLeft - 3;
constexpr int kRiderLinesTop = 280;
constexpr int kRiderLineHeight = 24;
constexpr int kRiderLinesBottomGap = 6;
// The departure beside the name, and what it leaves the name at least.
constexpr int kDepartureGap = 6;
constexpr int kNameMinWidth = 60;
// The next start below the protocol's heading; its countdown at the right keeps its width.
constexpr int kNextStartHeight = 24;
constexpr int kCountdownWidth = 96;

// Sizes are in pixels, not points, so the text does not grow with the screen's DPI and keeps
// fitting the fixed geometries.
QFont pixelFont(const char* family, int pixels, bool bold = false) {
    QFont f(QString::fromLatin1(family));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// A child widget normally lets its parent's background show through; the palette colour is painted
// only because auto-fill is switched on as well.
void fillWith(QWidget* w, Color color) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, toQColor(color));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// A caption with "&" keeps its underlined letter, but the shortcut belongs to the hidden menu:
// a second owner of the same key would make Qt ignore both.
void dropMnemonic(QPushButton* b) {
    // QPushButton takes the shortcut from the "&" whenever its text is set, so this must come
    // after the caption. A later setText with an "&" would bring the shortcut back.
    b->setShortcut(QKeySequence());
}

// Clickable label: the logo, the live results' address.
class ClickLabel : public QLabel {
public:
    ClickLabel(const QString& text, QWidget* parent, std::function<void()> onClick)
        : QLabel(text, parent), onClick_(std::move(onClick)) {}

protected:
    // Acts on the press, not the release. The event is not passed on to QLabel and stays accepted,
    // so presses of other buttons end here too, without effect.
    void mousePressEvent(QMouseEvent* e) override {
        if (onClick_ && e->button() == Qt::LeftButton)
            onClick_();
    }

private:
    // A plain callback instead of a signal: the class has no Q_OBJECT and so needs no moc step. It
    // may be empty, which the press handler checks.
    std::function<void()> onClick_;
};

// The position is relative to the parent, and icon is the bare file name inside the resource
// folder. The hint is read as UTF-8 because some hints have umlauts. Without a focus policy, a
// click leaves the keyboard focus where it was.
QToolButton* pictureButton(QWidget* parent, const char* name, const char* icon, const char* hint,
                           int left, int top, int height = 36) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(left, top, 36, height);
    b->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QString::fromLatin1(icon))));
    b->setIconSize(QSize(28, 28));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolTip(QString::fromUtf8(hint));
    return b;
}
} // namespace

void RaceWindow::buildWidgets() {
    // The icons live in this static library; the linker would drop their registration.
    Q_INIT_RESOURCE(icons);
    setObjectName(QStringLiteral("raceWindow"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/racetimer.svg")));
    setFont(pixelFont("MS Sans Serif", 11));
    central_ = new QWidget(this);
    setCentralWidget(central_);
    // The minimum keeps the arithmetic in layoutControls in range: buttonTop does not fall below
    // 277 and rightShift does not become negative.
    setMinimumSize(kMinClientWidth, kMinClientHeight);
    resize(kMinClientWidth, kMinClientHeight);

    // The order matters: buildLeftPanel creates bodyPanel, which buildProtocolPanel uses as a
    // parent.
    buildTopBar();
    buildLeftPanel();
    buildProtocolPanel();
}

void RaceWindow::buildTopBar() {
    topBar = new QFrame(central_);
    topBar->setObjectName(QStringLiteral("topBar"));
    // Children without a font of their own inherit this one, here the help and settings buttons.
    topBar->setFont(pixelFont("MS Sans Serif", 16, true));

    helpButton = new QPushButton(QStringLiteral("H&ilfe"), topBar);
    helpButton->setObjectName(QStringLiteral("helpButton"));
    helpButton->setGeometry(4, 4, 51, 26);
    helpButton->setToolTip(QStringLiteral("Alt+I"));
    helpButton->setCursor(Qt::PointingHandCursor);
    helpButton->setFocusPolicy(Qt::NoFocus);
    dropMnemonic(helpButton);

    settingsButton = new QPushButton(QStringLiteral("&Einstellungen"), topBar);
    settingsButton->setObjectName(QStringLiteral("settingsButton"));
    settingsButton->setGeometry(60, 4, 120, 26);
    settingsButton->setToolTip(QStringLiteral("Alt+E"));
    settingsButton->setCursor(Qt::PointingHandCursor);
    settingsButton->setFocusPolicy(Qt::NoFocus);
    dropMnemonic(settingsButton);

    // The maker's logo: two coloured parts over black shadows, then a small grey suffix.
    const QFont big = pixelFont("Arial", 27, true);
    const QFont small = pixelFont("Arial", 19, true);
    // Left edge of the next logo part. addPart captures it by reference and moves it on by the
    // text width: if the first text were 50 pixels wide, the second would start at 246.
    int x = 196;
    auto addPart = [&](const QString& text, const QColor& color, const QFont& font, bool shadow) {
        const int w = QFontMetrics(font).horizontalAdvance(text);
        // The 27 has to match the pixel size of the big font; otherwise the big parts would also
        // start 9 pixels down, like the suffix.
        const int top = font.pixelSize() == 27 ? 0 : 9;
        // The shadow is created before its text because later siblings are stacked on top. It lies
        // 2 pixels right and 1 pixel down.
        if (shadow) {
            auto* s = new QLabel(text, topBar);
            s->setFont(font);
            s->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
            s->setGeometry(x + 2, top + 1, w + 2, 32);
            logo_.append(s);
        }
        auto* l = new ClickLabel(text, topBar, [this] { emit logoClicked(); });
        l->setFont(font);
        l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
        l->setGeometry(x, top, w + 2, 32);
        l->setCursor(Qt::PointingHandCursor);
        // The last entry must be the rightmost part, since layoutControls measures the room for
        // the live address from it.
        logo_.append(l);
        x += w;
    };
    addPart(QStringLiteral("Quil"), QColor(255, 0, 0), big, true);
    addPart(QStringLiteral("let"), QColor(0, 160, 0), big, true);
    addPart(QStringLiteral(".de"), QColor(128, 128, 128), small, false);

    // Between the logo and the date; shown only while the live results are served.
    liveAddressLabel = new ClickLabel({}, topBar, [this] { openLiveQr(); });
    liveAddressLabel->setObjectName(QStringLiteral("liveAddressLabel"));
    liveAddressLabel->setFont(pixelFont("MS Sans Serif", 13));
    // Plain text shows the address literally; Qt would otherwise guess whether it is rich text.
    liveAddressLabel->setTextFormat(Qt::PlainText);
    liveAddressLabel->setStyleSheet(
        QStringLiteral("QLabel { color: #0000c0; text-decoration: underline; }"));
    liveAddressLabel->setCursor(Qt::PointingHandCursor);
    liveAddressLabel->hide();

    dateLabel = new QLabel(QStringLiteral("00:00"), topBar);
    dateLabel->setObjectName(QStringLiteral("dateLabel"));
    dateLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    dateLabel->setLineWidth(2);
    dateLabel->setAlignment(Qt::AlignCenter);
    dateLabel->setFont(pixelFont("Arial Narrow", 24));
    dateLabel->setStyleSheet(QStringLiteral("QLabel { background: black; color: silver; }"));
}

void RaceWindow::buildLeftPanel() {
    bodyPanel = new QFrame(central_);
    bodyPanel->setObjectName(QStringLiteral("bodyPanel"));
    bodyPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bodyPanel->setLineWidth(1);

    leftPanel = new QFrame(bodyPanel);
    leftPanel->setObjectName(QStringLiteral("leftPanel"));
    leftPanel->setFont(pixelFont("Arial", 19, true));
    fillWith(leftPanel, Colors::ButtonShadow);

    clockOwner = new QWidget(leftPanel);
    clockOwner->setObjectName(QStringLiteral("clockOwner"));
    clockOwner->setGeometry(0, 0, kLeftWidth, 237);
    clockPanel = new ClockPanel(clockOwner);
    clockPanel->setObjectName(QStringLiteral("clockPanel"));

    loadListButton =
        pictureButton(leftPanel, "loadListButton", "loadlist", "Datenbank laden", 22, 243);
    loadListButton->setFixedSize(60, 30);
    loadListButton->setIconSize(QSize(26, 26));

    numberLabel = new QLabel(QStringLiteral("Nr.:"), leftPanel);
    numberLabel->setObjectName(QStringLiteral("numberLabel"));
    numberLabel->setGeometry(100, 246, 33, 22);
    numberLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    startNumberBox = new StartNumberComboBox(leftPanel);
    startNumberBox->setObjectName(QStringLiteral("startNumberBox"));
    startNumberBox->setGeometry(138, 242, 95, 30);

    auto riderLabel = [this](const char* name) {
        auto* l = new ElidedLabel(leftPanel);
        l->setObjectName(QString::fromLatin1(name));
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return l;
    };
    riderNameLabel = riderLabel("riderNameLabel");
    riderCategoryLabel = riderLabel("riderCategoryLabel");
    riderClubLabel = riderLabel("riderClubLabel");
    departureLabel = new QLabel(leftPanel);
    departureLabel->setObjectName(QStringLiteral("departureLabel"));
    departureLabel->setAlignment(Qt::AlignCenter);
    departureLabel->hide();

    startButton = new ColorButton(QStringLiteral("START"), leftPanel);
    startButton->setObjectName(QStringLiteral("startButton"));
    startButton->setToolTip(QStringLiteral("F5"));
    stopButton = new ColorButton(QStringLiteral("STOPP"), leftPanel);
    stopButton->setObjectName(QStringLiteral("stopButton"));
    stopButton->setToolTip(QStringLiteral("F9"));
    stopButton->setFocusPolicy(Qt::ClickFocus);
    endButton = new ColorButton(QStringLiteral("ENDE"), leftPanel);
    endButton->setObjectName(QStringLiteral("endButton"));
    // Ending the race cannot be taken back: a stray right press or a press dragged off must not
    // do it, so ENDE waits for a proper click (or Space or Enter while it has the focus).
    endButton->setActsOnPress(false);
    endButton->setAutoDefault(true);
    resetButton = new ColorButton(QStringLiteral("00:00"), leftPanel);
    resetButton->setObjectName(QStringLiteral("resetButton"));
    resetButton->setAutoDefault(true);

    startLed = new Led(leftPanel);
    startLed->setObjectName(QStringLiteral("startLed"));
    startLed->hide();
    stopLed = new Led(leftPanel);
    stopLed->setObjectName(QStringLiteral("stopLed"));
    stopLed->hide();

    setTabOrder(startNumberBox, startButton);
    setTabOrder(startButton, endButton);
    setTabOrder(endButton, resetButton);
}

void RaceWindow::buildProtocolPanel() {
    protocolPanel = new QFrame(bodyPanel);
    protocolPanel->setObjectName(QStringLiteral("protocolPanel"));

    protocolHeading = new QLabel(QStringLiteral("Protokoll"), protocolPanel);
    protocolHeading->setObjectName(QStringLiteral("protocolHeading"));
    protocolHeading->setAlignment(Qt::AlignCenter);
    protocolHeading->setFont(pixelFont("MS Sans Serif", 19));
    fillWith(protocolHeading, Colors::ButtonShadow);

    loadButton = pictureButton(protocolHeading, "loadButton", "load", "Protokoll öffnen", 4, 3);
    saveButton =
        pictureButton(protocolHeading, "saveButton", "save", "Protokoll speichern unter", 44, 3);
    printButton =
        pictureButton(protocolHeading, "printButton", "print", "Protokoll drucken", 84, 3);
    wordButton = pictureButton(protocolHeading, "wordButton", "word", "Datei in MS Word", 216, 3);
    spreadsheetButton =
        pictureButton(protocolHeading, "spreadsheetButton", "excel", "Datei in MS Excel", 256, 3);
    htmlButton = pictureButton(protocolHeading, "htmlButton", "html", "Als Webseite", 296, 3, 37);
    for (QToolButton* b : {saveButton, printButton, wordButton, spreadsheetButton, htmlButton})
        b->setEnabled(false);

    protocolGrid = new ProtocolGrid(table_, errors_, protocolPanel);
    protocolGrid->setObjectName(QStringLiteral("protocolGrid"));

    openFinishList = new OpenFinishList(protocolPanel);
    openFinishList->setObjectName(QStringLiteral("openFinishList"));
    openFinishList->hide();

    nextStartPanel = new QFrame(protocolPanel);
    nextStartPanel->setObjectName(QStringLiteral("nextStartPanel"));
    nextStartPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    nextStartPanel->setStyleSheet(
        QStringLiteral("QFrame#nextStartPanel { background: #000000; } QLabel { color: #ffff00; "
                       "background: transparent; }"));
    nextStartLabel = new ElidedLabel(nextStartPanel);
    nextStartLabel->setObjectName(QStringLiteral("nextStartLabel"));
    nextStartLabel->setFont(pixelFont("Arial", 14, true));
    nextStartLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    nextStartCountdown = new QLabel(nextStartPanel);
    nextStartCountdown->setObjectName(QStringLiteral("nextStartCountdown"));
    nextStartCountdown->setFont(pixelFont("Arial", 16, true));
    nextStartCountdown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    nextStartPanel->hide();

    startNoticeList = new StartNoticeList(protocolPanel);
    startNoticeList->setObjectName(QStringLiteral("startNoticeList"));
    startNoticeList->hide();
}

void RaceWindow::layoutControls() {
    // No menu bar or status bar shows, so the client area is the whole window.
    const int w = width();
    const int h = height();
    topBar->setGeometry(0, 0, w, kTopBarHeight);
    dateLabel->setGeometry(w - (kMinClientWidth - 560), 1, 222, 32);
    const int liveLeft = logo_.last()->geometry().right() + 8;
    liveAddressLabel->setGeometry(liveLeft, 0, dateLabel->x() - 6 - liveLeft, kTopBarHeight);
    fitLiveAddress();
    bodyPanel->setGeometry(0, kTopBarHeight, w, h - kTopBarHeight);
    const int innerH = bodyPanel->height() - 2;
    leftPanel->setGeometry(1, 1, kLeftWidth, innerH);
    const int buttonTop = innerH - (kLeftPanelMinHeight - kButtonTop);
    startButton->setGeometry(4, buttonTop, 101, 42);
    stopButton->setGeometry(138, buttonTop, 95, 42);
    endButton->setGeometry(266, buttonTop, 95, 42);
    resetButton->setGeometry(367, buttonTop, 76, 42);
    layoutRider();
    const int protocolW = bodyPanel->width() - 2 - kLeftWidth;
    protocolPanel->setGeometry(1 + kLeftWidth, 1, protocolW, innerH);
    protocolHeading->setGeometry(0, 0, protocolW, 41);
    const int rightShift = protocolW - kProtocolMinWidth;
    wordButton->move(216 + rightShift, 3);
    spreadsheetButton->move(256 + rightShift, 3);
    htmlButton->move(296 + rightShift, 3);
    // The next start takes a line below the heading while someone waits for it; open finish
    // times, then open start times and missed windows take the protocol's lower part.
    const int nextH = nextStartPanel->isHidden() ? 0 : kNextStartHeight;
    nextStartPanel->setGeometry(0, 41, protocolW, nextH);
    const int countdownLeft = protocolW - 2 - kCountdownWidth;
    nextStartCountdown->setGeometry(countdownLeft, 1, kCountdownWidth - 4, nextH - 2);
    nextStartLabel->setGeometry(6, 1, countdownLeft - 6 - 4, nextH - 2);
    const int openH = openFinishList->isHidden() ? 0 : kOpenFinishHeight;
    const int noticeH = startNoticeList->isHidden() ? 0 : startNoticeList->wantedHeight();
    const int gridTop = 41 + nextH;
    protocolGrid->setGeometry(0, gridTop, protocolW, innerH - gridTop - openH - noticeH);
    openFinishList->setGeometry(0, innerH - openH - noticeH, protocolW, openH);
    startNoticeList->setGeometry(0, innerH - noticeH, protocolW, noticeH);
}

void RaceWindow::layoutRider() {
    const bool lines =
        startButton->y() - kRiderLinesBottomGap - kRiderLinesTop >= 3 * kRiderLineHeight;
    if (lines) {
        riderNameLabel->setFont(pixelFont("Arial", 19, true));
        riderCategoryLabel->setFont(pixelFont("Arial", 16, true));
        riderClubLabel->setFont(pixelFont("Arial", 16));
        departureLabel->setFont(pixelFont("Arial", 16, true));
        int top = kRiderLinesTop;
        for (ElidedLabel* l : {riderNameLabel, riderCategoryLabel, riderClubLabel}) {
            l->setGeometry(kRiderLineLeft, top, kRiderLineWidth, kRiderLineHeight);
            top += kRiderLineHeight;
        }
        placeDeparture(kRiderLineLeft, kRiderLinesTop, kRiderLineWidth, kRiderLineHeight);
        return;
    }
    riderNameLabel->setFont(pixelFont("Arial", 15, true));
    riderCategoryLabel->setFont(pixelFont("Arial", 12, true));
    riderClubLabel->setFont(pixelFont("Arial", 12));
    departureLabel->setFont(pixelFont("Arial", 12, true));
    riderNameLabel->setGeometry(kRiderLeft, kRiderNameTop, kRiderWidth, kRiderNameHeight);
    placeDeparture(kRiderLeft, kRiderNameTop, kRiderWidth, kRiderNameHeight);
    // The category first, as wide as it needs up to three fifths of the line; the club takes the
    // rest. Both cut a text that does not fit, so neither reaches over the other.
    const QString category = riderCategoryLabel->text();
    const int categoryW =
        category.isEmpty()
            ? 0
            : std::min(riderCategoryLabel->fontMetrics().horizontalAdvance(category) + 1,
                       kRiderWidth * 3 / 5);
    const int detailTop = kRiderNameTop + kRiderNameHeight;
    riderCategoryLabel->setGeometry(kRiderLeft, detailTop, categoryW, kRiderDetailHeight);
    const int clubLeft = kRiderLeft + (categoryW > 0 ? categoryW + kRiderDetailGap : 0);
    riderClubLabel->setGeometry(clubLeft, detailTop, kRiderLeft + kRiderWidth - clubLeft,
                                kRiderDetailHeight);
}

void RaceWindow::placeDeparture(int left, int top, int width, int height) {
    if (departureLabel->isHidden())
        return;
    // At the line's right end, as wide as its text; the name gives way, down to a few letters.
    const int w =
        std::min(departureLabel->fontMetrics().horizontalAdvance(departureLabel->text()) + 8,
                 width - kNameMinWidth - kDepartureGap);
    departureLabel->setGeometry(left + width - w, top, w, height);
    riderNameLabel->setGeometry(left, top, width - w - kDepartureGap, height);
}

void RaceWindow::fitControls() {
    // The LEDs stand 3 pixels right of their buttons: START ends at 4 + 101 = 105 and STOPP at 138
    // + 95 = 233. Changing a button's left edge or width in layoutControls means changing these
    // numbers too.
    startLed->move(108, startButton->y() + 13);
    stopLed->move(236, stopButton->y() + 13);
    protocolGrid->resetColumnWidths();
}
