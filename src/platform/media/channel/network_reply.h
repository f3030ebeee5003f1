#pragma once

#include <QNetworkReply>

// Lets go of a reply its owner no longer wants: none of its signals reach the
// owner again, its transfer stops, and Qt frees it once it is done with it.
inline void letGoOfReply(QNetworkReply*& reply, const QObject* owner) {
    if (!reply) return;
    reply->disconnect(owner);
    reply->abort();
    reply->deleteLater();
    reply = nullptr;
}
