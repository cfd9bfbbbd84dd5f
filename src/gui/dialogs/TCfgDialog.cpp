/*
 * Builds a small modal settings window from three lists and two buttons placed by fixed pixels,
 * and lets the caller read and set the lists by index. Each showing passes through showEvent,
 * which has FormShow lock or free the port list from alg_ and then places the window. A choice by
 * the operator runs cbDigitsChange, which passes an accuracy to preview_, or cbPortChange, which
 * ties cbAlg to the chosen port. Cancelling restores no selection here, so undoing a previewed
 * format is left to the caller.
 */
#include "gui/dialogs/TCfgDialog.h"

#include "base/Cp1252.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace {
constexpr int kListLeft = 80;

QLabel* label(const char* name, const char* text, int left, int top, QWidget* parent) {
    auto* l = new QLabel(QString::fromLatin1(text), parent);
    l->setObjectName(QString::fromLatin1(name));
    // The width must be settled before the move below uses it. A caption 70 pixels wide with left
    // 14 lands at min(14, 80 - 2 - 70) = 8, while one 50 pixels wide stays at 14.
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

TCfgDialog::TCfgDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
    setObjectName(QStringLiteral("CfgDialog"));
    setWindowTitle(QStringLiteral("Einstellungen"));
    QFont f(QStringLiteral("MS Sans Serif"));
    // Liberation Sans at 10 px runs as wide as the 8-point dialog font the places were made for.
    f.setPixelSize(10);
    // Set before the children are created, so that they inherit the font and label() measures its
    // captions with it.
    setFont(f);
    setFixedSize(kClientWidth, kClientHeight);
    setModal(true);

    constexpr int buttonTop = kClientHeight - 6 - 28;
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(7, buttonTop, 82, 28);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(95, buttonTop, 82, 28);

    cbDigits = dropDownList("cbDigits", QRect(kListLeft, 7, 98, 21), this);
    // The order is tied to cbDigitsChange, which turns the index into an accuracy by 2 - index.
    cbDigits->addItems(
        {QStringLiteral("HH:MM.SS,ms"), QStringLiteral("HH:MM.SS,s"), QStringLiteral("HH:MM.SS")});
    cbPort = dropDownList("cbPort", QRect(kListLeft, 29, 62, 21), this);
    // Has to stay first: cbPortChange treats index 0 as no port.
    cbPort->addItem(QStringLiteral("Keine"));
    cbAlg = dropDownList("cbAlg", QRect(kListLeft, 51, 62, 21), this);
    cbAlg->addItems({QStringLiteral("Ein"), QStringLiteral("Aus")});

    Label2 = label("Label2", "Uhrzeitformat:", 14, 10, this);
    Label1 = label("Label1", "Lichtschranke:", 10, 32, this);
    Label6 = label("Label6", "Algorithmus:", 22, 54, this);

    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, cbDigits);
    setTabOrder(cbDigits, cbPort);
    setTabOrder(cbPort, cbAlg);
    OKBtn->setFocus(Qt::OtherFocusReason);

    // The buttons pass their results to done directly; mrCancel is 2, whereas Qt's own rejection
    // code is 0.
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
    // Only the operator's choices count as changes; the caller's preparation does not.
    connect(cbDigits, &QComboBox::activated, this, &TCfgDialog::cbDigitsChange);
    connect(cbPort, &QComboBox::activated, this, &TCfgDialog::cbPortChange);
}

void TCfgDialog::setPreviewAccuracy(std::function<void(int)> preview) {
    preview_ = std::move(preview);
}

void TCfgDialog::setAlgSource(std::function<int()> alg) {
    alg_ = std::move(alg);
}

int TCfgDialog::showModal() {
    return exec();
}

int TCfgDialog::digitsIndex() const {
    return cbDigits->currentIndex();
}

void TCfgDialog::addPortItem(const std::string& text) {
    cbPort->addItem(FromCp1252(text));
}

int TCfgDialog::portItemCount() const {
    return cbPort->count();
}

// For an index outside the list Qt yields an empty text.
std::string TCfgDialog::portItemText(int index) const {
    return ToCp1252(cbPort->itemText(index));
}

int TCfgDialog::portIndex() const {
    return cbPort->currentIndex();
}

void TCfgDialog::setPortIndex(int index) {
    // An index outside the list selects nothing.
    cbPort->setCurrentIndex(index >= 0 && index < cbPort->count() ? index : -1);
}

void TCfgDialog::setAlgEnabled(bool enabled) {
    cbAlg->setEnabled(enabled);
}

int TCfgDialog::algIndex() const {
    return cbAlg->currentIndex();
}

// Index 0 is "Ein" and 1 is "Aus"; others clear the selection, and algIndex then returns -1.
void TCfgDialog::setAlgIndex(int index) {
    cbAlg->setCurrentIndex(index >= 0 && index < cbAlg->count() ? index : -1);
}

// Tests alg_ before calling it, because calling an empty std::function throws. cbAlg is left as
// setAlgEnabled or cbPortChange last set it.
void TCfgDialog::FormShow() {
    cbPort->setEnabled(!alg_ || alg_() >= 0);
}

// Index 0 gives accuracy 2, index 1 gives 1 and index 2 gives 0.
void TCfgDialog::cbDigitsChange() {
    if (preview_)
        preview_(2 - digitsIndex());
}

// Both "Keine" (0) and an empty selection (-1) disable the polarity list.
void TCfgDialog::cbPortChange() {
    cbAlg->setEnabled(portIndex() > 0);
}

// Replaces QDialog's version, which would end showModal with 0 instead of mrCancel.
void TCfgDialog::reject() {
    done(mrCancel);
}

void TCfgDialog::showEvent(QShowEvent* event) {
    FormShow();
    // Centred over the main window at every showing, not only the first; kept on its screen so
    // that a main window pushed partly off the desktop cannot hide the dialog.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect desk = screen->availableGeometry();
        QRect area(QPoint(), size());
        area.moveCenter(owner ? owner->geometry().center() : desk.center());
        // On a desktop from 0 with width 1920, the 184-pixel dialog may start at 0 to 1736, so a
        // wanted left of 1809 becomes 1736. The inner max keeps the upper bound from falling below
        // the lower one, which std::clamp requires, and pins a dialog wider than the desktop to
        // its left edge.
        area.moveLeft(std::clamp(area.left(), desk.left(),
                                 std::max(desk.left(), desk.left() + desk.width() - area.width())));
        area.moveTop(std::clamp(area.top(), desk.top(),
                                std::max(desk.top(), desk.top() + desk.height() - area.height())));
        setGeometry(area);
    }
    QDialog::showEvent(event);
}
