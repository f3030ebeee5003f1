/*
 * Shows a flat list of equally high rows by arithmetic alone: the scroll bar's value is the number
 * of the top row, and a row's place follows from its distance to that row times the row height.
 * Hit testing, painting and selection go through rowAtY() and rowRect(), which use 64-bit row
 * numbers. Changes of the model arrive in contentsChanged(), which counts a new generation, tells
 * assistive tools and refits the scroll bar. The delegate shortens names before they are laid out.
 */
#include "platform/window/uniform_list_view.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>

#include "platform/window/uniform_list_accessible.h"

UniformListView::UniformListView(QWidget* parent) : QAbstractItemView(parent) {
    // A static initialiser, so the accessibility factory is installed once per process however
    // many views are made.
    static const bool readable = [] {
        QAccessible::installFactory(&UniformListAccessible::create);
        return true;
    }();
    (void)readable;
    setItemDelegate(new ChannelNameDelegate(this));
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
}

void UniformListView::setModel(QAbstractItemModel* model) {
    // The base class knows nothing of the lambdas connected below, so an old model left connected
    // would go on calling contentsChanged().
    if (QAbstractItemModel* old = this->model()) disconnect(old, nullptr, this, nullptr);
    QAbstractItemView::setModel(model);
    if (!model) return;
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, signal, this, [this] { contentsChanged(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { contentsChanged(); });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { contentsChanged(); });
    contentsChanged();
}

void UniformListView::contentsChanged() {
    // Counted before the event goes out: a reader that asks for rows in response must already find
    // the cached ones stale.
    ++generation_;
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&event);
    }
    updateGeometries();
    viewport()->update();
}

int UniformListView::rowCountOfModel() const {
    return model() ? model()->rowCount(rootIndex()) : 0;
}

// With a font 15 pixels high a row takes 19; the floor of 16 also keeps the divisions by this
// height from dividing by zero. ChannelNameDelegate::sizeHint() uses the same formula and has to
// stay in step.
int UniformListView::rowHeight() const {
    // One line of the view's font with the margins a styled item takes.
    return std::max(fontMetrics().height() + 4, 16);
}

// Counts whole rows: 100 pixels with rows of 19 give 5, though part of a sixth shows.
int UniformListView::visibleRows() const { return std::max(1, viewport()->height() / rowHeight()); }

int UniformListView::topRow() const { return verticalScrollBar()->value(); }

qint64 UniformListView::rowAtY(int y) const {
    const int h = rowHeight();
    // Rounds down for negative heights too: with rows of 16, y = -1 and y = -16 give -1, and y =
    // -17 gives -2. Plain division would put y = -1 in the top row itself.
    const qint64 offset = y >= 0 ? y / h : -((-qint64(y) + h - 1) / h);
    return qint64(topRow()) + offset;
}

QRect UniformListView::rowRect(qint64 row) const {
    const qint64 y = (row - topRow()) * rowHeight();
    // Far-off rows can exceed int in pixels; half the range leaves room to add a height without
    // overflow.
    const int clamped = int(std::clamp<qint64>(y, INT_MIN / 2, INT_MAX / 2));
    return QRect(0, clamped, viewport()->width(), rowHeight());
}

QRect UniformListView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.parent() != rootIndex()) return {};
    return rowRect(index.row());
}

void UniformListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid()) return;
    const int row = index.row();
    const int shown = visibleRows();
    int top = topRow();
    switch (hint) {
        case PositionAtTop:
            top = row;
            break;
        case PositionAtBottom:
            top = row - shown + 1;
            break;
        case PositionAtCenter:
            top = row - shown / 2;
            break;
        case EnsureVisible:
            if (row < top)
                top = row;
            else if (row >= top + shown)
                top = row - shown + 1;
            break;
    }
    // Only the lower end is clamped here; the scroll bar cuts larger values to its own maximum.
    verticalScrollBar()->setValue(std::max(0, top));
}

