/*
 * Tests a ClockPanel that shows two rows of digits and separators, found here by object name.
 * Accuracy decides which fraction cells show and how wide the panel is; the panel colours reach
 * the cells through applyDisplayColors, after which showTime picks the dim or bright colour cell
 * by cell. Painting is checked in two ways: by counting the paint events of the children, and by
 * comparing screen pixels with a panel drawn from scratch. Both need a visible window and a
 * flushed event queue before the result is read.
 */
#include "gui/widgets/ClockPanel.h"
#include "gui/widgets/ClockLabel.h"
#include "gui/widgets/ClockLayout.h"
#include "gui/widgets/QtColor.h"
#include "gui/widgets/SevenSegmentDigit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QRect>
#include <QScreen>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {
// Four different values, so a colour that ends up in the wrong role is noticed: background, race
// clock, leading zeros and competitor clock, in this order.
constexpr Color C1 = 0x101010;
constexpr Color C2 = 0x00C0C0;
constexpr Color C3 = 0x303030;
constexpr Color C4 = 0x00C000;

// Counts paint events per widget while installed as an event filter. Widgets are told apart by
// object name, so each one watched needs its own.
class PaintCounter : public QObject {
public:
    QMap<QString, int> counts;

    // Names of the painted widgets in alphabetical order, comma-separated.
    std::string painted() const { return counts.keys().join(",").toStdString(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++counts[watched->objectName()];
        return QObject::eventFilter(watched, event);
    }
};

// update() merely schedules a repaint, so the tests call this before they read paint counts or
// screen contents.
void flushPaints() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

class ClockPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner.setObjectName("PanelTimerOwner");
        owner.resize(446, 237);
        // The owner deletes the panel as its Qt child, so the pointer needs no cleanup.
        panel = new ClockPanel(&owner);
    }

    // Gives nullptr for an unknown name, and so does label(); the two colour helpers below
    // dereference the result, so their names must exist.
    SevenSegmentDigit* digit(const char* name) const {
        return panel->findChild<SevenSegmentDigit*>(name);
    }
    ClockLabel* label(const char* name) const { return panel->findChild<ClockLabel*>(name); }
    Color fontColor(const char* name) const { return label(name)->fontColor(); }
    // Takes the colour from the palette, which is what Qt draws text with, rather than from
    // fontColor().
    QColor drawnFontColor(const char* name) const {
        return label(name)->palette().color(QPalette::WindowText);
    }

    QWidget owner;
    ClockPanel* panel = nullptr;
};
} // namespace

