#pragma once

class QComboBox;
class ChannelNameModel;

// Makes a select-only drop-down list fit for catalogues of a million
// channels: a sorted channel model, a popup list that keeps nothing per row,
// long names cut to the box and the rows, and a plain drop-down popup (the
// menu-like popup of some styles measures every row before it opens).
// Returns the model, owned by the box.
ChannelNameModel* makeChannelCombo(QComboBox* combo);

// Lets the box's popup grow past the box to show its longest names whole (the
// box keeps its size), up to half the screen. Only the names longest by their
// number of characters are measured: measuring 100 000 names would stall the
// window.
void fitPopupToLongestNames(QComboBox* combo);
