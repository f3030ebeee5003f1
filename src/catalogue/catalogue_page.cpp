#include "catalogue/catalogue_page.h"

#include "platform/browser/browser_control.h"
#include "platform/window/away_from_windows.h"
#include "startup/module1.h"

namespace {

// A catalogue of a million channels takes a second to split, index and put
// in order, and as long to free: both happen away from the window's thread;
// the shared list itself is swapped here, at once.
void replaceAwayFromTheWindows(ChannelList& shared, const QString& text, bool ordered) {
    ChannelList fresh;
    runAwayFromTheWindows([&fresh, &text, ordered] {
        fresh.assign(splitCatalogueText(text));
        if (ordered) fresh.prepareOrder();
    });
    std::swap(shared, fresh);
    runAwayFromTheWindows([&fresh] { fresh = ChannelList(); });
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

bool readCatalogue(BrowserControl& webData) {
    BrowserDocument* document = webData.Document();
    if (!document) return false;
    const std::optional<QString> names = document->Script(QStringLiteral("myname"));
    if (!names) return false;
    replaceAwayFromTheWindows(Module1::ChannelNames, *names, true);
    const std::optional<QString> urls = document->Script(QStringLiteral("myurl"));
    if (!urls) return false;
    replaceAwayFromTheWindows(Module1::ChannelUrls, *urls, false);
    return true;
}
