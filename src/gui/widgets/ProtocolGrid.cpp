/*
 * Shows a ProtocolTable in a Qt view and carries the operator's selections, typed characters and
 * header clicks back to it. The table keeps its header texts in row 0, so view row n is table row
 * n + 1 throughout. Changes come in through the table's signals, partly by way of the model, while
 * operator input goes to the table. syncing_ keeps the two directions apart: while it is set, a
 * moved selection is not taken for the operator's.
 */
#include "gui/widgets/ProtocolGrid.h"

#include "base/ErrorReport.h"
#include "timing/Participants.h"
#include "timing/ProtocolTable.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {
// Signals of the table reach the view with the flag set until the scope ends, so that a
// selection made by the table is not sent back to it as an operator's selection.
auto syncing(bool& flag) {
    // The old value is restored, not false, because scopes nest: the rowsChanged handler holds the
    // flag while showCurrentRow sets and releases it again, and it must stay set until the outer
    // scope ends.
    const bool old = std::exchange(flag, true);
    return qScopeGuard([&flag, old] { flag = old; });
}
} // namespace

// Gives one line for each non-empty rider text, then the note, bold and red if it is a warning. A
// null rider leaves out the rider lines; without any line the result is empty, and the model then
// offers no tooltip.
QString riderToolTip(const Participant* rider, const RowNote& note) {
    QStringList lines;
    if (rider != nullptr)
        for (const std::string* text : {&rider->name, &rider->club, &rider->category})
            if (!text->empty())
                lines << QString::fromStdString(*text).toHtmlEscaped();
    if (!note.text.isEmpty())
        lines << (note.warning ? QStringLiteral("<b style='color:#c00000'>%1</b>")
                               : QStringLiteral("%1"))
                     .arg(note.text.toHtmlEscaped());
    if (lines.isEmpty())
        return {};
    // Forced rich text: a name that looks like markup is shown as typed, never interpreted.
    return QStringLiteral("<p style='white-space:pre'>") + lines.join(QStringLiteral("<br>")) +
           QStringLiteral("</p>");
}

ProtocolGridModel::ProtocolGridModel(ProtocolTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {}

int ProtocolGridModel::rowCount(const QModelIndex& parent) const {
    // The header row is not counted: a table of 5 rows gives 4 here. A valid parent is a cell, and
    // cells have no children in a flat table.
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
    if (role == Qt::ToolTipRole && (riders_ || notes_)) {
        const std::string& number = table_.getCell(ProtocolTable::kColNumber, index.row() + 1);
        // notes_ is asked only for a row that has a number, while riders_ is called with whatever
        // the cell holds, even an empty text.
        const QString tip = riderToolTip(riders_ ? riders_(number) : nullptr,
                                         notes_ && !number.empty() ? notes_(number) : RowNote{});
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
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

// Table row 0 goes out as a header change; any other row is shifted, so a change in table row 3
// reaches the view as model row 2.
void ProtocolGridModel::cellChanged(int col, int row) {
    if (row == 0) {
        emit headerDataChanged(Qt::Horizontal, col, col);
        return;
    }
    const QModelIndex i = index(row - 1, col);
    // Naming the text role is enough: the alignment is constant, and a tooltip is worked out when
    // the view asks for it.
    emit dataChanged(i, i, {Qt::DisplayRole});
}

// A reset makes the view drop its selection and current index, so the grid selects the table's
// current row again right after this.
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
    // Mouse events arrive at the header's viewport, not at the header itself. The sections are not
    // clickable, so eventFilter recognises the clicks.
    horizontalHeader()->viewport()->installEventFilter(this);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setTabKeyNavigation(false);

    connect(&table_, &ProtocolTable::cellChanged, &model_, &ProtocolGridModel::cellChanged);
    connect(&table_, &ProtocolTable::rowsChanged, this, [this] {
        // Held over the reset as well as the new selection, so that neither is sent to the table
        // as an operator's choice. The reset comes first, since showCurrentRow needs indexes of
        // the new rows.
        const auto guard = syncing(syncing_);
        model_.rowsChanged();
        showCurrentRow(table_.currentRow());
    });
    connect(&table_, &ProtocolTable::currentChanged, this,
            [this](int row) { showCurrentRow(row); });
    connect(&table_, &ProtocolTable::columnWidthsReset, this, &ProtocolGrid::resetColumnWidths);
    // Hidden before the widths are set, because fitTimeColumn leaves hidden columns out of its
    // sum.
    setColumnHidden(ProtocolTable::kColTick, true);
    resetColumnWidths();
    showCurrentRow(table_.currentRow());
}

int ProtocolGrid::clientWidth() const {
    return viewport()->width();
}

void ProtocolGrid::resetColumnWidths() {
    for (int c = 0; c < ProtocolTable::kColCount; ++c)
        if (c != ProtocolTable::kColTick)
            setColumnWidth(c, kStandardWidths[static_cast<std::size_t>(c)]);
    // Must come last: it replaces the time column's standard width with what the other columns
    // leave over.
    fitTimeColumn();
}

// Gives the time column the rest of the viewport. If kColCount were 6 and the other visible
// columns took 300 pixels, a viewport of 500 would leave 500 - 306 = 194.
void ProtocolGrid::fitTimeColumn() {
    // One pixel of grid line follows each column.
    int others = ProtocolTable::kColCount;
    for (int c = 0; c < ProtocolTable::kColCount; ++c)
        if (c != ProtocolTable::kColTime && !isColumnHidden(c))
            others += columnWidth(c);
    // A view narrower than the other columns must not hide it.
    setColumnWidth(ProtocolTable::kColTime, std::max(0, clientWidth() - others));
}

bool ProtocolGrid::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        // A vertical scroll bar that appears or goes also changes this width. A change of height
        // alone leaves the columns as they are, including a time column the operator has dragged.
        if (resize->size().width() != resize->oldSize().width())
            fitTimeColumn();
    }
    return QTableView::viewportEvent(event);
}

