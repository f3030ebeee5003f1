/*
 * Builds the station's channel list and turns it into the script that clients download.
 * demoCatalogue fills two parallel lists, so each name must be appended together with its address.
 * The paths written here have to match the ones the HTTP server routes. catalogueScript then joins
 * each list with commas.
 */
#include "catalogue.h"

#include <QStringEncoder>

QString placeholderName() { return QStringLiteral("Quorvane演示台"); }

QString hlsChannelName(int index) {
    switch (index) {
        case 0:
            return QStringLiteral("测试彩条台");
        case 1:
            return QStringLiteral("曼德博频道");
        default:
            // The number shown counts from one: index 2 becomes 扩展频道3.
            return QStringLiteral("扩展频道%1").arg(index + 1);
    }
}

QString tsChannelName(int index) {
    if (index == 0) return QStringLiteral("直播信号台(TS)");
    return QStringLiteral("直播信号台%1(TS)").arg(index + 1);
}

QString deadChannelName() { return QStringLiteral("信号中断台"); }

// A path the station answers with 404: the channel is listed, its stream never comes.
QString deadChannelPath() { return QStringLiteral("/hls/dead/index.m3u8"); }

Catalogue demoCatalogue(quint16 port, int hlsChannels, int tsChannels) {
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    Catalogue catalogue;
    catalogue.names << placeholderName();
    catalogue.urls << QStringLiteral("-");
    for (int i = 0; i < hlsChannels; ++i) {
        catalogue.names << hlsChannelName(i);
        catalogue.urls << base + QStringLiteral("/hls/%1/index.m3u8").arg(i);
    }
    for (int i = 0; i < tsChannels; ++i) {
        catalogue.names << tsChannelName(i);
        catalogue.urls << base + QStringLiteral("/ts/%1").arg(i);
    }
    catalogue.names << deadChannelName();
    // The server accepts only digits as a channel number, so "dead" in this path gets a 404.
    catalogue.urls << base + deadChannelPath();
    return catalogue;
}

QByteArray catalogueScript(const Catalogue& catalogue) {
    // Names and addresses must hold no comma or double quote, since commas separate the elements
    // and quotes end the strings. The two-argument arg() fills both places in one pass, so a "%2"
    // inside a name stays plain text.
    const QString text = QStringLiteral(
                             "// Quorvane 演示台 节目单\r\n"
                             "var myname=\"%1\";\r\n"
                             "var myurl=\"%2\";\r\n")
                             .arg(catalogue.names.join(','), catalogue.urls.join(','));
    // GB18030 agrees with GB2312 on every character GB2312 has; this Qt reaches the Chinese
    // encoders only through ICU by that name.
    QStringEncoder encoder("GB18030");
    QByteArray bytes = encoder.encode(text);
    // An encoding error gives an empty array, not a partly encoded script.
    if (encoder.hasError()) bytes.clear();
    return bytes;
}
