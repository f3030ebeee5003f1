#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QUrl>
#include <memory>

#include "platform/browser/script_fetch.h"

class QNetworkAccessManager;

// The control's script fetches, by address. A download under way is never
// thrown away: a load that asks for an address still being fetched joins that
// fetch, even when the load that started it has been replaced. A download
// that completes after every load waiting for it gave up (on a slow link the
// loading window closes first) is fresh for a short time: the next load of
// that address takes it instead of downloading again, and would otherwise
// never finish in time. Taken, it is gone: the load after asks the server. A fetch started anew is
// conditional on the last complete answer, so an unchanged script is not downloaded twice; a
// changed one, or one from a server that gives no validator, is read afresh.
class ScriptFetchPool : public QObject {
    Q_OBJECT
public:
    explicit ScriptFetchPool(QObject* parent = nullptr);
    // Aborts the fetches under way.
    ~ScriptFetchPool() override;

    // The running fetch of this address, or a new, started one. Connect to its
    // finished(): it never reports from inside this call.
    std::shared_ptr<ScriptFetch> fetch(const QUrl& url, const ScriptFetch::Options& options);

    // A complete answer that the load it came for gave up on before running
    // it: the next load of the address within freshMs uses it.
    void keepUnclaimed(const QUrl& url, const ScriptFetch::KeptAnswer& answer, int freshMs);

private:
    void fetchEnded(const QUrl& url);

    QNetworkAccessManager* network_;
    QHash<QUrl, std::shared_ptr<ScriptFetch>> running_;
    // The body is compressed, away from the window's thread, once it is kept:
    // it is only read again when the server says it is unchanged, and a
    // catalogue of 100 000 channels is 5.7 MB of text (0.5 MB compressed)
    // that would otherwise stay for the whole run.
    struct Kept {
        ScriptFetch::KeptAnswer answer;
        bool compressed = false;
        quint64 serial = 0;
    };
    void compressKept(const QUrl& url);
    QHash<QUrl, Kept> kept_;
    struct Unclaimed {
        ScriptFetch::KeptAnswer answer;
        QElapsedTimer age;
        quint64 serial = 0;
    };
    QHash<QUrl, Unclaimed> unclaimed_;
    quint64 lastSerial_ = 0;
};
