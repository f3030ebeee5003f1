#include "startup/module1.h"

namespace Module1 {
QString AppDir;
ChannelList ChannelNames;
ChannelList ChannelUrls;

bool Main() { return false; }
}  // namespace Module1
