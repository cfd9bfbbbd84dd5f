/*
 * Drives the race window with a small participant list and checks that a rider's name, category
 * and club appear in the left panel's labels, in the protocol grid's tooltips and in the assign
 * dialog. The fixture starts a session without riders, so a test loads them itself and can also
 * check the empty state first. From then on a start number is the key: a test looks up the row
 * that holds it, selects that row by click or key, and compares what the window shows with the
 * list. Rows move when the ranking changes, so the row of a number has to be looked up again after
 * a finish.
 */
#include "gui/RaceWindow.h"
#include "gui/dialogs/AssignFinishDialog.h"
#include "gui/widgets/ElidedLabel.h"
#include "gui/widgets/ProtocolGrid.h"
#include "support/WindowFixture.h"
#include "timing/Participants.h"
#include "timing/StartNumberEntry.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolTip>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

// Failures show the texts, not their bytes.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {
// The name and the club must be too wide for their labels at the window's minimum size yet fit
// whole at 1100 x 640. Shortening them would break the checks for the ellipsis.
const QString kLongName = QStringLiteral("Maximiliane Müller-Lüdenscheidt");
const QString kLongClub = QStringLiteral("Radsportgemeinschaft Berg, Tal e.V.");
const QString kLongCategory = QStringLiteral("Damen Masters 40");
const QString kPolishName = QStringLiteral("Łukasz Żółć");

// The rider as the window shows him: name, category, club.
struct Shown {
    QString name;
    QString category;
    QString club;
    // QString treats a null and an empty string as equal, so a default Shown matches three labels
    // without text.
    bool operator==(const Shown&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Shown.
void PrintTo(const Shown& s, std::ostream* os) {
    *os << '{' << s.name.toStdString() << " | " << s.category.toStdString() << " | "
        << s.club.toStdString() << '}';
}

// A tooltip's text as the reader sees it: the markup gone, one line per value.
QString plainTip(const QString& tip) {
    // Parsing as HTML turns escaped text back into its letters, while unescaped tags vanish. Rider
    // 104 therefore reads "<b>Fett</b> & Co" only if the window escaped his name; otherwise it
    // would come out as "Fett & Co".
    return QTextDocumentFragment::fromHtml(tip).toPlainText();
}

// The real window with a participant list loaded as "Datenbank laden" hands it over: the numbers
// fill the protocol in the list's order, the riders go to race control.
class ParticipantsWindow : public WindowFixture {
protected:
    ParticipantsWindow() : WindowFixture(10000) {}
    void SetUp() override {
        WindowFixture::SetUp();
        startActiveSession(services(dir.filePath(QStringLiteral("T"))));
        // The labels are found by object name, so renaming one in the window yields null here. The
        // assertion below then fails in SetUp, and GoogleTest does not run the test body.
        name = form->findChild<ElidedLabel*>(QStringLiteral("riderNameLabel"));
        category = form->findChild<ElidedLabel*>(QStringLiteral("riderCategoryLabel"));
        club = form->findChild<ElidedLabel*>(QStringLiteral("riderClubLabel"));
        ASSERT_TRUE(name && category && club);
    }

    void loadRiders() {
        // The fields run number, name, club, category, whereas Shown has the category before the
        // club. Rider 103 has neither club nor category, to show that missing values leave nothing
        // behind, and 104 carries markup in his name and club.
        session->startNumbers().loadParticipants(ParticipantList({
            {"101", kLongName.toStdString(), kLongClub.toStdString(), kLongCategory.toStdString(),
             ""},
            {"102", kPolishName.toStdString(), "KS Wisła", "Herren", ""},
            {"103", "Anna Berg", "", "", ""},
            {"104", "<b>Fett</b> & Co", "RSV <i>", "U17", ""},
        }));
    }
    // A click on a protocol row (1-based as the table counts), as the operator selects.
    void clickRow(int row) {
        // The rectangle is in viewport coordinates, so the click goes to the viewport and not to
        // the grid. A failed assertion leaves only this helper; the calling test goes on.
        auto* grid = ui->protocolGrid;
        const QRect r = grid->visualRect(grid->model()->index(row - 1, ProtocolTable::kColNumber));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
        ASSERT_EQ(session->table().currentRow(), row);
    }
    int row(const char* number) {
        // The tests take a result below 1 as "no such row". An empty number finds a row that has
        // none yet.
        return session->table().findRow(ProtocolTable::kColNumber, number);
    }
    // Reads the full texts, even where a label paints a shortened one; shownText() gives the
    // painted piece.
    Shown shown() const { return {name->text(), category->text(), club->text()}; }
    // The tooltip the grid shows when the mouse rests on the row's column.
    QString gridTip(int row, int col = ProtocolTable::kColTime) {
        auto* grid = ui->protocolGrid;
        const QRect r = grid->visualRect(grid->model()->index(row - 1, col));
        // The tooltip of the row before goes first (Qt hides it after a short fade).
        QToolTip::hideText();
        // Without this wait a tooltip still fading out could be read as the answer for the new
        // row. It is EXPECT because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
        QHelpEvent help(QEvent::ToolTip, r.center(), grid->viewport()->mapToGlobal(r.center()));
        // sendEvent returns after the grid has handled the event, so the tooltip's state can be
        // read at once. No visible tooltip gives an empty string.
        QApplication::sendEvent(grid->viewport(), &help);
        return QToolTip::isVisible() ? plainTip(QToolTip::text()) : QString();
    }
    // Every control of the left panel that was there before the rider's labels.
    std::vector<QWidget*> panelControls() const {
        return {ui->clockOwner,  ui->loadListButton, ui->numberLabel, ui->startNumberBox,
                ui->startButton, ui->stopButton,     ui->endButton,   ui->resetButton,
                ui->startLed,    ui->stopLed};
    }

    // The window owns the labels; these pointers must not be deleted here.
    ElidedLabel* name = nullptr;
    ElidedLabel* category = nullptr;
    ElidedLabel* club = nullptr;
};
} // namespace

TEST_F(ParticipantsWindow, SelectingARowShowsItsRider) {
    const Shown none;
    EXPECT_EQ(shown(), none) << "without participants the window looks as before";
    loadRiders();
    EXPECT_EQ(shown(), (Shown{kLongName, kLongCategory, kLongClub})) << "row 1 is selected";

    struct Case {
        const char* number;
        Shown rider;
    };
    // Row 1 is already selected, so the cases begin with 102 to make the first click a real
    // change. 103 follows a rider with club and category, which must disappear. 101 comes last
    // because the START below must begin in row 1 to end in row 2.
    const std::vector<Case> cases = {
        {"102", {kPolishName, QStringLiteral("Herren"), QStringLiteral("KS Wisła")}},
        {"103", {QStringLiteral("Anna Berg"), {}, {}}},
        {"104",
         {QStringLiteral("<b>Fett</b> & Co"), QStringLiteral("U17"), QStringLiteral("RSV <i>")}},
        {"101", {kLongName, kLongCategory, kLongClub}},
    };
    // The label's tooltip lists name, club, category, in that order, and skips empty values
    // without leaving a blank line: for 103 it is just "Anna Berg".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        clickRow(row(c.number));
        EXPECT_EQ(shown(), c.rider);
        // What a label cuts off is in its tooltip.
        EXPECT_EQ(plainTip(name->toolTip()),
                  QStringList({c.rider.name, c.rider.club, c.rider.category})
                      .filter(QRegularExpression(QStringLiteral("."))) // those he has
                      .join(QLatin1Char('\n')));
    }

