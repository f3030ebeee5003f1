#pragma once

class QWidget;

// Opens the window with its outer rectangle (title bar and border included)
// in the middle of the screen's free area. Before the window manager has
// framed a new window nobody knows how tall its title bar is: the window is
// placed by its inside first, and once more by its frame when the window
// manager tells its size.
void centreOnScreen(QWidget* window);

// The window manager's boxes and commands a window offers besides moving it.
// Qt tells the window manager only which boxes to draw; a window manager such
// as openbox still draws the close box and offers close and minimise unless
// the window says which commands it has.
struct WindowCommands {
    bool resize = false;
    bool minimise = false;
    bool maximise = false;
    bool close = false;
};
// Call when the window is shown (from its showEvent, say); a change of the
// window's flags afterwards writes Qt's own hints again, so call it again then.
void offerOnlyWindowCommands(QWidget* window, WindowCommands commands);
