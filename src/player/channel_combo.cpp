#include "player/channel_combo.h"

#include <QComboBox>

#include "options/rules/channel_name_model.h"
#include "platform/window/uniform_list_view.h"
#include "player/channel_combo_style.h"

ChannelNameModel* makeChannelCombo(QComboBox* combo) {
    combo->setStyle(new ChannelComboStyle(combo));
    auto* model = new ChannelNameModel(combo);
    combo->setModel(model);
    combo->setView(new UniformListView);
    combo->setItemDelegate(new ChannelNameDelegate(combo));
    return model;
}
