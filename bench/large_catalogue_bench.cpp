// A catalogue of 1 000 000 channels and a tv.dat of 25 000 000 lines: the
// longest time the window's thread goes without handling events (a stall)
// while the catalogue is read, the main list filled, the catalogue reloaded,
// the main list's popup opened and the options window opened. Beside each,
// the same step done with stock Qt widgets (a QComboBox and QListWidgets
// filled in one go from a collator-sorted list), turn by turn in the same run.
// Every address is on 127.0.0.1: the catalogue comes from a local server, the
// stream addresses point at a refused local port.
//
//   build/bench/bench_large_catalogue [channels] [tv.dat lines]
//   (defaults 1000000 and 25000000)
#include <QApplication>
#include <QCollator>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <functional>
#include <vector>

#include "catalogue/catalogue_page.h"
#include "fixtures/http_test_server.h"
#include "median.h"
#include "options/options.h"
#include "platform/browser/browser_control.h"
#include "platform/browser/script_host.h"
#include "player/mainfrm.h"
#include "startup/module1.h"
#include "startup/rules/settings.h"
#include "startup/rules/startup_rules.h"

namespace {

// The longest gap between two turns of the event loop while a step runs
// (the step itself included) and for a short while after it, when the
// layouts and paints it caused are done.
class StallMeter {
public:
    double measure(const std::function<void()>& step, int settleMs = 400) {
        QTimer tick;
        tick.setInterval(1);
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longest = 0;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        bool done = false;
        clock.start();
        tick.start();
        QTimer::singleShot(0, [&] {
            const qint64 before = clock.nsecsElapsed();
            longest = std::max(longest, before - last);
            last = before;
            // A step that lets events run keeps ticking meanwhile; one that
            // does not is one stall from start to end.
            step();
            const qint64 after = clock.nsecsElapsed();
            longest = std::max(longest, after - last);
            last = after;
            done = true;
        });
        QEventLoop loop;
        while (!done) loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < settleMs)
            loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        tick.stop();
        return longest / 1e6;
    }
};

// Names of two to five common ideographs and a number, in a shuffled order,
// so that the collation has real work to do and the input is not presorted.
QStringList channelNames(int count) {
    static const QString ideographs = QString::fromUtf8(
        "中央电视台卫视新闻体育综艺电影少儿音乐戏曲科教财经国际军事农业纪录湖南北京东方"
        "浙江江苏安徽山东广东深圳天津重庆四川云南贵州河北河南黑龙吉林辽宁内蒙古宁夏青海");
    QRandomGenerator random(20261230);
    QStringList names;
    names.reserve(count + 1);
    names << QString::fromUtf8("频道列表");  // element 0 is never shown
    for (int i = 1; i <= count; ++i) {
        QString name;
        const int length = 2 + int(random.bounded(4));
        for (int c = 0; c < length; ++c) name += ideographs.at(random.bounded(ideographs.size()));
        names << name + QString::number(i);
    }
    return names;
}

// Stream addresses on a local port where nothing listens: picking a channel
// never reaches beyond this machine.
QStringList channelUrls(int count) {
    const QString base = HttpTestServer::refusedUrl(QStringLiteral("/live/"));
    QStringList urls{"0"};
    urls.reserve(count + 1);
    for (int i = 1; i <= count; ++i) urls << base + QString::number(i);
    return urls;
}

void writeFile(const QString& path, const std::function<void(QFile&)>& fill) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) fill(file);
}

void writeEveryChannel() {
    writeFile(subscriptionFilePath(Module1::DataDir), [](QFile& f) { f.write(" 0 \r\n"); });
}

// The chosen set that lists channel 2 on every line.
void writeOneChannelManyTimes(qint64 lines) {
    writeFile(subscriptionFilePath(Module1::DataDir), [lines](QFile& f) {
        f.write("-1 \r\n");
        const QByteArray block = QByteArray(" 2 \r\n").repeated(1 << 16);
        qint64 left = lines;
        while (left > 0) {
            const qint64 n = std::min<qint64>(left, 1 << 16);
            f.write(block.constData(), n * 5);
            left -= n;
        }
    });
}

qint64 residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