TEST_F(ClockPanelTest, ChildrenAtTheirPlaces) {
    struct Place {
        const char* name;
        QRect rect;
        const char* caption; // nullptr for a digit
    };
    // The lower row repeats the upper one 125 pixels further down: digits at 11 and 136, points
    // and commas at 41 and 166. The unit captions at 106 stand between the rows.
    const Place places[] = {
        {"Digit2", {8, 11, 45, 89}, nullptr},     {"LabHour", {61, 11, 25, 81}, ":"},
        {"Digit3", {88, 11, 45, 89}, nullptr},    {"Digit4", {136, 11, 45, 89}, nullptr},
        {"LabMin", {192, 41, 25, 81}, "."},       {"Digit5", {216, 11, 45, 89}, nullptr},
        {"Digit6", {264, 11, 45, 89}, nullptr},   {"LabSec", {320, 41, 25, 81}, ","},
        {"Digit7", {344, 11, 45, 89}, nullptr},   {"Digit8", {392, 11, 45, 89}, nullptr},
        {"Lab_Hour", {12, 106, 36, 22}, "Std."},  {"Lab_Min", {116, 106, 39, 22}, "Min."},
        {"Lab_sek", {244, 106, 40, 22}, "Sek."},  {"Lab_100", {366, 106, 49, 22}, "1/100"},
        {"Digit13", {8, 136, 45, 89}, nullptr},   {"LabHour2", {61, 136, 25, 81}, ":"},
        {"Digit15", {88, 136, 45, 89}, nullptr},  {"Digit16", {136, 136, 45, 89}, nullptr},
        {"LabMin2", {192, 166, 25, 81}, "."},     {"Digit18", {216, 136, 45, 89}, nullptr},
        {"Digit19", {264, 136, 45, 89}, nullptr}, {"LabSec2", {320, 166, 25, 81}, ","},
        {"Digit21", {344, 136, 45, 89}, nullptr}, {"Digit22", {392, 136, 45, 89}, nullptr},
    };
    // Hundredths show all the cells, which the size and visibility checks below need.
    panel->applyAccuracy(2);
    EXPECT_EQ(panel->objectName(), "PanelTimer");
    EXPECT_EQ(panel->parentWidget(), &owner);
    EXPECT_EQ(panel->geometry(), QRect(0, 0, 446, 242));
    // The two counts match the table, so no digit or label exists that the loop does not look at.
    EXPECT_EQ(panel->findChildren<SevenSegmentDigit*>().size(), 14);
    EXPECT_EQ(panel->findChildren<ClockLabel*>().size(), 10);

    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        QWidget* w = panel->findChild<QWidget*>(p.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), p.rect);
        // isHidden() and not isVisible(): the owner is never shown in this test, so no child
        // counts as visible.
        EXPECT_FALSE(w->isHidden());
        if (!p.caption) {
            auto* d = qobject_cast<SevenSegmentDigit*>(w);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->thickness(), 5);
            EXPECT_EQ(d->separation(), 1);
            continue;
        }
        auto* l = qobject_cast<ClockLabel*>(w);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->text(), p.caption);
        EXPECT_TRUE(l->font().bold());
        const bool separator = p.rect.height() == 81;
        EXPECT_EQ(l->font().pixelSize(), separator ? 64 : 19);
        EXPECT_EQ(l->font().family(), separator ? "Times New Roman" : "Arial");
        EXPECT_EQ(l->alignment() & Qt::AlignHorizontal_Mask,
                  separator ? Qt::AlignLeft : Qt::AlignHCenter);
        EXPECT_FALSE(l->autoFillBackground());
    }
}

TEST_F(ClockPanelTest, AccuracyHidesFractionAndCentresPanel) {
    const char* fraction[] = {"Digit7", "Digit8",  "Digit21", "Digit22",
                              "LabSec", "LabSec2", "Lab_100"};

    panel->applyAccuracy(0);
    // Centring gives (446 - 325) / 2 = 60, with the half pixel dropped.
    EXPECT_EQ(panel->geometry(), QRect(60, 0, 325, 242));
    for (const char* name : fraction)
        EXPECT_TRUE(panel->findChild<QWidget*>(name)->isHidden()) << name;
    EXPECT_FALSE(digit("Digit6")->isHidden());

    panel->applyAccuracy(1);
    EXPECT_EQ(panel->geometry(), QRect(24, 0, 397, 242));
    EXPECT_TRUE(digit("Digit8")->isHidden());
    EXPECT_TRUE(digit("Digit22")->isHidden());
    EXPECT_FALSE(digit("Digit7")->isHidden());
    EXPECT_FALSE(digit("Digit21")->isHidden());
    EXPECT_FALSE(label("LabSec")->isHidden());
    EXPECT_FALSE(label("LabSec2")->isHidden());
    EXPECT_FALSE(label("Lab_100")->isHidden());
    EXPECT_EQ(label("Lab_100")->text(), "1/10");
    // Without the hundredths digit the unit label stands 20 pixels further left than its 366 for
    // hundredths.
    EXPECT_EQ(label("Lab_100")->geometry(), QRect(346, 106, 49, 22));

    panel->applyAccuracy(2);
    EXPECT_EQ(panel->geometry(), QRect(0, 0, 446, 242));
    for (const char* name : fraction)
        EXPECT_FALSE(panel->findChild<QWidget*>(name)->isHidden()) << name;
    EXPECT_EQ(label("Lab_100")->text(), "1/100");
    EXPECT_EQ(label("Lab_100")->geometry(), QRect(366, 106, 49, 22));

    // A hand-edited value keeps the width.
    panel->applyAccuracy(1);
    panel->applyAccuracy(-4);
    EXPECT_EQ(panel->geometry(), QRect(24, 0, 397, 242));
    for (const char* name : fraction)
        EXPECT_TRUE(panel->findChild<QWidget*>(name)->isHidden()) << name;
}

