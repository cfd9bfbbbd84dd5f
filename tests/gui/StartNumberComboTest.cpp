/*
 * Checks a combo box that is typed into: its length limit, its completion from the list, when the
 * list opens and closes, and which keys it announces through signals. Each test gets a fresh box
 * from the fixture, drives it through the key helpers and reads back text, selection and list
 * visibility. Tests that need the list fill it and switch to the DropDown style before typing,
 * because the list stays shut in the Simple style or without entries.
 */
#include "gui/widgets/StartNumberComboBox.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyleOptionComboBox>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {
// The box in a window of its own, focused, typed into through the window as the operator does:
// while the list is open the keys reach the list first.
class StartNumberCombo : public ::testing::Test {
protected:
    void SetUp() override {
        host.resize(300, 120);
        box = new StartNumberComboBox(&host);
        box->setGeometry(138 - 100, 20, 95, 30);
        host.show();
        // The window has to be shown and active before the box is given the focus, or the keys
        // sent to the window would not reach the edit field.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
        box->setFocus(Qt::OtherFocusReason);
        // What the activation left queued runs now, as it would long before the first key.
        QCoreApplication::processEvents();
    }
    // Closes a list that a test left open before the host, which owns the box, is destroyed.
    void TearDown() override { box->hidePopup(); }

    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(host.windowHandle(), k, mods);
    }
    // Sends one key click per byte, so the text must be plain ASCII; the test with umlauts sends
    // its key events straight to the box instead.
    void type(const char* text) {
        for (const char* c = text; *c; ++c)
            QTest::keyClick(host.windowHandle(), *c);
    }
    QString selected() const { return box->lineEdit()->selectedText(); }
    bool listOpen() const { return box->view()->isVisible(); }

    QWidget host;
    StartNumberComboBox* box = nullptr;
};
} // namespace

TEST_F(StartNumberCombo, Settings) {
    EXPECT_EQ(box->objectName(), QStringLiteral("cbStartN"));
    EXPECT_TRUE(box->isEditable());
    EXPECT_EQ(box->maxVisibleItems(), 5);
    EXPECT_EQ(box->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(box->font().pixelSize(), 19);
    EXPECT_TRUE(box->font().bold());
    EXPECT_EQ(box->comboStyle(), ComboBoxStyle::Simple);
    EXPECT_EQ(box->textColor(), Colors::Black);
}

TEST_F(StartNumberCombo, TypingStopsAtSixCharactersProgramTextsStayWhole) {
    type("1234567");
    EXPECT_EQ(box->text(), "123456");
    key(Qt::Key_Backspace);
    // Backspace left "12345", so there is room for the 8 but not for the 9.
    type("89");
    EXPECT_EQ(box->text(), "123458");

    // Six characters, not six bytes of their UTF-8.
    box->setText("");
    // Seven characters are sent and the last, Ä, is dropped. The six that stay take 13 bytes in
    // UTF-8, so a limit counted in bytes would have cut the text earlier.
    for (const QChar c : QStringLiteral("äöü€ßéÄ"))
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    EXPECT_EQ(box->text(), "äöü€ßé");

    // The limit holds for typing only: setText keeps all seven characters and selectItem all
    // eight.
    box->setText("1234567");
    EXPECT_EQ(box->text(), "1234567");
    box->setItems({"ABCDEFGH"});
    box->selectItem(0);
    EXPECT_EQ(box->text(), "ABCDEFGH");
}

TEST_F(StartNumberCombo, SimpleStyleHasNoListButtonAndNeverOpens) {
    box->setItems({"1", "2"});
    QStyleOptionComboBox opt;
    opt.initFrom(box);
    opt.editable = true;
    opt.subControls = QStyle::SC_All;
    // Asks the box for its style on each call, so the same lambda gives the answer for Simple
    // first and for DropDown after the switch.
    auto arrow = [&] {
        return box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow,
                                            box);
    };
    EXPECT_TRUE(arrow().isEmpty());
    const int simpleEditWidth = box->lineEdit()->width();
    EXPECT_GE(simpleEditWidth, box->width() - 8) << "the edit field takes the whole box";

    // Tries each way to open the list in turn: the call, Alt+Down, F4, a click 5 pixels from the
    // right edge where a list button would be, and typing. The list has entries, so only the style
    // can be what keeps it shut.
    box->showPopup();
    key(Qt::Key_Down, Qt::AltModifier);
    key(Qt::Key_F4);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 5, box->height() / 2));
    type("1");
    EXPECT_FALSE(listOpen());

    box->setStyle(ComboBoxStyle::DropDown);
    EXPECT_FALSE(arrow().isEmpty());
    EXPECT_LT(box->lineEdit()->width(), simpleEditWidth - 8) << "room for the list button";
    box->showPopup();
    EXPECT_TRUE(listOpen());

    // The list is still open here, so this checks both that the switch closes it and that the edit
    // field gets back its full width.
    box->setStyle(ComboBoxStyle::Simple);
    EXPECT_FALSE(listOpen()) << "switching back closes the list";
    EXPECT_EQ(box->lineEdit()->width(), simpleEditWidth);
}

