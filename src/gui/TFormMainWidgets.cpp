/*
 * Builds the main window's controls and keeps their pixel positions in step with the window size.
 * buildWidgets creates the central widget and then the three areas; buildLeftPanel must run before
 * buildProtocolPanel because it creates bodyPanel, the parent of both columns. layoutControls
 * derives whatever depends on the window size from the current width and height. FormResize then
 * reads those results to place the LEDs and spread the table columns, so it needs layoutControls
 * to have run first. Qt's parent links own the widgets, so nothing is deleted here.
 */
#include "gui/TFormMain.h"

#include "base/Cp1252.h"
#include "gui/widgets/QtColor.h"
#include "gui/widgets/TBitBtnWithColor.h"
#include "gui/widgets/TLed.h"
#include "gui/widgets/TPanelTimer.h"
#include "gui/widgets/TSortGrid.h"
#include "gui/widgets/TStartNumberCombo.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include <functional>

// The main window's controls: their construction, fixed pixel layout and geometry on resize.

namespace {
constexpr int kTopBarHeight = 33;
constexpr int kLeftWidth = 446;
// Distances kept to the bottom and right edges by the anchored controls, from the layout at the
// minimum client size.
constexpr int kLeftPanelMinHeight = TFormMain::kMinClientHeight - kTopBarHeight - 2;
// Top of the START row inside PanelLeft at the minimum window height. The row above it ends at 273
// (sbLoadList, 243 + 30), which leaves a gap of 4 px.
constexpr int kButtonTop = 277;
// The 2 stands for bodyPanel's frame, one pixel on each side; layoutControls subtracts the same 2.
constexpr int kProtocolMinWidth = TFormMain::kMinClientWidth - kLeftWidth - 2;

// The size is set in pixels, not points, so that text keeps its proportion to the fixed pixel
// layout whatever the screen's DPI.
QFont pixelFont(const char* family, int pixels, bool bold = false) {
    QFont f(QString::fromLatin1(family));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// Child widgets do not paint their own background by default, so the palette colour alone would
// stay invisible; autoFillBackground makes Qt paint it.
void fillWith(QWidget* w, TColor color) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, ToQColor(color));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// A caption with "&" keeps its underlined letter, but the shortcut belongs to the hidden menu:
// a second owner of the same key would make Qt ignore both.
void dropMnemonic(QPushButton* b) {
    // Qt derives the shortcut from the "&" whenever the text is set. This must therefore come
    // after the caption, and again after any later setText.
    b->setShortcut(QKeySequence());
}

// Clickable label for the logo.
class LogoLabel : public QLabel {
public:
    // The callback may be empty; mousePressEvent tests it before calling.
    LogoLabel(const QString& text, QWidget* parent, std::function<void()> onClick)
        : QLabel(text, parent), onClick_(std::move(onClick)) {}

protected:
    // Acts on the press itself, without waiting for the release, and only for the left button.
    void mousePressEvent(QMouseEvent* e) override {
        if (onClick_ && e->button() == Qt::LeftButton)
            onClick_();
    }

private:
    std::function<void()> onClick_;
};

// Takes the bare icon name: "load" becomes ":/icons/load.svg". The hint is converted with
// FromCp1252, so it has to be passed in that encoding. The width is fixed at 36 px and only the
// height can vary.
QToolButton* pictureButton(QWidget* parent, const char* name, const char* icon, const char* hint,
                           int left, int top, int height = 36) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(left, top, 36, height);
    b->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QString::fromLatin1(icon))));
    b->setIconSize(QSize(28, 28));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolTip(FromCp1252(hint));
    return b;
}
} // namespace

void TFormMain::buildWidgets() {
    // The icons live in this static library; the linker would drop their registration.
    Q_INIT_RESOURCE(icons);
    setObjectName(QStringLiteral("FormMain"));
    // Needs the resource registration above; before it the ":/icons/" path would find nothing.
    setWindowIcon(QIcon(QStringLiteral(":/icons/racetimer.svg")));
    setFont(pixelFont("MS Sans Serif", 11));
    central_ = new QWidget(this);
    setCentralWidget(central_);
    setMinimumSize(kMinClientWidth, kMinClientHeight);
    resize(kMinClientWidth, kMinClientHeight);

    buildTopBar();
    buildLeftPanel();
    buildProtocolPanel();
}

