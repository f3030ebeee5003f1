/*
 * Turns markup that arrives in pieces into page elements, media players and script loads, and
 * keeps the script variables of the last finished load. Write parses the whole text again after
 * each piece and acts on the elements it has not seen yet; a new script starts a load of all the
 * page's scripts. A load reports to loadEnded, which replaces the variables and then emits the
 * control's signal. The document reads the control's limits, silent flag and fetch pool by
 * reference, so the control deletes it before its own state goes.
 */
#include "platform/browser/browser_control.h"

#include <QDebug>
#include <QPointer>
#include <QStringDecoder>
#include <vector>

#include "platform/browser/page_markup.h"
#include "platform/browser/script_fetch_pool.h"
#include "platform/browser/script_load.h"
#include "platform/media/player/media_player.h"

namespace {

const QString mediaPlayerClassId = QStringLiteral("CLSID:6BF52A52-394A-11d3-B153-00C04F79FAA6");

// The whole trimmed text must be a positive number: " 300 " gives 300, while "50%", "-5" and a
// missing attribute give 0.
int toPixels(const QString& attribute) {
    bool ok = false;
    const int value = attribute.trimmed().toInt(&ok);
    return ok && value > 0 ? value : 0;
}

}  // namespace

struct BrowserControl::Private {
    Limits limits;
    bool silent = false;
    BrowserDocument* document = nullptr;  // owned; deleted by BrowserControl only
    ScriptFetchPool* fetches = nullptr;
};

struct BrowserDocument::Private {
    explicit Private(BrowserControl& owner) : owner(owner) {}

    BrowserControl& owner;
    QString markup;
    qsizetype elementsSeen = 0;  // complete elements already acted on
    std::vector<std::unique_ptr<PageElement>> elements;
    QList<QPointer<MediaPlayer>> players;  // deleted with the page, unless gone already
    // Grows with the page; a load takes the whole list, not just the scripts that the latest Write
    // added.
    QList<ScriptLoad::Script> scripts;
    QHash<QString, QByteArray> globals;  // UTF-8

    // The running load, if any. A newer load replaces it; the generation makes
    // sure that only the newest load's result can land.
    ScriptLoad* load = nullptr;
    quint64 generation = 0;

    void createElement(const page_markup::Element& element);
    void startLoad(bool bypassCache);
    void stopLoad(bool abandoned = false);
    void loadEnded(quint64 generation, bool ok, const QHash<QString, QByteArray>& globals,
                   const QString& error);
};

void BrowserDocument::Private::createElement(const page_markup::Element& element) {
    if (element.kind == page_markup::Element::Kind::Script) {
        const QString src = element.attribute(QStringLiteral("src"));
        // A script without an address has no text the program relies on; it is not run.
        if (!src.isEmpty()) {
            scripts.append({QUrl(src.trimmed()), element.attribute(QStringLiteral("charset"))});
        }
        return;
    }
    auto page = std::make_unique<PageElement>();
    page->id_ = element.attribute(QStringLiteral("id"));
    page->classId_ = element.attribute(QStringLiteral("classid"));
    page->width_ = toPixels(element.attribute(QStringLiteral("width")));
    page->height_ = toPixels(element.attribute(QStringLiteral("height")));
    page->params_ = element.params;
    if (page->classId_.trimmed().compare(mediaPlayerClassId, Qt::CaseInsensitive) == 0) {
        // The player is a child widget of the control, not of the document, so the document's
        // destructor has to delete it or it would stay visible on the next page.
        page->player_ = new MediaPlayer(page->params_, &owner);
        page->player_->setGeometry(0, 0, page->width_, page->height_);
        page->player_->show();
        players.append(page->player_);
    }
    elements.push_back(std::move(page));
}

void BrowserDocument::Private::startLoad(bool bypassCache) {
    stopLoad();
    // Write followed by Refresh takes the number from 1 to 2; a result that still carries 1 is
    // then dropped in loadEnded.
    const quint64 current = ++generation;
    const BrowserControl::Limits limits = owner.d->limits;
    load = new ScriptLoad(*owner.d->fetches, scripts,
                          {limits.transferTimeoutMs, limits.scriptTimeMs, limits.maxScriptBytes,
                           bypassCache, limits.helperStartMs, limits.unclaimedFreshMs});
    // The callback points into this document's Private, so the connection must be cut before the
    // document goes; the destructor calls stopLoad for that.
    QObject::connect(
        load, &ScriptLoad::finished, &owner,
        [this, current](bool ok, const QHash<QString, QByteArray>& values, const QString& error) {
            loadEnded(current, ok, values, error);
        });
    load->start();
}

