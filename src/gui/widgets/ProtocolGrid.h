#pragma once

#include "timing/ProtocolTable.h"

#include <QAbstractTableModel>
#include <QTableView>

#include <array>
#include <functional>
#include <string_view>

class ErrorReport;
struct Participant;

// Finds the rider of a participant list by his start number; nullptr for a number it lacks.
using RiderLookup = std::function<const Participant*(std::string_view number)>;

// A line about a competitor beside his rider (his departure at the start gate); a warning is
// marked red.
struct RowNote {
    QString text;
    bool warning = false;
};
// Finds the note of a start number; an empty text for none.
using RowNoteLookup = std::function<RowNote(std::string_view number)>;

// A rider's tooltip: his name, club and category, one a line (those he has), and the note below
// them; empty without either. Rich text with the outside text escaped, so a name is shown as it
// stands.
QString riderToolTip(const Participant* rider, const RowNote& note = {});

// Shows the protocol's data rows; row 0 of the protocol is the header.
class ProtocolGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ProtocolGridModel(ProtocolTable& table, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void cellChanged(int col, int row);
    void rowsChanged();
    void setRiders(RiderLookup riders) { riders_ = std::move(riders); }
    void setNotes(RowNoteLookup notes) { notes_ = std::move(notes); }

private:
    ProtocolTable& table_;
    RiderLookup riders_;
    RowNoteLookup notes_;
};

// The protocol grid: a view of the table that forwards the operator's selection, header clicks
// and typed characters to the table's own rules.
class ProtocolGrid : public QTableView {
    Q_OBJECT
public:
    // Errors of the table's handlers go to errors.
    ProtocolGrid(ProtocolTable& table, ErrorReport& errors, QWidget* parent = nullptr);

    int clientWidth() const;
    // The columns at their standard widths: "Platz" and "Nr." 52 pixels, "Split" 100, "Zeit"
    // the rest of the view, the tick column hidden. Undoes a width the operator dragged.
    // "Zeit" follows the view's width also when it changes later, as when the vertical scroll
    // bar comes or goes with the protocol's length: the columns never reach past the view.
    void resetColumnWidths();
    // The header column under x for a sort click, or -1 within 5 pixels of a column border.
    // widths: -1 for a hidden column, which takes no room; one pixel of grid line follows each
    // column.
    static int headerColumnAt(const std::array<int, ProtocolTable::kColCount>& widths, int x);
    int headerColumnAt(int x) const;
    // Where a row's tooltip finds the rider of its number (name, club, category); without it,
    // or for a number not found, a row has no tooltip.
    void setRiders(RiderLookup riders) { model_.setRiders(std::move(riders)); }
    // Where a row's tooltip finds the note of its number, below the rider.
    void setNotes(RowNoteLookup notes) { model_.setNotes(std::move(notes)); }

signals:
    // The right button (or the menu key) on a competitor's row: row is the protocol's row.
    void rowMenuRequested(int row, const QPoint& globalPos);

protected:
    void keyboardSearch(const QString& search) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void showCurrentRow(int row);
    // "Zeit" takes what the other columns leave of the view.
    void fitTimeColumn();
    static constexpr std::array<int, ProtocolTable::kColCount> kStandardWidths{52, 52, 0, 100, 0};
    static constexpr int kBorderSlop = 5;
    void selectFromView(int viewRow);

    ProtocolTable& table_;
    ErrorReport& errors_;
    ProtocolGridModel model_;
    bool syncing_ = false;
    int headerPressColumn_ = -1;
};