bool waitForLoad(BrowserControl& page, int timeoutMs) {
    bool finished = false, ok = false;
    QEventLoop loop;
    QObject::connect(&page, &BrowserControl::loadFinished, &loop, [&](bool success) {
        finished = true;
        ok = success;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!finished) loop.exec();
    return ok;
}

void randomPause() {
    static QRandomGenerator random(7);
    QEventLoop loop;
    QTimer::singleShot(50 + int(random.bounded(200)), &loop, &QEventLoop::quit);
    loop.exec();
}

// The stock way: one collator sort, then the widgets filled in one go.
struct Peer {
    QCollator collator{QLocale(QLocale::Chinese, QLocale::China)};
    QStringList names;
    QComboBox combo;

    void read(const QString& namesText) { names = namesText.split(QLatin1Char(',')); }
    QStringList sorted(qsizetype first, qsizetype last) {
        QStringList shown = names.mid(first, last - first + 1);
        std::sort(shown.begin(), shown.end(), [this](const QString& a, const QString& b) {
            return collator.compare(a, b) < 0;
        });
        return shown;
    }
    void fill() {
        combo.clear();
        combo.addItems(sorted(1, names.size() - 1));
        combo.setCurrentIndex(-1);
    }
    void openOptions(QWidget& owner) {
        QListWidget offered(&owner), chosen(&owner);
        const QStringList shown = sorted(1, names.size() - 2);
        offered.addItems(shown);
        chosen.addItems(shown);
        offered.setGeometry(0, 0, 137, 280);
        chosen.setGeometry(150, 0, 137, 280);
        offered.show();
        chosen.show();
        QEventLoop loop;
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
    }
};

struct Row {
    QString what;
    std::vector<double> ours, peer;
};

void printRows(const std::vector<Row>& rows) {
    std::printf("%-44s %12s %12s %8s\n", "longest stall", "quorvane", "peer", "ratio");
    for (const Row& row : rows) {
        const double ours = median(row.ours);
        std::printf("%-44s %9.1f ms ", row.what.toUtf8().constData(), ours);
        if (row.peer.empty()) {
            std::printf("%12s %8s\n", "-", "-");
            continue;
        }
        const double peer = median(row.peer);
        std::printf("%9.1f ms %8.1f\n", peer, ours >= 0.05 ? peer / ours : 0.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    script_host::runIfRequested(argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const int count = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000000;
    const qint64 lines = argc > 2 ? std::max(10LL, std::atoll(argv[2])) : 25000000LL;
    const int rounds = 3;

    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    HttpTestServer server;
    qputenv("QUORVANE_CATALOGUE_HOST",
            QByteArray("127.0.0.1:") + QByteArray::number(server.port()));

    QTemporaryDir programDir;
    Module1::AppDir = appDirFrom(programDir.path());
    Module1::DataDir = Module1::AppDir;
    const QStringList names = channelNames(count);
    const QStringList urls = channelUrls(count);
    {
        QStringEncoder encoder("GB18030");
        const QByteArray script =
            encoder.encode(QStringLiteral("var myname=\"%1\";\nvar myurl=\"%2\";\n")
                               .arg(names.join(','), urls.join(',')));
        server.respond(QString::fromLatin1(Settings::kCataloguePath), 200,
                       {{"Content-Type", "application/javascript; charset=gb2312"}}, script);
    }
    writeEveryChannel();

    mainfrm window;
    // The page's first load runs with the program's own limits (the size cap
    // stops it), and a refresh would join it: let it end first.
    waitForLoad(*window.WebData, 300000);
    BrowserControl::Limits limits = window.WebData->limits();
    limits.maxScriptBytes = 1LL << 30;
    limits.scriptTimeMs = 120000;
    limits.transferTimeoutMs = 120000;
    window.WebData->setLimits(limits);
    window.WebData->Refresh();
    if (!waitForLoad(*window.WebData, 300000)) {
        std::fprintf(stderr, "the catalogue did not load\n");
        return 1;
    }
    const QString namesText = *window.WebData->Document()->Script(QStringLiteral("myname"));
    window.show();

    StallMeter meter;
    Peer peer;
    peer.combo.show();
    std::vector<Row> rows{{"read the catalogue", {}, {}},
                          {"fill the main list (every channel)", {}, {}},
                          {"reload (refresh, read, fill)", {}, {}},
                          {"open the main list's popup", {}, {}},
                          {"open the options window", {}, {}}};
    for (int round = 0; round < rounds; ++round) {
        rows[0].ours.push_back(meter.measure([&] { readCatalogue(*window.WebData); }));
        randomPause();
        rows[0].peer.push_back(meter.measure([&] { peer.read(namesText); }));
        randomPause();
        rows[1].ours.push_back(meter.measure([&] { window.datafresh(); }));
        randomPause();
        rows[1].peer.push_back(meter.measure([&] { peer.fill(); }));
        randomPause();
        rows[2].ours.push_back(meter.measure([&] {
            window.WebData->Refresh();
            waitForLoad(*window.WebData, 300000);
            readCatalogue(*window.WebData);
            window.datafresh();
        }));
        randomPause();
        rows[2].peer.push_back(meter.measure([&] {
            peer.read(namesText);
            peer.fill();
        }));
        randomPause();
        rows[3].ours.push_back(meter.measure([&] { window.Combo1->showPopup(); }));
        window.Combo1->hidePopup();
        randomPause();
        rows[3].peer.push_back(meter.measure([&] { peer.combo.showPopup(); }));
        peer.combo.hidePopup();
        randomPause();
        rows[4].ours.push_back(meter.measure([&] {
            Options options(window, &window);
            options.Form_Load();
            QEventLoop loop;
            QTimer::singleShot(300, &loop, &QEventLoop::quit);
            loop.exec();
        }));
        randomPause();
        rows[4].peer.push_back(meter.measure([&] { peer.openOptions(window); }));
        randomPause();
    }

    // A tv.dat that lists one channel on every one of its lines.
    writeOneChannelManyTimes(lines);
    std::vector<Row> many{{"fill the main list", {}, {}},
                          {"open the main list's popup", {}, {}},
                          {"open the options window", {}, {}}};
    qint64 grewKiB = 0;
    for (int round = 0; round < rounds; ++round) {
        window.Combo1->clear();
        const qint64 before = residentKiB();
        many[0].ours.push_back(meter.measure([&] { window.datafresh(); }));
        grewKiB = std::max(grewKiB, residentKiB() - before);
        many[1].ours.push_back(meter.measure([&] { window.Combo1->showPopup(); }));
        window.Combo1->hidePopup();
        many[2].ours.push_back(meter.measure([&] {
            Options options(window, &window);
            options.Form_Load();
            QEventLoop loop;
            QTimer::singleShot(300, &loop, &QEventLoop::quit);
            loop.exec();
        }));
    }

    std::printf("%d channels; median of %d rounds, ours and the peer's turns interleaved\n", count,
                rounds);
    std::printf(
        "peer: stock QComboBox / QListWidget filled in one go from a collator-sorted list\n");
    printRows(rows);
    std::printf("\ntv.dat of %lld lines naming channel 2 (peer: stock widgets cannot hold it)\n",
                lines);
    printRows(many);
    std::printf("%-44s %9.1f MiB\n", "memory the main list's fill keeps", double(grewKiB) / 1024.0);
    return 0;
}