QModelIndex UniformListView::indexAt(const QPoint& point) const {
    if (!model() || point.x() < 0 || point.x() >= viewport()->width()) return {};
    const qint64 row = rowAtY(point.y());
    if (row < 0 || row >= rowCountOfModel()) return {};
    return model()->index(int(row), 0, rootIndex());
}

int UniformListView::sizeHintForRow(int) const { return rowHeight(); }

int UniformListView::sizeHintForColumn(int) const { return viewport()->width(); }

void UniformListView::focusInEvent(QFocusEvent* event) {
    // Has to be read before the base class runs, since that may make a row current.
    const bool hadCurrent = currentIndex().isValid();
    QAbstractItemView::focusInEvent(event);
    // Qt makes the first row current on the focus without choosing it, so the
    // first Down chose the second row. With no current row, Down chooses the
    // first, and a screen reader hears it.
    if (!hadCurrent && selectionModel() && !selectionModel()->hasSelection())
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void UniformListView::keyPressEvent(QKeyEvent* event) {
    // With no current row yet, Space chooses the first, as Down does.
    const bool choose = event->key() == Qt::Key_Space || event->key() == Qt::Key_Select;
    if (choose && event->modifiers() == Qt::NoModifier && !currentIndex().isValid() && model() &&
        rowCountOfModel() > 0) {
        setCurrentIndex(model()->index(0, 0));
        event->accept();
        return;
    }
    QAbstractItemView::keyPressEvent(event);
}

QModelIndex UniformListView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int rows = rowCountOfModel();
    if (rows == 0 || !model()) return {};
    const QModelIndex current = currentIndex();
    // -1 stands for no current row: MoveDown then lands on row 0, MoveUp on the last row, and
    // MovePageDown, with 5 rows shown, on row 4.
    int row = current.isValid() ? current.row() : -1;
    switch (action) {
        case MoveUp:
        case MovePrevious:
            row = row < 0 ? rows - 1 : row - 1;
            break;
        case MoveDown:
        case MoveNext:
            row = row + 1;
            break;
        case MovePageUp:
            row = row - visibleRows();
            break;
        case MovePageDown:
            row = row < 0 ? visibleRows() - 1 : row + visibleRows();
            break;
        case MoveHome:
            row = 0;
            break;
        case MoveEnd:
            row = rows - 1;
            break;
        default:
            return current;
    }
    // Stops at the ends instead of wrapping round. The empty list has returned above, as clamp
    // needs a lower bound that is not above the upper one.
    row = std::clamp(row, 0, rows - 1);
    return model()->index(row, 0, rootIndex());
}

int UniformListView::horizontalOffset() const { return 0; }

int UniformListView::verticalOffset() const {
    return int(std::min<qint64>(qint64(topRow()) * rowHeight(), INT_MAX / 2));
}

bool UniformListView::isIndexHidden(const QModelIndex&) const { return false; }

void UniformListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    if (!model() || !selectionModel()) return;
    const int rows = rowCountOfModel();
    const QRect r = rect.normalized();
    const qint64 first = std::max<qint64>(0, rowAtY(r.top()));
    const qint64 last = std::min<qint64>(rows - 1, rowAtY(r.bottom()));
    if (rows == 0 || first > last) {
        // The command is still applied with an empty selection, so one that clears drops the old
        // selection when the rectangle touches no row.
        selectionModel()->select(QItemSelection(), command);
        return;
    }
    // One range from first to last, so a selection of a million rows is as cheap to describe as
    // one of two.
    const QItemSelection selection(model()->index(int(first), 0, rootIndex()),
                                   model()->index(int(last), 0, rootIndex()));
    selectionModel()->select(selection, command);
}

QRegion UniformListView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const qint64 top = topRow();
    // One row beyond the whole ones, for the row partly shown at the bottom: top 10 with 5 shown
    // covers 10 to 15.
    const qint64 bottom = top + visibleRows();
    for (const QItemSelectionRange& range : selection) {
        if (range.parent() != rootIndex()) continue;
        const qint64 first = std::max<qint64>(range.top(), top);
        const qint64 last = std::min<qint64>(range.bottom(), bottom);
        if (first > last) continue;
        region += rowRect(first).united(rowRect(last));
    }
    return region;
}