namespace {
// One run of two applyAccuracy calls with the places expected after the second. A null caption
// means the unit label is hidden, and unitLeft is then not checked.
struct PlaceCase {
    int before; // accuracy applied first, to see which place an odd value keeps
    int a;
    int width;
    int left;
    int unitLeft;        // Lab_100, checked when it shows
    const char* caption; // Lab_100, checked when it shows
};

// In {1, 3} the first call sets width 397 and moves the label to 346; the 3 changes neither. In
// {0, 3} the label still stands at 366, where a new panel has it, since accuracy 0 does not move
// it.
const PlaceCase PlaceCases[] = {
    {2, 0, 325, 60, 0, nullptr},
    {2, 1, 397, 24, 346, "1/10"},
    {0, 2, 446, 0, 366, "1/100"},
    {1, 1, 397, 24, 346, "1/10"},
    // Out of range: the panel and the unit label keep their places; whole seconds left the
    // label where it was.
    {2, 3, 446, 0, 366, "1/100"},
    {1, 3, 397, 24, 346, "1/10"},
    {0, 3, 325, 60, 366, "1/100"},
    {1, -1, 397, 24, 0, nullptr},
    {2, INT_MIN, 446, 0, 0, nullptr},
    {1, INT_MAX, 397, 24, 346, "1/10"},
};
} // namespace

TEST(ClockPanelPlace, PanelAndUnitLabelPerFormat) {
    for (const PlaceCase& c : PlaceCases) {
        SCOPED_TRACE(std::to_string(c.before) + " then " + std::to_string(c.a));
        // A new panel for each case, because the unit label keeps its place from earlier calls.
        QWidget owner;
        owner.resize(446, 237);
        auto* panel = new ClockPanel(&owner);
        panel->applyAccuracy(c.before);
        panel->applyAccuracy(c.a);
        EXPECT_EQ(panel->geometry(), QRect(c.left, 0, c.width, 242));
        if (c.caption) {
            auto* unit = panel->findChild<ClockLabel*>("Lab_100");
            ASSERT_NE(unit, nullptr);
            EXPECT_EQ(unit->geometry(), QRect(c.unitLeft, 106, 49, 22));
            EXPECT_EQ(unit->text(), c.caption);
        }
    }
}

// The table of format layouts follows the cells: a panel ends a bevel after the last cell its
// format shows and is centred in its owner; the unit label stands where the cell table puts it
// for hundredths.
TEST(ClockLayout, FormatLayoutsFollowTheCells) {
    using namespace ClockLayout;
    // The enum value is the index into kCells, so both have to keep the same order.
    const auto cellLeft = [](ClockElement e) { return kCells[static_cast<int>(e)].left; };
    // The left edge of the first hidden cell marks where the shown ones end. With the comma at 320
    // and a width of 325, the bevel is 5; with the hundredths digit at 392, the width is 397.
    EXPECT_EQ(kFormats[0].panelWidth, cellLeft(ClockElement::RaceSecondComma) + kBevelWidth);
    EXPECT_EQ(kFormats[1].panelWidth, cellLeft(ClockElement::RaceHundredths) + kBevelWidth);
    EXPECT_EQ(kFormats[2].panelWidth, kOwnerWidth);
    for (const FormatLayout& layout : kFormats)
        EXPECT_EQ(layout.panelLeft, (kOwnerWidth - layout.panelWidth) / 2) << layout.panelWidth;
    EXPECT_EQ(kFormats[2].unitLeft, cellLeft(ClockElement::HundredthsUnit));
}