TEST_F(StartNumberCombo, ListOpensWhenTypingStartsWithEntriesOnly) {
    box->setStyle(ComboBoxStyle::DropDown);
    key(Qt::Key_Left);
    type("5");
    EXPECT_FALSE(listOpen()) << "empty list";
    // Removes the "5", so that the typing below starts from an empty text.
    box->setText("");

    box->setItems({"7", "12"});
    key(Qt::Key_Left);
    EXPECT_FALSE(listOpen()) << "no typing yet";
    type("1");
    EXPECT_TRUE(listOpen());
    // The first key completed "1" to "12" with the "2" selected, so this "2" replaces the selected
    // one and the text stays "12". The entry is in row 1, after "7".
    type("2");
    EXPECT_TRUE(listOpen());
    EXPECT_EQ(box->text(), "12") << "typing goes on while the list is open";
    EXPECT_EQ(box->view()->currentIndex().row(), 1) << "the completed entry is highlighted";
}

// The typed text is completed in place and the added part is left selected, so the next key
// overwrites it. In the list "120", "12", typing "1" gives "120" with "20" selected, and "12"
// still gives "120", since list order counts before an exact match. Typing "125" ends with the 5
// replacing the selected "0"; no entry begins with that, so nothing is added.
TEST_F(StartNumberCombo, CompletesToTheFirstEntryBeginningWithTheTypedText) {
    struct Case {
        std::vector<std::string> list;
        const char* typed;
        const char* text;
        const char* selected;
    };
    const Case cases[] = {
        {{"1", "12", "120"}, "1", "1", ""},
        {{"1", "12", "120"}, "12", "12", ""},
        {{"1", "12", "120"}, "120", "120", ""},
        {{"120", "12"}, "1", "120", "20"},
        {{"120", "12"}, "12", "120", "0"},
        {{"120", "12"}, "125", "125", ""},
        {{"7", "12"}, "3", "3", ""},
        {{}, "12", "12", ""},
        {{"B7", "b9"}, "b", "B7", "7"},
        {{"", "12"}, "1", "12", "2"},
    };
    for (const Case& c : cases) {
        box->setItems(c.list);
        // Clears what the case before left, so each case types into an empty box.
        box->setText("");
        box->setStyle(c.list.empty() ? ComboBoxStyle::Simple : ComboBoxStyle::DropDown);
        type(c.typed);
        const std::string what =
            std::string(c.typed) + " in list of " + std::to_string(c.list.size());
        // Compared in upper case, because matching ignores case: "b" finds "B7", and the check
        // leaves open whether the box shows the typed "b" or the entry's "B".
        EXPECT_EQ(QString::fromStdString(box->text()).toUpper().toStdString(), c.text) << what;
        EXPECT_EQ(selected().toStdString(), c.selected) << what;
        box->hidePopup();
    }
}

TEST_F(StartNumberCombo, EnterAndReleasesAreAnnouncedAndPassedOn) {
    QSignalSpy releases(box, &StartNumberComboBox::keyReleased);
    std::vector<std::string> textAtEnter;
    // Takes the text at the moment of the signal, since the Backspace further down empties the box
    // before the comparison.
    QObject::connect(box, &StartNumberComboBox::enterPressed,
                     [&] { textAtEnter.push_back(box->text()); });

    type("7");
    key(Qt::Key_Return);
    key(Qt::Key_Enter, Qt::KeypadModifier);
    key(Qt::Key_Backspace);
    key(Qt::Key_F8);
    EXPECT_EQ(textAtEnter, (std::vector<std::string>{"7", "7"})) << "Return and keypad Enter only";
    // One release for each key sent: 7, Return, Enter, Backspace and F8.
    EXPECT_EQ(releases.size(), 5);
    // Announced before the box acts on it; the box then still gets the key.
    EXPECT_EQ(box->text(), "");
}

