#pragma once

#include <QString>

#include "catalogue/rules/channel_list.h"

// The state that several windows share, and the start-up sequence.
namespace Module1 {

// The program directory, ending in exactly one separator; set once by Main.
extern QString AppDir;

// The folder holding tv.dat, ending in one separator: AppDir for a program
// that may write there, else the user's configuration folder. Set once by
// Main; the first-run test and every reader and writer of tv.dat use it.
extern QString DataDir;

// The catalogue: parallel lists of names and stream addresses, absent until
// the first successful read, replaced only by the loading window.
extern ChannelList ChannelNames;
extern ChannelList ChannelUrls;

// The start-up sequence. Returns false when the process must end at once
// (another instance of this program file is running); otherwise the main
// window is visible when it returns and the event loop takes over.
bool Main();

}  // namespace Module1
