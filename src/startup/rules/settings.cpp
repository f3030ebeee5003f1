/*
 * Reads the overrides from the environment at each call; a value that fails its check gives way to
 * the built-in constant.
 */
#include "startup/rules/settings.h"

#include <QRegularExpression>
#include <QUrl>

namespace Settings {

QString catalogueHost() {
    QString value = qEnvironmentVariable("QUORVANE_CATALOGUE_HOST").trimmed();
    // A host name, an IPv4 address or a bracketed IPv6 address, and an optional port.
    static const QRegularExpression plainHost(QStringLiteral(
        R"(^(?:[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?|\[[0-9A-Fa-f:.]+\])(?::\d{1,5})?$)"));
    // The pattern is anchored at both ends, so "localhost:8080" passes while "host/path" and
    // "user@host" fall through to the default.
    if (!value.isEmpty() && plainHost.match(value).hasMatch()) return value;
    return QString::fromLatin1(kDefaultCatalogueHost);
}

QString catalogueAddress() {
    return QStringLiteral("http://") + catalogueHost() + QString::fromLatin1(kCataloguePath);
}

QString makerSiteUrl() {
    const QUrl url(qEnvironmentVariable("QUORVANE_SITE_URL").trimmed(), QUrl::StrictMode);
    // An unset variable makes an empty URL, which is not valid, so it ends at the default too.
    if (url.isValid() && !url.host().isEmpty() &&
        (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
        return url.toString();
    return QString::fromLatin1(kDefaultSiteUrl);
}

}  // namespace Settings
