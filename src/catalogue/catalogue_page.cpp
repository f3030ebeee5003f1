#include "catalogue/catalogue_page.h"

#include "platform/browser/browser_control.h"
#include "startup/module1.h"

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
    Module1::ChannelNames.assign(splitCatalogueText(*names));
    const std::optional<QString> urls = document->Script(QStringLiteral("myurl"));
    if (!urls) return false;
    Module1::ChannelUrls.assign(splitCatalogueText(*urls));
    return true;
}
