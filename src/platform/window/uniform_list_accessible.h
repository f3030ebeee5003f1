#pragma once

#include <QAccessibleWidget>
#include <QHash>

class UniformListView;

// What a screen reader sees of a UniformListView: a list whose children are
// its rows, each a list item named by the entry's text, with its selected and
// focused state. Qt gives such an interface only to its own list views.
// Rows are made when a reader asks for them and dropped when the list's
// entries change, so a list of a million channels costs nothing until asked.
class UniformListAccessible : public QAccessibleWidget {
public:
    explicit UniformListAccessible(UniformListView* view);
    ~UniformListAccessible() override;

    // The factory Qt asks for the interface of a UniformListView.
    static QAccessibleInterface* create(const QString& className, QObject* object);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    QAccessible::State state() const override;

private:
    UniformListView* view() const;
    void dropRowsIfStale() const;

    mutable QHash<int, QAccessible::Id> rows_;
    mutable quint64 generation_ = 0;
};