void TFormMain::buildTopBar() {
    topBar = new QFrame(central_);
    topBar->setObjectName(QStringLiteral("Panel1"));
    // The children inherit this font unless they set their own, so bHelp and bCFG get it while the
    // logo parts and PanelDate do not.
    topBar->setFont(pixelFont("MS Sans Serif", 16, true));

    bHelp = new QPushButton(QStringLiteral("H&ilfe"), topBar);
    bHelp->setObjectName(QStringLiteral("bHelp"));
    bHelp->setGeometry(4, 4, 51, 26);
    bHelp->setToolTip(QStringLiteral("Alt+I"));
    bHelp->setCursor(Qt::PointingHandCursor);
    // A click on this button leaves the keyboard focus where it was, for instance in the start
    // number box.
    bHelp->setFocusPolicy(Qt::NoFocus);
    dropMnemonic(bHelp);

    bCFG = new QPushButton(QStringLiteral("&Einstellungen"), topBar);
    bCFG->setObjectName(QStringLiteral("bCFG"));
    bCFG->setGeometry(60, 4, 120, 26);
    bCFG->setToolTip(QStringLiteral("Alt+E"));
    bCFG->setCursor(Qt::PointingHandCursor);
    bCFG->setFocusPolicy(Qt::NoFocus);
    dropMnemonic(bCFG);

    // The maker's logo: two coloured parts over black shadows, then a small grey suffix.
    const QFont big = pixelFont("Arial", 27, true);
    const QFont small = pixelFont("Arial", 19, true);
    int x = 196;
    // Places one piece of the logo at x and moves x on by the text's width, so the calls must run
    // from left to right. "Quil" starts at 196, its shadow at 198 and one pixel lower, and "let"
    // starts at 196 plus the width of "Quil". The smaller font is set 9 px lower to bring its foot
    // nearer to that of the large letters.
    auto addPart = [&](const QString& text, const QColor& color, const QFont& font, bool shadow) {
        const int w = QFontMetrics(font).horizontalAdvance(text);
        const int top = font.pixelSize() == 27 ? 0 : 9;
        if (shadow) {
            // The shadow is created before its coloured label because later siblings are stacked
            // on top.
            auto* s = new QLabel(text, topBar);
            s->setFont(font);
            s->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
            s->setGeometry(x + 2, top + 1, w + 2, 32);
            logo_.append(s);
        }
        auto* l = new LogoLabel(text, topBar, [this] { LogoClick(); });
        l->setFont(font);
        l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
        l->setGeometry(x, top, w + 2, 32);
        l->setCursor(Qt::PointingHandCursor);
        logo_.append(l);
        x += w;
    };
    addPart(QStringLiteral("Quil"), QColor(255, 0, 0), big, true);
    addPart(QStringLiteral("let"), QColor(0, 160, 0), big, true);
    addPart(QStringLiteral(".de"), QColor(128, 128, 128), small, false);

    PanelDate = new QLabel(QStringLiteral("00:00"), topBar);
    PanelDate->setObjectName(QStringLiteral("PanelDate"));
    PanelDate->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PanelDate->setLineWidth(2);
    PanelDate->setAlignment(Qt::AlignCenter);
    PanelDate->setFont(pixelFont("Arial Narrow", 24));
    PanelDate->setStyleSheet(QStringLiteral("QLabel { background: black; color: silver; }"));
}

void TFormMain::buildLeftPanel() {
    bodyPanel = new QFrame(central_);
    bodyPanel->setObjectName(QStringLiteral("Panel2"));
    bodyPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bodyPanel->setLineWidth(1);

    PanelLeft = new QFrame(bodyPanel);
    PanelLeft->setObjectName(QStringLiteral("PanelLeft"));
    PanelLeft->setFont(pixelFont("Arial", 19, true));
    fillWith(PanelLeft, Colors::clBtnShadow);

    PanelTimerOwner = new QWidget(PanelLeft);
    PanelTimerOwner->setObjectName(QStringLiteral("PanelTimerOwner"));
    PanelTimerOwner->setGeometry(0, 0, kLeftWidth, 237);
    PanelTimer = new TPanelTimer(PanelTimerOwner);

    sbLoadList = pictureButton(PanelLeft, "sbLoadList", "loadlist", "Datenbank laden", 22, 243);
    // Replaces the 36 by 36 size from pictureButton; the position 22, 243 stays.
    sbLoadList->setFixedSize(60, 30);
    sbLoadList->setIconSize(QSize(26, 26));

    LabelNr = new QLabel(QStringLiteral("Nr.:"), PanelLeft);
    LabelNr->setObjectName(QStringLiteral("LabelNr"));
    LabelNr->setGeometry(100, 246, 33, 22);
    LabelNr->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    cbStartN = new TStartNumberCombo(PanelLeft);
    cbStartN->setGeometry(138, 242, 95, 30);

    bSTART = new TBitBtnWithColor(QStringLiteral("START"), PanelLeft);
    bSTART->setObjectName(QStringLiteral("bSTART"));
    bSTART->setToolTip(QStringLiteral("F5"));
    bSTOP = new TBitBtnWithColor(QStringLiteral("STOPP"), PanelLeft);
    bSTOP->setObjectName(QStringLiteral("bSTOP"));
    bSTOP->setToolTip(QStringLiteral("F9"));
    // STOPP can take the focus by mouse but not by Tab, so it is left out of the tab order below.
    bSTOP->setFocusPolicy(Qt::ClickFocus);
    bEnd = new TBitBtnWithColor(QStringLiteral("ENDE"), PanelLeft);
    bEnd->setObjectName(QStringLiteral("bEnd"));
    // Ending the race cannot be taken back: a stray right press or a press dragged off must not
    // do it, so ENDE waits for a proper click (or Space or Enter while it has the focus).
    bEnd->setActsOnPress(false);
    // Outside a QDialog a push button ignores Enter unless autoDefault is set; bRESET needs it for
    // the same reason.
    bEnd->setAutoDefault(true);
    bRESET = new TBitBtnWithColor(QStringLiteral("00:00"), PanelLeft);
    bRESET->setObjectName(QStringLiteral("bRESET"));
    bRESET->setAutoDefault(true);

    // Both LEDs start hidden and without a position; FormResize places them beside their buttons.
    LedStart = new TLed(PanelLeft);
    LedStart->setObjectName(QStringLiteral("LedStart"));
    LedStart->hide();
    LedStop = new TLed(PanelLeft);
    LedStop->setObjectName(QStringLiteral("LedStop"));
    LedStop->hide();

    // Each call links one pair, so the calls must follow the chain from its start: number box,
    // START, ENDE, 00:00.
    setTabOrder(cbStartN, bSTART);
    setTabOrder(bSTART, bEnd);
    setTabOrder(bEnd, bRESET);
}