// A negative width marks a hidden column, which takes no room. The result is -1 near a border, on
// either side of it, so that dragging a border is no click, and also past the last column. With
// widths 50, -1 and 80 the borders lie at 50 and 131 and the third column starts at 51, so x = 90
// gives 2 for a kBorderSlop below 40.
int ProtocolGrid::headerColumnAt(const std::array<int, ProtocolTable::kColCount>& widths, int x) {
    int left = 0;
    for (int c = 0; c < ProtocolTable::kColCount; ++c) {
        const int w = widths[static_cast<std::size_t>(c)];
        if (w < 0)
            continue;
        const int border = left + w;
        if (std::abs(x - border) <= kBorderSlop)
            return -1;
        if (x >= left && x < border)
            return c;
        left = border + 1;
    }
    return -1;
}

int ProtocolGrid::headerColumnAt(int x) const {
    std::array<int, ProtocolTable::kColCount> widths{};
    for (int c = 0; c < ProtocolTable::kColCount; ++c)
        widths[static_cast<std::size_t>(c)] = isColumnHidden(c) ? -1 : columnWidth(c);
    return headerColumnAt(widths, x);
}

// Takes a table row. The header row and rows past the end leave the selection as it is.
void ProtocolGrid::showCurrentRow(int row) {
    if (row < 1 || row >= table_.rowCount())
        return;
    const auto guard = syncing(syncing_);
    const QModelIndex i = model_.index(row - 1, 0);
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect |
                                             QItemSelectionModel::Rows);
    scrollTo(i);
}

// Arrow keys get here with the view already on the new row, a mouse click with it still on the old
// one; after a click the view moves when the table signals its new current row.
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
    // Moves made by showCurrentRow or a model reset stop here; what passes is the operator's, such
    // as an arrow key. A reset can also leave no valid current cell.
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
        // The base class does not see this press, so the row goes to the table once. A click on
        // the row that is already current reaches it too, which currentChanged would not report.
        setFocus(Qt::MouseFocusReason);
        selectFromView(i.row());
        return;
    }
    QTableView::mousePressEvent(event);
}

void ProtocolGrid::contextMenuEvent(QContextMenuEvent* event) {
    // It selects nothing: the menu is for the row under the mouse, the selection stays on the
    // next finisher. From the keyboard it is the selected row's.
    event->accept();
    const bool byMouse = event->reason() == QContextMenuEvent::Mouse;
    const int viewRow = byMouse ? indexAt(event->pos()).row() : table_.currentRow() - 1;
    // A mouse position below the last row gives -1, and so does a current row of 0 from the
    // keyboard: no menu is requested for either.
    if (viewRow < 0)
        return;
    const QPoint where =
        byMouse ? event->globalPos()
                : viewport()->mapToGlobal(visualRect(model_.index(viewRow, 0)).center());
    emit rowMenuRequested(viewRow + 1, where);
}

void ProtocolGrid::keyboardSearch(const QString& search) {
    if (search.isEmpty())
        return;
    // In UTF-32 one element is one code point, so back() is the last one typed, never half of a
    // surrogate pair. The base class is not called, so Qt's own search does not move the
    // selection.
    const std::u32string typed = search.toStdU32String();
    reportingErrors(errors_, [&] { table_.typeAhead(typed.back()); })();
}

// A header click is a press and a release in the same column. Both events still go on to the base
// class, so column borders can be dragged as usual.
bool ProtocolGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == horizontalHeader()->viewport()) {
        auto* header = horizontalHeader();
        const auto column = [&](QMouseEvent* e) {
            // Adding the offset turns a viewport position into one within the whole header, from
            // which headerColumnAt counts.
            return headerColumnAt(e->position().toPoint().x() + header->offset());
        };
        if (event->type() == QEvent::MouseButtonPress) {
            auto* e = static_cast<QMouseEvent*>(event);
            headerPressColumn_ = column(e);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* e = static_cast<QMouseEvent*>(event);
            const int col = column(e);
            const int pressed = headerPressColumn_;
            // Cleared on each release, so that one press serves for one click at most.
            headerPressColumn_ = -1;
            // A press and a release near borders both give -1 and would match, so the column must
            // also be a real one.
            if (col >= 0 && col == pressed)
                reportingErrors(
                    errors_, [&] { table_.headerClicked(col, e->button() == Qt::RightButton); })();
        }
    }
    return QTableView::eventFilter(watched, event);
}
