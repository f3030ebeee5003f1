#include "catalogue/catalogue_page.h"

#include <algorithm>

#include "catalogue/rules/channel_name_text.h"
#include "platform/browser/browser_control.h"
#include "platform/window/away_from_windows.h"
#include "startup/module1.h"

namespace {

// Splits one variable's text into a list. The names lose their layout
// characters (a name is shown and looked up as the text that is left) and are
// put in order, since they are shown in sorted lists; the addresses are kept
// exactly. The list keeps the page's own text (shared, in UTF-8) and cuts it
// in place.
ChannelList listOf(const QByteArray& text, ChannelList::Lookup lookup) {
    if (lookup == ChannelList::Lookup::IndexOnly) {
        ChannelList addresses;
        addresses.assignText(text, lookup);
        return addresses;
    }
    ChannelList names = channelNamesOf(text);
    names.prepareOrder();
    return names;
}

}  // namespace

QString cataloguePageText(const QString& catalogueAddress) {
    return QStringLiteral(
               "<body><script language='javascript' id='Script_data' type='text/javascript' "
               "src='") +
           catalogueAddress + QStringLiteral("' charset='gb2312'></script></body>");
}

bool startCataloguePage(BrowserControl& webData, const QString& catalogueAddress) {
    if (!webData.Navigate(QStringLiteral("about:blank"))) return false;
    BrowserDocument* document = webData.Document();
    if (!document || !document->Write(cataloguePageText(catalogueAddress))) return false;
    return webData.Refresh();
}

// A catalogue of a million channels takes a second to split, index and put
// in order, and as long to free: that happens away from the window's thread,
// in as few runs as the order of the steps allows (each run may hold the
// window up to a few tens of milliseconds); the shared lists themselves are
// swapped here, at once.
bool readCatalogue(BrowserControl& webData) {
    BrowserDocument* document = webData.Document();
    if (!document) return false;
    const std::optional<QByteArray> names = document->ScriptUtf8(QStringLiteral("myname"));
    if (!names) return false;
    const std::optional<QByteArray> urls = document->ScriptUtf8(QStringLiteral("myurl"));
    // The page limits its variables to tens of MB; a list's offsets could
    // not take more than 4 GB.
    if (names->size() > ListTexts::kMaxTextBytes ||
        (urls && urls->size() > ListTexts::kMaxTextBytes))
        return false;
    // Too long a list fails the read before either list is replaced: the
    // catalogue is refused as a whole.
    qsizetype longest = 0;
    ChannelList nameList, urlList;  // the new lists, then the old ones swapped out
    runAwayFromTheWindows([&] {
        longest = std::max(catalogueElementCount(QByteArrayView(*names)),
                           urls ? catalogueElementCount(QByteArrayView(*urls)) : qsizetype(0));
        if (longest <= kMaxCatalogueElements)
            nameList = listOf(*names, ChannelList::Lookup::ByName);
    });
    if (longest > kMaxCatalogueElements) {
        qWarning("catalogue: %lld entries in a list, more than the %lld that are read",
                 static_cast<long long>(longest), static_cast<long long>(kMaxCatalogueElements));
        return false;
    }
    std::swap(Module1::ChannelNames, nameList);
    runAwayFromTheWindows([&] {
        nameList = ChannelList();
        if (urls) urlList = listOf(*urls, ChannelList::Lookup::IndexOnly);
    });
    if (!urls) return false;
    std::swap(Module1::ChannelUrls, urlList);
    runAwayFromTheWindows([&urlList] { urlList = ChannelList(); });
    return true;
}