    // START and STOP move the selection: the window follows it to the next finisher.
    ui->startNumberBox->setFocus();
    keyToFocus(Qt::Key_F5);
    EXPECT_EQ(session->table().currentRow(), 2);
    EXPECT_EQ(shown().name, kPolishName);
}

TEST_F(ParticipantsWindow, ANumberNotInTheListShowsNothing) {
    loadRiders();
    // Each START moves the selection on; after the list's last rider the new row has no number.
    for (int i = 0; i < 4; ++i) {
        // The four starts use up rows 1 to 4, which leaves the selection in row 5.
        ui->startNumberBox->setFocus();
        keyToFocus(Qt::Key_F5);
    }
    ASSERT_EQ(session->table().currentRow(), 5);
    EXPECT_EQ(shown(), Shown{}) << "a row without a number";
    type("999");
    ASSERT_EQ(row("999"), 5) << "started by hand, not in the list";
    clickRow(5);
    EXPECT_EQ(shown(), Shown{});
    EXPECT_EQ(name->toolTip(), QString());

    // A changed number in the selected row is read anew: one of the list, then one it lacks.
    session->table().setCell(ProtocolTable::kColNumber, 5, "103");
    // The number 103 now stands in rows 3 and 5. The rider is looked up by number, so the
    // duplicate still names him, and the labels change although the selection stays where it is.
    EXPECT_EQ(shown().name, QStringLiteral("Anna Berg"));
    session->table().setCell(ProtocolTable::kColNumber, 5, "555");
    EXPECT_EQ(shown(), Shown{});
}