// Only BrowserControl::Stop passes true. A load that is replaced, has ended or loses its document
// takes the plain stop.
void BrowserDocument::Private::stopLoad(bool abandoned) {
    if (!load) return;
    // Disconnected first, so that nothing the load emits while it is being stopped can reach
    // loadEnded.
    load->disconnect(&owner);
    if (abandoned)
        load->abandon();
    else
        load->stop();
    // Not deleted here: this may run inside one of the load's own signals.
    load->deleteLater();
    load = nullptr;
}

void BrowserDocument::Private::loadEnded(quint64 endedGeneration, bool ok,
                                         const QHash<QString, QByteArray>& values,
                                         const QString& error) {
    if (endedGeneration != generation) return;
    // Clears load before the signal goes out, so a receiver sees isLoading() false and can start a
    // new load from its slot without this call stopping it.
    stopLoad();
    // A page whose script failed has no script variables, as in a browser.
    globals = ok ? values : QHash<QString, QByteArray>{};
    if (!ok && !owner.d->silent) qWarning().noquote() << error;
    // Last: a receiver may navigate away, which deletes this document.
    emit owner.loadFinished(ok);
}

BrowserDocument::BrowserDocument(BrowserControl& owner) : d(new Private(owner)) {}

BrowserDocument::~BrowserDocument() {
    d->stopLoad();
    for (const QPointer<MediaPlayer>& player : d->players) delete player.data();
}

bool BrowserDocument::Write(const QString& markup) {
    d->markup += markup;
    // Parsed from the start because an element may be split between pieces: after "<object
    // id='a'>" the list is empty, and once "</object>" follows it has one entry and the loop
    // creates index 0. This relies on longer markup giving the same elements first.
    const QList<page_markup::Element> complete = page_markup::completeElements(d->markup);
    const qsizetype scriptsBefore = d->scripts.size();
    for (qsizetype i = d->elementsSeen; i < complete.size(); ++i) d->createElement(complete[i]);
    d->elementsSeen = complete.size();
    // One load per call, however many scripts the piece completed; a script without an address
    // adds nothing to the list and starts none.
    if (d->scripts.size() > scriptsBefore) d->startLoad(false);
    return true;
}

std::optional<QString> BrowserDocument::Script(const QString& variable) const {
    const std::optional<QByteArray> text = ScriptUtf8(variable);
    if (!text) return std::nullopt;
    // Every character, a leading U+FEFF too (QString::fromUtf8 drops it).
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(*text);
}

std::optional<QByteArray> BrowserDocument::ScriptUtf8(const QString& variable) const {
    const auto found = d->globals.constFind(variable);
    // A variable whose text is empty is still found and gives an empty value; only an unknown name
    // gives nothing.
    if (found == d->globals.constEnd()) return std::nullopt;
    return *found;
}

// With duplicate ids the first in the list wins, and the comparison is case-sensitive. The pointer
// survives later Writes, since the vector moves only the unique_ptrs, but not a Navigate.
PageElement* BrowserDocument::All(const QString& id) const {
    for (const auto& element : d->elements) {
        if (element->id_ == id) return element.get();
    }
    return nullptr;
}

bool BrowserDocument::isLoading() const { return d->load != nullptr; }

QString BrowserDocument::text() const { return d->markup; }

BrowserControl::BrowserControl(QWidget* parent) : QWidget(parent), d(new Private) {
    d->fetches = new ScriptFetchPool(this);
}

BrowserControl::~BrowserControl() {
    // Before QWidget deletes the children: the document owns the players among them.
    delete d->document;
    d->document = nullptr;
}

bool BrowserControl::Navigate(const QString& url) {
    if (url.trimmed().compare(QLatin1String("about:blank"), Qt::CaseInsensitive) != 0) {
        return false;
    }
    // Pointers from Document() and All() end here, and a running load ends with its document. An
    // address refused above leaves the current page as it was.
    delete d->document;
    d->document = new BrowserDocument(*this);
    return true;
}

BrowserDocument* BrowserControl::Document() const { return d->document; }

bool BrowserControl::Refresh() {
    if (!d->document) return false;
    d->document->d->startLoad(true);
    return true;
}

void BrowserControl::Stop() {
    if (d->document) d->document->d->stopLoad(true);
}

void BrowserControl::setSilent(bool silent) { d->silent = silent; }

bool BrowserControl::Silent() const { return d->silent; }

void BrowserControl::setLimits(const Limits& limits) { d->limits = limits; }

BrowserControl::Limits BrowserControl::limits() const { return d->limits; }
