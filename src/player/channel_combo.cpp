/*
 * Sets up a combo box for very long channel lists and widens its popup to suit the names. The
 * width comes from a cheap estimate over all entries, followed by real font measuring of at most
 * 16 of them. Call makeChannelCombo first: fitPopupToLongestNames casts the box's model unchecked.
 */
#include "player/channel_combo.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>
#include <vector>

#include "options/rules/channel_name_model.h"
#include "platform/window/uniform_list_view.h"
#include "player/channel_combo_style.h"

ChannelNameModel* makeChannelCombo(QComboBox* combo) {
    // A widget does not own the style it is given, so the box is made its parent.
    combo->setStyle(new ChannelComboStyle(combo));
    auto* model = new ChannelNameModel(combo);
    combo->setModel(model);
    combo->setView(new UniformListView);
    combo->setItemDelegate(new ChannelNameDelegate(combo));
    return model;
}

void fitPopupToLongestNames(QComboBox* combo) {
    const auto* model = static_cast<const ChannelNameModel*>(combo->model());
    // A character outside Latin-1 (Chinese) is about twice as wide as a Latin one.
    auto estimate = [](const QString& name) {
        int width = 0;
        // "TV" and two Chinese characters count 2 + 4 = 6.
        for (QChar c : name) width += c.unicode() < 0x100 ? 1 : 2;
        return width;
    };
    constexpr size_t kMeasured = 16;
    std::vector<std::pair<int, QString>> longest;
    for (const ChannelEntry& entry : model->entries()) {
        QString name = entry.name();
        const int guess = estimate(name);
        // The list is sorted widest first, so back() is the one to beat; a tie is passed over
        // without sorting.
        if (longest.size() == kMeasured && guess <= longest.back().first) continue;
        longest.emplace_back(guess, std::move(name));
        std::sort(longest.begin(), longest.end(),
                  [](const auto& a, const auto& b) { return a.first > b.first; });
        if (longest.size() > kMeasured) longest.pop_back();
    }
    QAbstractItemView* view = combo->view();
    const QFontMetrics metrics(view->font());
    int widest = 0;
    for (const auto& [guess, name] : longest)
        widest = std::max(widest, metrics.horizontalAdvance(name));
    // The row's margins, the frame and the scroll bar that a long list shows.
    const int extra = 4 * metrics.averageCharWidth() + 2 * view->frameWidth() +
                      view->verticalScrollBar()->sizeHint().width();
    const QScreen* screen = combo->screen();
    const int most = screen ? screen->availableGeometry().width() / 2 : 800;
    // On a screen 1920 wide the limit is 960, or the box's own width if that is larger.
    view->setMinimumWidth(std::clamp(widest + extra, 0, std::max(most, combo->width())));
}