TEST_F(ParticipantsWindow, WhatDropsTheListClearsTheNames) {
    struct Case {
        const char* what;
        std::function<void()> drop;
    };
    const std::vector<Case> cases = {
        {"RESET",
         [this] {
             // Starts 102, the selected rider, so that END and RESET act on a race under way. The
             // answer is stored before the click because the question is asked while the click is
             // handled.
             keyToFocus(Qt::Key_F5);
             QTest::mouseClick(ui->endButton, Qt::LeftButton);
             question.answers = {YesNoQuestion::kYes};
             QTest::mouseClick(ui->resetButton, Qt::LeftButton);
             ASSERT_EQ(question.shown.size(), 1u);
         }},
        {"a plain start list",
         [this] {
             // Number 102 is in the new list too, so the labels must go empty because the riders
             // were dropped, not because the number is gone.
             session->startNumbers().loadStartList({"101", "102"});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The RESET case expects exactly one question, so the count has to begin at zero.
        question.shown.clear();
        loadRiders();
        clickRow(row("102"));
        ASSERT_EQ(shown().name, kPolishName);
        c.drop();
        EXPECT_TRUE(session->race().participants().empty());
        EXPECT_EQ(shown(), Shown{});
        EXPECT_EQ(name->toolTip(), QString());
        // Falls back to row 1 when 101 is no longer in the table, since gridTip() subtracts 1 to
        // get the model's index.
        const int numbered = std::max(1, row("101"));
        EXPECT_EQ(gridTip(numbered), QString()) << "the rows have no rider either";
    }
}

TEST_F(ParticipantsWindow, ARowsTooltipNamesItsRider) {
    EXPECT_EQ(gridTip(1), QString()) << "no tooltip without participants";
    loadRiders();
    EXPECT_EQ(gridTip(row("101")), kLongName + '\n' + kLongClub + '\n' + kLongCategory);
    // Other columns are tried here and below because the tooltip belongs to the whole row.
    EXPECT_EQ(gridTip(row("102"), ProtocolTable::kColNumber),
              kPolishName + QStringLiteral("\nKS Wisła\nHerren"));
    EXPECT_EQ(gridTip(row("103"), ProtocolTable::kColPlace), QStringLiteral("Anna Berg"));
    EXPECT_EQ(gridTip(row("104")), QStringLiteral("<b>Fett</b> & Co\nRSV <i>\nU17"))
        << "outside text shows as it stands, never as markup";

    // The rows follow their riders when the ranking moves them.
    for (int i = 0; i < 4; ++i) {
        ui->startNumberBox->setFocus();
        keyToFocus(Qt::Key_F5);
    }
    // The finish is taken for the selected row, so 103 moves from row 3 to row 1 and 101 has to
    // make way. A tooltip tied to the old row positions would now name the wrong rider.
    clickRow(row("103"));
    keyToFocus(Qt::Key_F9);
    ASSERT_EQ(row("103"), 1) << "the first finisher ranks first";
    EXPECT_EQ(gridTip(1), QStringLiteral("Anna Berg"));
    EXPECT_EQ(gridTip(row("101")), kLongName + '\n' + kLongClub + '\n' + kLongCategory);
    ASSERT_GT(row(""), 0);
    EXPECT_EQ(gridTip(row(""), ProtocolTable::kColNumber), QString()) << "the spare row";
}

// A long name, club and category are cut where their room ends; none reaches over another
// control, and every control of the window before them keeps its place and shows whole, at the
// minimum size (beside the number box) and at a larger one (a line each below it).
TEST_F(ParticipantsWindow, LongNamesAreCutAndOverlapNothing) {
    loadRiders();
    // When the variable is set, the window is also saved as a picture per size and number, such as
    // names-1100-101.png. The directory must exist already; without the variable nothing is
    // written.
    const QString shots = qEnvironmentVariable("RACETIMER_SCREENSHOT_DIR");
    struct Case {
        QSize size;
        bool longCut;
    };
    for (const auto& [size, longCut] :
         {Case{form->minimumSize(), true}, Case{{1100, 640}, false}}) {
        SCOPED_TRACE(size.width());
        form->resize(size);
        // Lets the layout settle before any geometry is read.
        QApplication::processEvents();
        ASSERT_EQ(form->size(), size);
        for (const char* number : {"101", "102"}) {
            SCOPED_TRACE(number);
            clickRow(row(number));
            // rect() is in the panel's own coordinates and geometry() in those of a widget's
            // parent, so these comparisons hold only for direct children of the left panel.
            const QRect panel = ui->leftPanel->rect();
            std::vector<ElidedLabel*> labels = {name, category, club};
            for (ElidedLabel* l : labels) {
                SCOPED_TRACE(l->objectName().toStdString());
                EXPECT_TRUE(l->isVisible());
                EXPECT_TRUE(panel.contains(l->geometry())) << "inside the left panel";
                EXPECT_LE(l->fontMetrics().horizontalAdvance(l->shownText()),
                          l->contentsRect().width())
                    << "the painted text fits its label";
                EXPECT_GE(l->height(), l->fontMetrics().height()) << "a whole line high";
                for (QWidget* other : panelControls())
                    EXPECT_FALSE(l->geometry().intersects(other->geometry()))
                        << other->objectName().toStdString();
                // A label is skipped against itself, as its rectangle would always intersect.
                for (ElidedLabel* sibling : labels)
                    EXPECT_TRUE(sibling == l || !l->geometry().intersects(sibling->geometry()));
            }
            // The two LEDs are left out here but still count in the overlap check above.
            for (QWidget* w : panelControls())
                if (w != ui->startLed && w != ui->stopLed) {
                    EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
                    EXPECT_TRUE(panel.contains(w->geometry())) << w->objectName().toStdString();
                }
            if (!shots.isEmpty())
                form->grab().save(shots +
                                  QStringLiteral("/names-%1-%2.png").arg(size.width()).arg(number));
        }
        clickRow(row("101"));
        EXPECT_TRUE(name->shownText().startsWith(QStringLiteral("Maximiliane")));
        // The category has to show something at both sizes; whether it is cut at the smaller one
        // is left open.
        EXPECT_FALSE(category->shownText().isEmpty());
        if (longCut) {
            EXPECT_TRUE(name->shownText().endsWith(QChar(0x2026))) << "the long name is cut";
            EXPECT_TRUE(club->shownText().endsWith(QChar(0x2026))) << "the long club is cut";
        } else {
            EXPECT_EQ(name->shownText(), kLongName) << "room for the whole name";
            EXPECT_EQ(club->shownText(), kLongClub);
            EXPECT_EQ(category->shownText(), kLongCategory);
        }
        clickRow(row("102"));
        EXPECT_EQ(name->shownText(), kPolishName) << "a short name shows whole";
        EXPECT_EQ(category->shownText(), QStringLiteral("Herren"));
        EXPECT_EQ(club->shownText(), QStringLiteral("KS Wisła"));
    }
    // The controls of before keep their places.
    form->resize(form->minimumSize());
    QApplication::processEvents();
    // Exact pixels within the parent, read after the window has grown and shrunk again. The number
    // box ends at y = 242 + 30 = 272, 5 above the buttons at 277. Moving these controls on purpose
    // means changing the numbers here.
    EXPECT_EQ(ui->startNumberBox->geometry(), QRect(138, 242, 95, 30));
    EXPECT_EQ(ui->startButton->geometry(), QRect(4, 277, 101, 42));
    EXPECT_EQ(ui->resetButton->geometry(), QRect(367, 277, 76, 42));
}

TEST_F(ParticipantsWindow, TheAssignDialogNamesTheNumberItProposes) {
    loadRiders();
    for (int i = 0; i < 2; ++i) {
        ui->startNumberBox->setFocus();
        keyToFocus(Qt::Key_F5);
    }
    ticks.advance(5000);
    // Records a finish without a number, 5 s after the second start, for the dialog to assign.
    session->race().openFinishAt(ticks.now());
    AssignFinishDialog& dialog = session->assignFinishDialog();
    std::vector<QString> seen;
    // Queued before the key press because F10 returns only once the dialog has closed. The lambda
    // runs inside the dialog's event loop, and its reject() is what lets the test go on.
    QTimer::singleShot(0, &dialog, [&] {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        const auto rider = [&] {
            // A hidden label counts as no rider, whatever text it still holds.
            return dialog.riderLabel->isVisible() ? dialog.riderLabel->text() : QString();
        };
        seen.push_back(dialog.numberEdit->text() + QStringLiteral(": ") + rider());
        if (const QString shots = qEnvironmentVariable("RACETIMER_SCREENSHOT_DIR");
            !shots.isEmpty())
            dialog.grab().save(shots + QStringLiteral("/names-assign.png"));
        // 103 is in the list but has not started, and is named all the same; 999 and an empty box
        // name nobody. setText() emits textChanged but not textEdited, so a label that followed
        // only typed edits would fail here.
        for (const char* typed : {"102", "103", "999", ""}) {
            dialog.numberEdit->setText(QString::fromLatin1(typed));
            seen.push_back(dialog.numberEdit->text() + QStringLiteral(": ") + rider());
        }
        dialog.reject();
    });
    key(Qt::Key_F10);
    // One entry for the proposal and four for the typed numbers. The category stands in
    // parentheses, which are left out for 103, who has none.
    EXPECT_EQ(seen,
              (std::vector<QString>{
                  QStringLiteral("101: ") + kLongName + QStringLiteral(" (Damen Masters 40)"),
                  QStringLiteral("102: ") + kPolishName + QStringLiteral(" (Herren)"),
                  QStringLiteral("103: Anna Berg"), QStringLiteral("999: "), QStringLiteral(": ")}))
        << "the earliest starter still out is proposed";
}
