#pragma once

class QLabel;

// The readouts over the picture (the status line, the short notices) as a
// screen reader meets them: notifications named by their text, spoken when
// they appear. Qt reads a label's text only when the label has the focus, and
// these never do.
namespace readout_accessible {

// The label is read as a notification from now on.
void install(QLabel* readout);

// Tells a screen reader to speak the readout's text now. A readout that was
// hidden is announced by being shown; one already up that says something
// new needs this.
void announce(QLabel* readout);

}  // namespace readout_accessible