void UniformListView::paintEvent(QPaintEvent* event) {
    if (!model()) return;
    QPainter painter(viewport());
    const int rows = rowCountOfModel();
    const QRect area = event->rect();
    const qint64 first = std::max<qint64>(0, rowAtY(area.top()));
    const qint64 last = std::min<qint64>(rows - 1, rowAtY(area.bottom()));
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex current = currentIndex();
    const QModelIndex hover = viewport()->underMouse()
                                  ? indexAt(viewport()->mapFromGlobal(QCursor::pos()))
                                  : QModelIndex();
    const bool focused = hasFocus() || viewport()->hasFocus();
    for (qint64 row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(int(row), 0, rootIndex());
        QStyleOptionViewItem item = option;
        item.rect = rowRect(row);
        // The option is filled from the view, whose own focus state would otherwise appear on each
        // row; the three states are set again per row below.
        item.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
        if (selectionModel() && selectionModel()->isSelected(index))
            item.state |= QStyle::State_Selected;
        if (focused && index == current) item.state |= QStyle::State_HasFocus;
        if (index == hover) item.state |= QStyle::State_MouseOver;
        itemDelegateForIndex(index)->paint(&painter, item, index);
    }
}

void UniformListView::updateGeometries() {
    const int rows = rowCountOfModel();
    const int shown = visibleRows();
    // The last top row still fills the view: 100 rows with 5 shown give a range of 0 to 95.
    verticalScrollBar()->setRange(0, std::max(0, rows - shown));
    verticalScrollBar()->setPageStep(shown);
    verticalScrollBar()->setSingleStep(1);
    QAbstractItemView::updateGeometries();
}

void UniformListView::resizeEvent(QResizeEvent* event) {
    QAbstractItemView::resizeEvent(event);
    updateGeometries();
}

// Painting starts from topRow(), so a repaint shows the new position with no pixels shifted.
void UniformListView::scrollContentsBy(int, int) { viewport()->update(); }

void UniformListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QAbstractItemView::currentChanged(current, previous);
    if (!QAccessible::isActive() || !current.isValid() || !hasFocus()) return;
    QAccessibleEvent event(this, QAccessible::Focus);
    // The child number is the row number, as UniformListAccessible::child() counts them.
    event.setChild(current.row());
    QAccessible::updateAccessibility(&event);
}

void UniformListView::selectionChanged(const QItemSelection& selected,
                                       const QItemSelection& deselected) {
    QAbstractItemView::selectionChanged(selected, deselected);
    if (!QAccessible::isActive()) return;
    // One event for the whole change, however many rows it covers.
    QAccessibleEvent event(this, QAccessible::SelectionWithin);
    QAccessible::updateAccessibility(&event);
}

QString ChannelNameDelegate::shownText(const QString& name) {
    QString text = name.size() > kLongestShown ? name.left(kLongestShown) : name;
    // A cut between the halves of a surrogate pair would draw a stray mark.
    if (text.size() < name.size() && !text.isEmpty() && text.back().isHighSurrogate()) text.chop(1);
    // The comparison still holds after the chop: 500 UTF-16 units whose 400th is a high surrogate
    // become 399 and the ellipsis. A name of exactly 400 stays whole.
    if (text.size() < name.size()) text += QChar(0x2026);
    // One line per row, whatever the name holds.
    for (QChar& c : text)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return text;
}

void ChannelNameDelegate::initStyleOption(QStyleOptionViewItem* option,
                                          const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // Comes after the base class, which fills in the full name, and before the style lays the text
    // out, so only the shortened text is measured.
    option->text = shownText(option->text);
    option->textElideMode = Qt::ElideRight;
    option->features &= ~QStyleOptionViewItem::WrapText;
}

QSize ChannelNameDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    const QFontMetrics metrics(option.font);
    const QString text = shownText(index.data(Qt::DisplayRole).toString());
    return QSize(metrics.horizontalAdvance(text) + 8, std::max(metrics.height() + 4, 16));
}