void TFormMain::buildProtocolPanel() {
    protocolPanel = new QFrame(bodyPanel);
    protocolPanel->setObjectName(QStringLiteral("Panel3"));

    protocolHeading = new QLabel(QStringLiteral("Protokoll"), protocolPanel);
    protocolHeading->setObjectName(QStringLiteral("Panel4"));
    protocolHeading->setAlignment(Qt::AlignCenter);
    protocolHeading->setFont(pixelFont("MS Sans Serif", 19));
    fillWith(protocolHeading, Colors::clBtnShadow);

    // The buttons are children of the heading, so their coordinates count from its corner. The
    // left three stay put; layoutControls moves the right three with the window's edge.
    sbLoad = pictureButton(protocolHeading, "sbLoad", "load", "", 4, 3);
    sbSave = pictureButton(protocolHeading, "sbSave", "save", "Protokoll speichern unter", 44, 3);
    sbPrint = pictureButton(protocolHeading, "sbPrint", "print", "Protokoll drucken", 84, 3);
    sbWord = pictureButton(protocolHeading, "sbWord", "word", "Datei in MS Word", 216, 3);
    sbExcel = pictureButton(protocolHeading, "sbExcel", "excel", "Datei in MS Excel", 256, 3);
    sbHTML = pictureButton(protocolHeading, "sbHTML", "html", "Als Webseite", 296, 3, 37);
    // sbLoad is not in this list and stays usable from the start; the others have to be enabled
    // elsewhere.
    for (QToolButton* b : {sbSave, sbPrint, sbWord, sbExcel, sbHTML})
        b->setEnabled(false);

    SortGrid1 = new TSortGrid(table_, errors(), protocolPanel);
    SortGrid1->setObjectName(QStringLiteral("SortGrid1"));
}

void TFormMain::layoutControls() {
    // No menu bar or status bar shows, so the client area is the whole window.
    const int w = width();
    const int h = height();
    topBar->setGeometry(0, 0, w, kTopBarHeight);
    // At the minimum width the clock starts at x = 560; in a wider window it keeps the same
    // distance to the right edge.
    PanelDate->setGeometry(w - (kMinClientWidth - 560), 1, 222, 32);
    bodyPanel->setGeometry(0, kTopBarHeight, w, h - kTopBarHeight);
    // bodyPanel's frame takes one pixel at the top and one at the bottom, which is also why its
    // children start at 1, 1.
    const int innerH = bodyPanel->height() - 2;
    PanelLeft->setGeometry(1, 1, kLeftWidth, innerH);
    // Keeps the buttons at a constant distance from the bottom. At the minimum height innerH
    // equals kLeftPanelMinHeight and the result is 277; a window 100 px taller gives 377.
    const int buttonTop = innerH - (kLeftPanelMinHeight - kButtonTop);
    bSTART->setGeometry(4, buttonTop, 101, 42);
    bSTOP->setGeometry(138, buttonTop, 95, 42);
    bEnd->setGeometry(266, buttonTop, 95, 42);
    bRESET->setGeometry(367, buttonTop, 76, 42);
    // The left column has a fixed width, so all additional width goes to the protocol.
    const int protocolW = bodyPanel->width() - 2 - kLeftWidth;
    protocolPanel->setGeometry(1 + kLeftWidth, 1, protocolW, innerH);
    protocolHeading->setGeometry(0, 0, protocolW, 41);
    // Zero at the minimum width. A window 50 px wider moves sbWord from 216 to 266, and the other
    // two by the same 50.
    const int rightShift = protocolW - kProtocolMinWidth;
    sbWord->move(216 + rightShift, 3);
    sbExcel->move(256 + rightShift, 3);
    sbHTML->move(296 + rightShift, 3);
    SortGrid1->setGeometry(0, 41, protocolW, innerH - 41);
}

// Reads the buttons' y and the grid's client width, which are stale until layoutControls has run
// for the new size. START ends at x = 105 and STOPP at 233, so each LED stands 3 px to the right
// of its button.
void TFormMain::FormResize() {
    LedStart->move(108, bSTART->y() + 13);
    LedStop->move(236, bSTOP->y() + 13);
    table_.LayoutColumns(SortGrid1->clientWidth());
}
