#pragma once

class QComboBox;
class ChannelNameModel;

// Makes a select-only drop-down list fit for catalogues of a million
// channels: a sorted channel model, a popup list that keeps nothing per row,
// long names cut to the box and the rows, and a plain drop-down popup (the
// menu-like popup of some styles measures every row before it opens).
// Returns the model, owned by the box.
ChannelNameModel* makeChannelCombo(QComboBox* combo);
