#pragma once

#include "timing/StartNumberBox.h"

#include <QComboBox>

#include <memory>

class QKeyEvent;
class QProxyStyle;

// The start-number box startNumberBox: an edit field for at most 6 typed characters, bold Arial 19
// px, with the start list as its drop-down list. ComboBoxStyle::Simple shows no list button and
// never opens a list; ComboBoxStyle::DropDown is a normal drop-down that opens by itself when the
// operator starts typing. Typed text is completed inline to the first list entry that begins with
// it (ignoring case). The entry the arrow keys move to in the open list, or a click picks, is the
// box's text at once, as in a drop-down box: Enter acts on what the operator sees. Enter is
// announced by enterPressed before the box handles it, also while the list is open, and every
// key's release by keyReleased; there a function key or a key with Ctrl or Alt closes the list,
// so that the window's shortcuts work.
//
// Texts set by the program (setText, selectItem, completion) are kept whole, also beyond 6
// characters, so a longer start number from a list or a protocol is never cut. Do not set a
// maximum length on the line edit: it would cut them.
class StartNumberComboBox : public QComboBox, public StartNumberBox {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 6;
    static constexpr int kDropDownCount = 5;

    explicit StartNumberComboBox(QWidget* parent = nullptr);
    ~StartNumberComboBox() override;

    // StartNumberBox. Items and texts are UTF-8.
    std::string text() const override;
    void setText(const std::string& text) override;
    void setTextColor(Color color) override;
    // Replaces the list; the edit field keeps its text.
    void setItems(const std::vector<std::string>& items) override;
    void setStyle(ComboBoxStyle style) override;
    using QWidget::setStyle;
    // Selects list entry index and shows its text; an index outside the list changes nothing.
    void selectItem(int index) override;

    // Empties the list; the edit field keeps its text.
    void clearItems();
    Color textColor() const { return textColor_; }
    ComboBoxStyle comboStyle() const { return style_; }

    // Refused while the style is ComboBoxStyle::Simple or the list is empty.
    void showPopup() override;

signals:
    // Return or Enter went down, before the box acts on it.
    void enterPressed();
    // Once per key, when it is released: auto-repeat gives no further releases.
    void keyReleased();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restyle();
    void highlightCompletion();
    void takeHighlighted();

    std::unique_ptr<QProxyStyle> boxStyle_;
    ComboBoxStyle style_ = ComboBoxStyle::Simple;
    Color textColor_ = 0;
    // The list's own handling of a key that the box passes on to it.
    bool listMoving_ = false;
};
