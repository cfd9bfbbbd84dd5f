#include "gui/widgets/StartNumberComboBox.h"

#include "gui/widgets/QtColor.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QValidator>

namespace {
// Draws the box as a plain edit field, without list button, while its style is
// ComboBoxStyle::Simple.
class BoxStyle : public QProxyStyle {
public:
    explicit BoxStyle(const StartNumberComboBox& box)
        : QProxyStyle(QStyleFactory::create(QApplication::style()->name())), box_(box) {}

    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                         const QWidget* w) const override {
        if (cc == CC_ComboBox && simple()) {
            if (sc == SC_ComboBoxEditField) {
                const int fw = proxy()->pixelMetric(PM_DefaultFrameWidth, opt, w);
                return opt->rect.adjusted(fw, fw, -fw, -fw);
            }
            if (sc == SC_ComboBoxArrow || sc == SC_ComboBoxListBoxPopup)
                return {};
        }
        return QProxyStyle::subControlRect(cc, opt, sc, w);
    }

    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                            const QWidget* w) const override {
        if (cc == CC_ComboBox && simple()) {
            QStyleOptionFrame frame;
            static_cast<QStyleOption&>(frame) = *opt;
            frame.lineWidth = proxy()->pixelMetric(PM_DefaultFrameWidth, opt, w);
            frame.midLineWidth = 0;
            frame.state |= State_Sunken;
            proxy()->drawPrimitive(PE_PanelLineEdit, &frame, p, w);
            return;
        }
        QProxyStyle::drawComplexControl(cc, opt, p, w);
    }

private:
    bool simple() const { return box_.comboStyle() == ComboBoxStyle::Simple; }

    const StartNumberComboBox& box_;
};

// Limits typing and pasting, but leaves texts set by the program whole: the line edit's own
// maximum length would cut those too.
class TypedLengthValidator : public QValidator {
public:
    TypedLengthValidator(int maxLength, QObject* parent)
        : QValidator(parent), maxLength_(maxLength) {}

    State validate(QString& input, int&) const override {
        return input.size() > maxLength_ ? Invalid : Acceptable;
    }

private:
    int maxLength_;
};

bool isTyping(const QKeyEvent& e) {
    const QString t = e.text();
    return !t.isEmpty() && t.at(0).isPrint();
}

// Keys the open list handles itself; all others belong to the edit field.
bool isListKey(const QKeyEvent& e) {
    switch (e.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Escape:
    case Qt::Key_F4:
        return true;
    default:
        return false;
    }
}
// The list keys that move its highlight (Alt+Down closes the list instead).
bool movesHighlight(const QKeyEvent& e) {
    const int key = e.key();
    return (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
            key == Qt::Key_PageDown) &&
           !e.modifiers().testFlag(Qt::AltModifier);
}
// Function keys and keys with Ctrl or Alt; Enter, Tab and the list's own keys are not.
bool mayBeShortcut(const QKeyEvent& e) {
    if (isListKey(e))
        return false;
    const int key = e.key();
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return true;
    return (e.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0 &&
           key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Tab &&
           key != Qt::Key_Backtab;
}
} // namespace

StartNumberComboBox::StartNumberComboBox(QWidget* parent) : QComboBox(parent) {
    setObjectName(QStringLiteral("cbStartN"));
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(kDropDownCount);
    setValidator(new TypedLengthValidator(kMaxLength, this));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(19);
    f.setBold(true);
    setFont(f);
    // The default completer of an editable box completes inline to the first entry in list
    // order, ignoring case; this states what the box relies on.
    if (QCompleter* c = completer()) {
        c->setCompletionMode(QCompleter::InlineCompletion);
        c->setCaseSensitivity(Qt::CaseInsensitive);
        c->setModelSorting(QCompleter::UnsortedModel);
    }
    setTextColor(Colors::Black);
    boxStyle_ = std::make_unique<BoxStyle>(*this);
    QWidget::setStyle(boxStyle_.get());
    // While the list is open it has the keyboard; typing still goes to the edit field.
    view()->installEventFilter(this);
}

StartNumberComboBox::~StartNumberComboBox() {
    // The widget must not outlive its style, so it lets go of it first.
    QWidget::setStyle(nullptr);
}

