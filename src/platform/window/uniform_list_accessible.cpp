/*
 * Presents the list and its rows to assistive technology through Qt's accessibility cache. child()
 * makes a row interface on the first request, registers it and keeps its id in rows_, while
 * childAt() and focusChild() find a row number and go through child(). Row interfaces hold a row
 * number, not an entry, so a changed contents generation discards them all before the next lookup.
 */
#include "platform/window/uniform_list_accessible.h"

#include <QItemSelectionModel>
#include <QPointer>
#include <QWidget>

#include "platform/window/uniform_list_view.h"

namespace {

// One row of the list.
class RowAccessible : public QAccessibleInterface {
public:
    RowAccessible(UniformListView* view, int row) : view_(view), row_(row) {}

    int row() const { return row_; }
    UniformListView* view() const { return view_.data(); }

    bool isValid() const override {
        // A row is known by its number alone, so it turns invalid once the model shrinks to that
        // number of rows or fewer; the accessors that build an index check this first.
        return view_ && view_->model() && row_ < view_->model()->rowCount(view_->rootIndex());
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !isValid()) return {};
        return ChannelNameDelegate::shownText(index().data(Qt::DisplayRole).toString());
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid()) return {};
        const QRect inView = view_->visualRect(index());
        // visualRect() answers in viewport coordinates, while accessibility interfaces report
        // screen ones.
        return QRect(view_->viewport()->mapToGlobal(inView.topLeft()), inView.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        if (view_->selectionMode() == QAbstractItemView::ExtendedSelection ||
            view_->selectionMode() == QAbstractItemView::MultiSelection)
            s.multiSelectable = true;
        const QModelIndex here = index();
        if (view_->selectionModel() && view_->selectionModel()->isSelected(here)) s.selected = true;
        if (view_->currentIndex() == here && view_->hasFocus()) s.focused = true;
        if (!view_->viewport()->rect().intersects(view_->visualRect(here))) {
            s.invisible = true;
            s.offscreen = true;
        }
        return s;
    }

private:
    QModelIndex index() const { return view_->model()->index(row_, 0, view_->rootIndex()); }

    // Becomes null when the view is destroyed, so an interface still held elsewhere reports itself
    // invalid instead of reaching a dead view.
    QPointer<UniformListView> view_;
    int row_;
};

}  // namespace

UniformListAccessible::UniformListAccessible(UniformListView* view)
    : QAccessibleWidget(view, QAccessible::List), generation_(view->contentsGeneration()) {}

UniformListAccessible::~UniformListAccessible() {
    // Registered interfaces belong to Qt's cache, which deletes them by id; rows_ holds nothing
    // but the ids.
    for (QAccessible::Id id : std::as_const(rows_)) QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface* UniformListAccessible::create(const QString& className, QObject* object) {
    // Null tells Qt that this factory has no answer, so it can go on to others.
    if (className != QLatin1String("UniformListView")) return nullptr;
    auto* view = qobject_cast<UniformListView*>(object);
    return view ? new UniformListAccessible(view) : nullptr;
}

UniformListView* UniformListAccessible::view() const {
    return static_cast<UniformListView*>(widget());
}

void UniformListAccessible::dropRowsIfStale() const {
    if (generation_ == view()->contentsGeneration()) return;
    generation_ = view()->contentsGeneration();
    for (QAccessible::Id id : std::as_const(rows_)) QAccessible::deleteAccessibleInterface(id);
    rows_.clear();
}

int UniformListAccessible::childCount() const {
    const QAbstractItemModel* model = view()->model();
    return model ? model->rowCount(view()->rootIndex()) : 0;
}

QAccessibleInterface* UniformListAccessible::child(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    // Has to run before the lookup, or a row interface made for earlier contents would be handed
    // out under the same number.
    dropRowsIfStale();
    if (const auto found = rows_.constFind(index); found != rows_.constEnd())
        return QAccessible::accessibleInterface(*found);
    auto* row = new RowAccessible(view(), index);
    // Registering passes ownership to Qt's cache and yields the id that later finds or deletes the
    // row.
    rows_.insert(index, QAccessible::registerAccessibleInterface(row));
    return row;
}

int UniformListAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // The argument may be some other kind of interface or null; the cast gives null in both cases,
    // and the answer is then -1.
    const auto* row = dynamic_cast<const RowAccessible*>(child);
    return row && row->view() == view() && row->isValid() ? row->row() : -1;
}

QAccessibleInterface* UniformListAccessible::childAt(int x, int y) const {
    const QPoint inViewport = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = view()->indexAt(inViewport);
    return index.isValid() ? child(index.row()) : nullptr;
}

QAccessibleInterface* UniformListAccessible::focusChild() const {
    const QModelIndex current = view()->currentIndex();
    // The current row counts as focused only while the view itself has the keyboard focus.
    return view()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
}

QAccessible::State UniformListAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    if (view()->selectionMode() == QAbstractItemView::ExtendedSelection ||
        view()->selectionMode() == QAbstractItemView::MultiSelection)
        s.multiSelectable = true;
    return s;
}
