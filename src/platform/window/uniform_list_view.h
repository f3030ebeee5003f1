#pragma once

#include <QAbstractItemView>
#include <QStyledItemDelegate>

// A list view whose rows all have one height, so that everything it does
// (laying out, scrolling, finding the row under the pointer, painting) costs
// the same for ten rows as for twenty-five million: it keeps nothing per
// row. QListView, even with uniform item sizes, keeps a position per row
// and walks every row on each change of the model.
class UniformListView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit UniformListView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    int sizeHintForRow(int row) const override;
    int sizeHintForColumn(int column) const override;

    int rowHeight() const;
    // The first row shown.
    int topRow() const;
    // Counts the changes of the list's entries (added, removed, reordered,
    // replaced), so that what was found out about a row can be told stale.
    quint64 contentsGeneration() const { return generation_; }

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void paintEvent(QPaintEvent* event) override;
    void updateGeometries() override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    // A screen reader follows the current row and the selection.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

private:
    int rowCountOfModel() const;
    int visibleRows() const;
    // The row at a height in the viewport (may lie outside the model).
    qint64 rowAtY(int y) const;
    QRect rowRect(qint64 row) const;
    void contentsChanged();

    quint64 generation_ = 0;
};

// Paints a channel name on one line, cut to what the row can show: a name of
// megabytes is neither laid out whole nor allowed to spill into other rows.
class ChannelNameDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Longer names are cut to this many characters before being elided to
    // the row's width; no row is that wide.
    static constexpr int kLongestShown = 400;
    static QString shownText(const QString& name);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
