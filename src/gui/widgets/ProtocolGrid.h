#pragma once

#include <QAbstractTableModel>
#include <QTableView>

class ErrorReport;
class ProtocolTable;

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

private:
    ProtocolTable& table_;
};

// The protocol grid: a view of the table that forwards the operator's selection, header clicks
// and typed characters to the table's own rules.
class ProtocolGrid : public QTableView {
    Q_OBJECT
public:
    // Errors of the table's handlers go to errors.
    ProtocolGrid(ProtocolTable& table, ErrorReport& errors, QWidget* parent = nullptr);

    int clientWidth() const;

protected:
    void keyboardSearch(const QString& search) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void showCurrentRow(int row);
    void applyColumnWidths();
    void selectFromView(int viewRow);

    ProtocolTable& table_;
    ErrorReport& errors_;
    ProtocolGridModel model_;
    bool syncing_ = false;
    int headerPressColumn_ = -1;
};