TEST_F(ClockPanelTest, ColoursAndValuesReachTheWidgets) {
    EXPECT_EQ(panel->backgroundColor(), Colors::Black);
    EXPECT_EQ(panel->raceClockColor(), Colors::Yellow);
    EXPECT_EQ(panel->leadingZeroColor(), Colors::DarkGray);
    EXPECT_EQ(panel->competitorClockColor(), Colors::Lime);

    panel->setBackgroundColor(C1);
    panel->setRaceClockColor(C2);
    panel->setLeadingZeroColor(C3);
    panel->setCompetitorClockColor(C4);
    EXPECT_EQ(panel->palette().color(QPalette::Window), toQColor(C1));
    EXPECT_EQ(panel->backgroundColor(), C1);
    EXPECT_EQ(panel->raceClockColor(), C2);
    EXPECT_EQ(panel->leadingZeroColor(), C3);
    EXPECT_EQ(panel->competitorClockColor(), C4);

    // Gives both rows the race clock colour; the lower row turns to the competitor colour only
    // when showTime sets a time on it.
    panel->applyDisplayColors();
    for (SevenSegmentDigit* d : panel->findChildren<SevenSegmentDigit*>()) {
        EXPECT_EQ(d->colorOn(), C2) << d->objectName().toStdString();
        EXPECT_EQ(d->colorOff(), C1) << d->objectName().toStdString();
        EXPECT_EQ(d->color(), C1) << d->objectName().toStdString();
    }
    for (ClockLabel* l : panel->findChildren<ClockLabel*>())
        EXPECT_EQ(l->fontColor(), C2) << l->objectName().toStdString();

    // 61005 ms is 1 minute 1 second. Zeros before the first non-zero digit take the leading zero
    // colour along with their labels, and from the minute on the row is bright, zeros included.
    panel->showTime(0, 61005);
    panel->showTime(1, 50);
    // Upper row 0:01.01,00.
    EXPECT_EQ(digit("Digit2")->colorOn(), C3);
    EXPECT_EQ(fontColor("LabHour"), C3);
    EXPECT_EQ(fontColor("Lab_Hour"), C3);
    EXPECT_EQ(drawnFontColor("Lab_Hour"), toQColor(C3));
    EXPECT_EQ(digit("Digit3")->colorOn(), C3);
    EXPECT_EQ(digit("Digit4")->colorOn(), C2);
    EXPECT_EQ(digit("Digit4")->value(), 1);
    EXPECT_EQ(fontColor("Lab_Min"), C2);
    EXPECT_EQ(drawnFontColor("LabMin"), toQColor(C2));
    EXPECT_EQ(digit("Digit6")->value(), 1);
    EXPECT_EQ(digit("Digit8")->colorOn(), C2);
    // Lower row 0:00.00,05.
    EXPECT_EQ(digit("Digit18")->colorOn(), C3);
    EXPECT_EQ(fontColor("LabMin2"), C3);
    // For 50 ms the dimming ends before the last digit in front of the comma, so this 0 is lit.
    EXPECT_EQ(digit("Digit19")->colorOn(), C4);
    EXPECT_EQ(fontColor("LabSec2"), C4);
    EXPECT_EQ(drawnFontColor("LabSec2"), toQColor(C4));
    EXPECT_EQ(digit("Digit22")->colorOn(), C4);
    EXPECT_EQ(digit("Digit22")->value(), 5);

    // At exactly zero the seconds digit, its comma and the fraction go dim too.
    panel->showTime(1, 0);
    for (const char* name : {"Digit13", "Digit19", "Digit21", "Digit22"})
        EXPECT_EQ(digit(name)->colorOn(), C3) << name;
    EXPECT_EQ(fontColor("LabSec2"), C3);
}

// A clock tick redraws only the cells whose value or colour changed.
TEST_F(ClockPanelTest, TickRepaintsOnlyWhatChanged) {
    panel->applyAccuracy(2);
    panel->applyDisplayColors();
    panel->showTime(0, 61005);
    panel->showTime(1, 0);
    // Hidden widgets get no paint events, so the owner has to show first.
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    PaintCounter counter;
    for (QWidget* w : panel->findChildren<QWidget*>())
        w->installEventFilter(&counter);
    // Works off paints still pending from the first showing, so they do not count for the ticks.
    flushPaints();

    counter.counts.clear();
    panel->showTime(0, 61005);
    panel->showTime(1, 0);
    flushPaints();
    EXPECT_EQ(counter.painted(), "");

    counter.counts.clear();
    panel->showTime(0, 61015);
    flushPaints();
    EXPECT_EQ(counter.painted(), "Digit8");

    // One hour more: RaceHours changes value, and it, the minutes tens and the hour labels turn
    // bright.
    counter.counts.clear();
    // Exactly 3600000 ms more, so the minutes, seconds and fraction keep their digits.
    panel->showTime(0, 3661015);
    flushPaints();
    EXPECT_EQ(counter.painted(), "Digit2,Digit3,LabHour,Lab_Hour");
}

