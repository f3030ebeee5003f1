#pragma once

class BrowserControl;

// What the other windows may use of the main window: the flag that says the
// last catalogue load failed, the hidden catalogue page that the loading
// window refreshes, and the two procedures that load the catalogue and
// rebuild the channel list. The options and first-run windows hold the main
// window only through this, so they depend on nothing else of it.
class MainWindowMembers {
public:
    // True when the last catalogue load failed.
    bool ReaddataErr = false;

    // The hidden page that holds the catalogue script.
    BrowserControl* WebData = nullptr;

    // Loads the catalogue behind the loading window, asks to retry after a
    // failure, and rebuilds the channel list after a success.
    virtual void InitList() = 0;

    // Rebuilds the channel list from the catalogue and tv.dat.
    virtual void datafresh() = 0;

    // The same after the options window saved a new choice: the channel that
    // plays on stays the list's selection when the new list still has it.
    virtual void datafreshAfterSave() { datafresh(); }

protected:
    MainWindowMembers() = default;
    ~MainWindowMembers() = default;
    MainWindowMembers(const MainWindowMembers&) = delete;
    MainWindowMembers& operator=(const MainWindowMembers&) = delete;
};
