#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class BrowserDocument;
class MediaPlayer;

// The program's small browser control: it shows a page written into it piece
// by piece, fetches and runs the page's script elements (so that their global
// variables can be read), and hosts the embedded player object. It knows only
// the markup the program itself writes.
class BrowserControl : public QWidget {
    Q_OBJECT
public:
    // Limits of a script load. The defaults are for real use; tests shorten them.
    struct Limits {
        int transferTimeoutMs = 10000;             // no byte for this long: the fetch fails
        int scriptTimeMs = 1000;                   // a script that runs longer is stopped
        qint64 maxScriptBytes = 16 * 1024 * 1024;  // a bigger script is not run
        // What starting the script's helper process may take on top of the
        // script's time; then the helper is killed whatever the script does.
        int helperStartMs = 1500;
        // A download that completed after the load waiting for it was stopped
        // (see Stop) is used by a load that starts within this time.
        int unclaimedFreshMs = 30000;
    };

    explicit BrowserControl(QWidget* parent = nullptr);
    ~BrowserControl() override;

    // Only "about:blank" is known: it gives an empty document at once, which
    // can be written to without waiting. Any other address fails (false).
    bool Navigate(const QString& url);

    // The current document; null before the first Navigate.
    BrowserDocument* Document() const;

    // Loads the page's scripts again, bypassing caches, and returns at once.
    // A script still being downloaded is not fetched again: the new load
    // joins that download. Otherwise the server is asked whether the script
    // changed since it was last fetched, and an unchanged one is not sent
    // again. The scripts then run anew. The page's script variables are
    // replaced when the new load has finished; a failed load leaves a page
    // with no script variables. False when there is no document.
    bool Refresh();

    // Stops the load of the page's scripts, as the browser's Stop does: it
    // ends without a report and the page keeps the variables it had. A
    // download under way goes on; when it completes (or if it had completed
    // and its script had not started to run), the next load of its address
    // that starts within limits().unclaimedFreshMs uses its text instead of
    // downloading again (a slow link would otherwise never bring the script
    // within a load's time). That load tries it; the one after asks the
    // server again, as does the next load after a script that was running
    // when it was stopped. Nothing happens when no load runs.
    void Stop();

    // Silent: script errors are not reported (otherwise they go to the log).
    void setSilent(bool silent);
    bool Silent() const;

    void setLimits(const Limits& limits);
    Limits limits() const;

signals:
    // A load of the page's scripts (started by Write or Refresh) has ended,
    // successfully (every script arrived and ran) or not. Sent once per load,
    // never from inside Write or Refresh. A load replaced by a newer one (a
    // Refresh, a Write adding a script, a Navigate) ends without this signal,
    // so Write followed at once by Refresh gives one signal.
    void loadFinished(bool ok);

private:
    struct Private;
    std::unique_ptr<Private> d;
    friend class BrowserDocument;
};

// An element created from an OBJECT element of the page.
class PageElement {
public:
    using Params = QList<QPair<QString, QString>>;

    QString id() const { return id_; }
    QString classId() const { return classId_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Every PARAM, name and value as written, in page order.
    const Params& params() const { return params_; }
    // The media player behind the element; null when its class is not a player.
    MediaPlayer* player() const { return player_; }

private:
    friend class BrowserDocument;
    QString id_, classId_;
    int width_ = 0, height_ = 0;
    Params params_;
    MediaPlayer* player_ = nullptr;
};

// The document of a BrowserControl.
class BrowserDocument {
public:
    // Appends a piece of markup; the pieces become the page in call order.
    // Elements are created as soon as they are complete.
    bool Write(const QString& markup);

    // The text of the page's global script variable, converted as the script
    // itself would (String(v)). Nothing when the page has no loaded script,
    // the script failed to arrive, threw, ran out of time or was too big, or
    // the variable does not exist. Top-level let/const bindings are not
    // variables of the page (they are not properties of the global object).
    std::optional<QString> Script(const QString& variable) const;
    // The same text in UTF-8, shared with the page rather than converted: for
    // variables of megabytes, which the page keeps in this form.
    std::optional<QByteArray> ScriptUtf8(const QString& variable) const;

    // The element with this id, or null.
    PageElement* All(const QString& id) const;

    // True while a script load is under way.
    bool isLoading() const;

    // The markup written so far.
    QString text() const;

private:
    friend class BrowserControl;
    explicit BrowserDocument(BrowserControl& owner);
    ~BrowserDocument();
    struct Private;
    std::unique_ptr<Private> d;
};