// After a run of ticks the screen holds exactly what a panel drawn afresh for the last times
// shows: no digit or label whose value or colour changed was left as it was.
TEST_F(ClockPanelTest, ScreenAfterTicksMatchesAFreshPanel) {
    // Brings a panel to the same start for both sides of the comparison. The colours must be set
    // before applyDisplayColors, which hands them to the cells, and showTime comes last because it
    // recolours them.
    const auto prepare = [](ClockPanel& p, int accuracy) {
        p.setBackgroundColor(C1);
        p.setRaceClockColor(C2);
        p.setLeadingZeroColor(C3);
        p.setCompetitorClockColor(C4);
        p.applyAccuracy(accuracy);
        p.applyDisplayColors();
        p.showTime(0, 0);
        p.showTime(1, 0);
    };
    struct Run {
        int accuracy;
        std::int32_t upper, lower; // first times
        int ticks;
    };
    const Run runs[] = {
        {2, 59000, 0, 150},         // the minute lights up, the lower clock leaves zero
        {2, 3599500, 9990, 60},     // the hour lights up
        {1, 35999000, 599000, 120}, // ten hours, tenths only
        {0, 61000, -30, 5},         // whole seconds; a negative time shows zeros
    };
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    for (const Run& run : runs) {
        prepare(*panel, run.accuracy);
        flushPaints();
        for (int i = 0; i <= run.ticks; ++i) {
            // Each step is one hundredth. The first run starts at 59000 and reaches the full
            // minute at i = 100, the second reaches the hour at i = 50.
            const std::int32_t upper = run.upper + 10 * i;
            const std::int32_t lower = run.lower + 10 * i;
            panel->showTime(0, upper);
            panel->showTime(1, lower);
            flushPaints();
            if (i % 10 != 0 && i != run.ticks)
                continue;
            QWidget freshOwner;
            freshOwner.resize(owner.size());
            ClockPanel fresh(&freshOwner);
            prepare(fresh, run.accuracy);
            fresh.showTime(0, upper);
            fresh.showTime(1, lower);
            const QImage expected =
                freshOwner.grab().toImage().convertToFormat(QImage::Format_RGB32);
            // Reads the pixels on the screen. Using grab() on the owner would render it anew and
            // hide a cell that missed its repaint. Both images get the same format, as QImage
            // compares that too.
            const QImage shown = owner.screen()
                                     ->grabWindow(owner.winId())
                                     .toImage()
                                     .convertToFormat(QImage::Format_RGB32);
            EXPECT_TRUE(shown == expected)
                << "accuracy " << run.accuracy << ", times " << upper << " and " << lower << " ms";
        }
    }
}

TEST(ClockLabel, RepaintsOnlyWhenItsColourChanges) {
    ClockLabel label;
    label.setText(":");
    label.resize(25, 81);
    label.setFontColor(0x00FFFF);
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    PaintCounter counter;
    // The counter reports widgets by name, so the label needs one.
    label.setObjectName("label");
    label.installEventFilter(&counter);
    flushPaints();

    counter.counts.clear();
    // Setting the colour it already has must not schedule a repaint.
    label.setFontColor(0x00FFFF);
    flushPaints();
    EXPECT_EQ(counter.painted(), "");

    label.setFontColor(0x404040);
    flushPaints();
    EXPECT_EQ(counter.painted(), "label");
    EXPECT_EQ(label.fontColor(), 0x404040u);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0x40, 0x40, 0x40));
}