std::string StartNumberComboBox::text() const {
    return currentText().toStdString();
}

void StartNumberComboBox::setTextColor(Color color) {
    textColor_ = color;
    QPalette p = lineEdit()->palette();
    p.setColor(QPalette::Text, toQColor(color));
    lineEdit()->setPalette(p);
}

void StartNumberComboBox::setItems(const std::vector<std::string>& items) {
    const QString kept = currentText();
    QStringList list;
    list.reserve(static_cast<qsizetype>(items.size()));
    for (const std::string& item : items)
        list.append(QString::fromStdString(item));
    clear();
    addItems(list);
    setEditText(kept);
}

void StartNumberComboBox::clearItems() {
    setItems({});
}

void StartNumberComboBox::setStyle(ComboBoxStyle style) {
    if (style == style_)
        return;
    style_ = style;
    if (style_ == ComboBoxStyle::Simple)
        hidePopup();
    restyle();
}

void StartNumberComboBox::selectItem(int index) {
    if (index < 0 || index >= count())
        return;
    setCurrentIndex(index);
    // The index may have been current already, with a different text typed over it.
    setEditText(itemText(index));
}

void StartNumberComboBox::setText(const std::string& text) {
    setEditText(QString::fromStdString(text));
}

void StartNumberComboBox::showPopup() {
    if (style_ == ComboBoxStyle::Simple || count() == 0)
        return;
    QComboBox::showPopup();
}

void StartNumberComboBox::focusOutEvent(QFocusEvent* event) {
    // The open list takes the keyboard focus, but the operator goes on typing in the edit
    // field: it must keep its selection, so that the next character replaces the completed part.
    if (view()->isVisible())
        return;
    QComboBox::focusOutEvent(event);
}

void StartNumberComboBox::restyle() {
    // The box lays out its edit field anew on a style change.
    QEvent change(QEvent::StyleChange);
    QCoreApplication::sendEvent(this, &change);
    update();
}

void StartNumberComboBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        emit enterPressed();
    const bool typing = isTyping(*event);
    QComboBox::keyPressEvent(event);
    if (typing && !view()->isVisible())
        showPopup();
    highlightCompletion();
}

void StartNumberComboBox::keyReleaseEvent(QKeyEvent* event) {
    if (!event->isAutoRepeat())
        emit keyReleased();
    QComboBox::keyReleaseEvent(event);
}

bool StartNumberComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view() && view()->isVisible() && !listMoving_) {
        if (event->type() == QEvent::ShortcutOverride) {
            // While the list is open the window's shortcuts (F5, F9, Alt+E ...) are dead. A key
            // that may be one closes the list first, unless the edit field claims it.
            auto* key = static_cast<QKeyEvent*>(event);
            QCoreApplication::sendEvent(lineEdit(), event);
            if (!event->isAccepted() && mayBeShortcut(*key))
                hidePopup();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (movesHighlight(*key)) {
                // The list moves first; the entry it lands on is then the box's text, so that
                // Enter and the colour check act on the number the operator sees.
                listMoving_ = true;
                QCoreApplication::sendEvent(view(), event);
                listMoving_ = false;
                takeHighlighted();
                return true;
            }
            if (isListKey(*key))
                return false;
            // Enter acts on the box as typed, as when the list is closed.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
                hidePopup();
            QCoreApplication::sendEvent(this, event);
            return true;
        }
        if (event->type() == QEvent::KeyRelease) {
            QCoreApplication::sendEvent(this, event);
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void StartNumberComboBox::highlightCompletion() {
    if (!view()->isVisible())
        return;
    const int match = findText(currentText(), Qt::MatchFixedString);
    if (match >= 0)
        view()->setCurrentIndex(model()->index(match, modelColumn(), rootModelIndex()));
}

void StartNumberComboBox::takeHighlighted() {
    const QModelIndex highlighted = view()->currentIndex();
    if (!highlighted.isValid())
        return;
    selectItem(highlighted.row());
    // Selected whole, as in a drop-down box: the next character typed replaces the entry.
    lineEdit()->selectAll();
}
