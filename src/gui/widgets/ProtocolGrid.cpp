#include "gui/widgets/ProtocolGrid.h"

#include "base/ErrorReport.h"
#include "timing/ProtocolTable.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

namespace {
// Signals of the table reach the view with these guards so that a selection made by the table
// is not sent back to it as an operator's selection.
class SyncGuard {
public:
    explicit SyncGuard(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~SyncGuard() { flag_ = old_; }
    SyncGuard(const SyncGuard&) = delete;
    SyncGuard& operator=(const SyncGuard&) = delete;

private:
    bool& flag_;
    bool old_;
};
} // namespace

ProtocolGridModel::ProtocolGridModel(ProtocolTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {}

int ProtocolGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : table_.rowCount() - 1;
}

int ProtocolGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ProtocolTable::kColCount;
}

QVariant ProtocolGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromStdString(table_.getCell(index.column(), index.row() + 1));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignTop));
    return {};
}

QVariant ProtocolGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromStdString(table_.getCell(section, 0));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

Qt::ItemFlags ProtocolGridModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void ProtocolGridModel::cellChanged(int col, int row) {
    if (row == 0) {
        emit headerDataChanged(Qt::Horizontal, col, col);
        return;
    }
    const QModelIndex i = index(row - 1, col);
    emit dataChanged(i, i, {Qt::DisplayRole});
}

void ProtocolGridModel::rowsChanged() {
    beginResetModel();
    endResetModel();
}

ProtocolGrid::ProtocolGrid(ProtocolTable& table, ErrorReport& errors, QWidget* parent)
    : QTableView(parent), table_(table), errors_(errors), model_(table) {
    setModel(&model_);
    QFont f(QStringLiteral("Courier New"));
    f.setPixelSize(15);
    setFont(f);
    horizontalHeader()->setFont(f);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(20);
    horizontalHeader()->setFixedHeight(21);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->viewport()->installEventFilter(this);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setTabKeyNavigation(false);

    auto& ev = table_.events();
    ev.cellChanged = [this](int col, int row) { model_.cellChanged(col, row); };
    ev.rowsChanged = [this] {
        const SyncGuard guard(syncing_);
        model_.rowsChanged();
        applyColumnWidths();
        showCurrentRow(table_.currentRow());
    };
    ev.currentChanged = [this](int row) { showCurrentRow(row); };
    ev.columnsChanged = [this] { applyColumnWidths(); };
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int newSize) {
                if (!syncing_ && table_.colWidth(section) >= 0)
                    table_.setColWidth(section, newSize);
            });
    applyColumnWidths();
    showCurrentRow(table_.currentRow());
}

int ProtocolGrid::clientWidth() const {
    return viewport()->width();
}

void ProtocolGrid::applyColumnWidths() {
    const SyncGuard guard(syncing_);
    for (int c = 0; c < ProtocolTable::kColCount; ++c) {
        const int w = table_.colWidth(c);
        setColumnHidden(c, w < 0);
        if (w >= 0)
            setColumnWidth(c, w);
    }
}

void ProtocolGrid::showCurrentRow(int row) {
    if (row < 1 || row >= table_.rowCount())
        return;
    const SyncGuard guard(syncing_);
    const QModelIndex i = model_.index(row - 1, 0);
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect |
                                             QItemSelectionModel::Rows);
    scrollTo(i);
}

void ProtocolGrid::selectFromView(int viewRow) {
    const int row = viewRow + 1;
    try {
        table_.selectRow(row);
    } catch (const RaceTimerError& e) {
        // The row-selected handler failed: the view shows the table's current row again.
        showCurrentRow(table_.currentRow());
        // Reported here, never unwound through Qt's event delivery.
        errors_.report(e.what());
    }
}

void ProtocolGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (syncing_ || !current.isValid())
        return;
    selectFromView(current.row());
}

QModelIndex ProtocolGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // Horizontal moves would only change the focused cell; the whole row is the selection.
    if (action == MoveLeft || action == MoveRight)
        return currentIndex();
    return QTableView::moveCursor(action, modifiers);
}

void ProtocolGrid::mousePressEvent(QMouseEvent* event) {
    // Only the left button selects: the selected row is whom STOP, F9 and the finish line act on,
    // and a stray press of another button must not change it.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const QModelIndex i = indexAt(event->position().toPoint());
    if (i.isValid()) {
        setFocus(Qt::MouseFocusReason);
        selectFromView(i.row());
        return;
    }
    QTableView::mousePressEvent(event);
}

void ProtocolGrid::keyboardSearch(const QString& search) {
    if (search.isEmpty())
        return;
    const std::u32string typed = search.toStdU32String();
    reportingErrors(errors_, [&] { table_.typeAhead(typed.back()); })();
}

bool ProtocolGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == horizontalHeader()->viewport()) {
        auto* header = horizontalHeader();
        const auto column = [&](QMouseEvent* e) {
            return table_.headerColumnAt(e->position().toPoint().x() + header->offset());
        };
        if (event->type() == QEvent::MouseButtonPress) {
            auto* e = static_cast<QMouseEvent*>(event);
            headerPressColumn_ = column(e);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* e = static_cast<QMouseEvent*>(event);
            const int col = column(e);
            const int pressed = headerPressColumn_;
            headerPressColumn_ = -1;
            if (col >= 0 && col == pressed)
                reportingErrors(
                    errors_, [&] { table_.headerClicked(col, e->button() == Qt::RightButton); })();
        }
    }
    return QTableView::eventFilter(watched, event);
}