// The typed "12" is also the highlighted entry when Return comes. If the list took that entry over
// after the handler had run, the box would show "12" again instead of the empty text.
TEST_F(StartNumberCombo, EnterWithTheListOpenActsOnTheTypedNumber) {
    box->setItems({"12", "120"});
    box->setStyle(ComboBoxStyle::DropDown);
    std::vector<std::string> entered;
    // Like START: the handler empties the box.
    QObject::connect(box, &StartNumberComboBox::enterPressed, [&] {
        entered.push_back(box->text());
        box->setText("");
    });
    QSignalSpy releases(box, &StartNumberComboBox::keyReleased);

    type("12");
    ASSERT_TRUE(listOpen());
    key(Qt::Key_Return);
    EXPECT_FALSE(listOpen());
    EXPECT_EQ(box->text(), "") << "no entry was taken over the handler's text";
    EXPECT_EQ(entered, std::vector<std::string>{"12"});
    // The releases of 1, 2 and Return; the one of Return counts too, although that key closes the
    // list.
    EXPECT_EQ(releases.size(), 3);
    EXPECT_TRUE(box->hasFocus());
}

// The entry the list keys move to is the box's text at once, selected whole as in a drop-down
// box, so the next character typed replaces it.
TEST_F(StartNumberCombo, ListKeysPutTheHighlightedEntryIntoTheBox) {
    box->setItems({"12", "120", "125"});
    box->setStyle(ComboBoxStyle::DropDown);
    QSignalSpy entered(box, &StartNumberComboBox::enterPressed);
    type("1");
    ASSERT_TRUE(listOpen());
    struct Step {
        Qt::Key key;
        const char* text;
    };
    // The steps build on one another, starting from row 0, to which "1" was completed. The three
    // entries fit into the five visible rows, so a page key goes right to the end of the list, and
    // Down on the last entry stays there.
    const Step steps[] = {{Qt::Key_Down, "120"},
                          {Qt::Key_PageDown, "125"},
                          {Qt::Key_Down, "125"},
                          {Qt::Key_Up, "120"},
                          {Qt::Key_PageUp, "12"}};
    for (const Step& s : steps) {
        key(s.key);
        EXPECT_EQ(box->text(), s.text) << s.key;
        EXPECT_EQ(selected().toStdString(), s.text) << s.key;
        EXPECT_TRUE(listOpen());
    }
    type("7");
    EXPECT_EQ(box->text(), "7");
    EXPECT_EQ(entered.size(), 0) << "moving in the list is not Enter";
}

TEST_F(StartNumberCombo, WindowShortcutsWorkWhileTheListIsOpen) {
    int started = 0;
    auto* start = new QAction(&host);
    start->setShortcut(Qt::Key_F5);
    // Being its parent is not enough: the shortcut works only once the action has been added to a
    // widget of the window.
    host.addAction(start);
    QObject::connect(start, &QAction::triggered, [&] { ++started; });
    box->setItems({"12", "120"});
    box->setStyle(ComboBoxStyle::DropDown);

    type("1");
    ASSERT_TRUE(listOpen());
    // Typing left only the completed "2" selected, so a selection of "12" proves that Ctrl+A
    // reached the edit field through the open list.
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(listOpen()) << "an editing key of the edit field";
    EXPECT_EQ(selected(), QStringLiteral("12"));
    key(Qt::Key_F5);
    // Exactly one: the key must neither be swallowed by the list nor trigger the action twice.
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(listOpen());
    EXPECT_EQ(box->text(), "12");
}

TEST_F(StartNumberCombo, TextColour) {
    // Red comes first because the box starts out black; going back to black shows that the colour
    // can be changed again.
    for (Color c : {Colors::Red, Colors::Black}) {
        box->setTextColor(c);
        EXPECT_EQ(box->textColor(), c);
        EXPECT_EQ(box->lineEdit()->palette().color(QPalette::Text),
                  QColor(Colors::red(c), Colors::green(c), Colors::blue(c)));
    }
}

TEST_F(StartNumberCombo, ListReplacedTextKept) {
    box->setText("9");
    box->setItems({"1", "", "1", "ä"});
    EXPECT_EQ(box->count(), 4) << "duplicates and empty entries included";
    EXPECT_EQ(box->text(), "9");
    box->selectItem(3);
    EXPECT_EQ(box->text(), "ä");
    box->setText("5");
    box->selectItem(3);
    EXPECT_EQ(box->text(), "ä") << "selecting the current entry again shows it";
    // Valid rows are 0 to 3, so row 7 is out of range and leaves the text as it was.
    box->selectItem(7);
    EXPECT_EQ(box->text(), "ä");
    box->clearItems();
    EXPECT_EQ(box->count(), 0);
    EXPECT_EQ(box->text(), "ä");
}
