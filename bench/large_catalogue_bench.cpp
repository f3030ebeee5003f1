// A catalogue of 100 000 channels (such catalogues exist): filling the main
// list, picking a channel, and the options window's ">>", "<<" and Save, each
// timed through the program's own windows and, side by side, the obvious way
// with stock Qt widgets that insert entry by entry into sorted lists, as a
// sorted list box does when it is filled one item at a time.
//
//   build/bench/bench_large_catalogue [channels]   (default 100000)
#include <QApplication>
#include <QCollator>
#include <QComboBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <functional>
#include <vector>

#include "options/options.h"
#include "platform/browser/script_host.h"
#include "player/mainfrm.h"
#include "startup/module1.h"
#include "startup/rules/startup_rules.h"

namespace {

double msSince(const QElapsedTimer& clock) { return clock.nsecsElapsed() / 1e6; }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double medianOf(int runs, const std::function<double()>& once) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(once());
    return median(times);
}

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

QStringList channelUrls(int count) {
    QStringList urls{"0"};
    for (int i = 1; i <= count; ++i)
        urls << QStringLiteral("http://203.0.113.7:8080/live/%1/index.m3u8").arg(i);
    return urls;
}

void writeEveryChannel() {
    QFile file(subscriptionFilePath(Module1::DataDir));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(" 0 \r\n");
}

// The peer's sorted insert: the place after any equal entries, found by
// binary search, then one insertion (the list moves everything behind it).
template <typename Count, typename TextAt>
int sortedPlace(const QCollator& collator, const QString& name, Count count, TextAt textAt) {
    int low = 0, high = count();
    while (low < high) {
        const int mid = (low + high) / 2;
        if (collator.compare(name, textAt(mid)) < 0)
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

struct Row {
    const char* what;
    double ours;
    double peer;
};

}  // namespace

int main(int argc, char** argv) {
    script_host::runIfRequested(argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The catalogue is put in place here; the windows' own loads go nowhere.
    qputenv("QUORVANE_CATALOGUE_HOST", "127.0.0.1:9");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int count = argc > 1 ? std::max(10, std::atoi(argv[1])) : 100000;
    const int runs = 3;

    QTemporaryDir programDir;
    Module1::AppDir = appDirFrom(programDir.path());
    Module1::DataDir = Module1::AppDir;
    const QStringList names = channelNames(count);
    const QStringList urls = channelUrls(count);
    Module1::ChannelNames.assign(names);
    Module1::ChannelUrls.assign(urls);
    writeEveryChannel();

    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    const QStringList shown = names.mid(1);
    std::vector<Row> rows;

    // Filling the main list with every channel.
    mainfrm window;
    const double fillOurs = medianOf(runs, [&] {
        QElapsedTimer clock;
        clock.start();
        window.datafresh();
        return msSince(clock);
    });
    const double fillPeer = medianOf(1, [&] {
        QComboBox combo;
        QElapsedTimer clock;
        clock.start();
        for (const QString& name : shown)
            combo.insertItem(sortedPlace(
                                 collator, name, [&] { return combo.count(); },
                                 [&](int i) { return combo.itemText(i); }),
                             name);
        return msSince(clock);
    });
    rows.push_back({"fill the main list", fillOurs, fillPeer});

    // Picking the catalogue's last channel: the peer's search has to walk the
    // whole catalogue to find its name, ours looks it up.
    const QString lastName = names.last();
    const int last = window.Combo1->findText(lastName);
    const double pickOurs = medianOf(runs, [&] {
        window.Combo1->setCurrentIndex(-1);
        window.Combo1->setCurrentIndex(last);
        QElapsedTimer clock;
        clock.start();
        window.Combo1_Click();
        return msSince(clock);
    });
    const double pickPeer = medianOf(runs, [&] {
        QElapsedTimer clock;
        clock.start();
        volatile qsizetype index = names.indexOf(lastName);
        (void)index;
        return msSince(clock);
    });
    rows.push_back({"pick a channel (ours: whole click)", pickOurs, pickPeer});

    // The options window: everything chosen; "<<" then ">>" then Save.
    double openOurs = 0, removeAllOurs = 0, addAllOurs = 0, saveOurs = 0;
    {
        std::vector<double> open, removeAll, addAll, save;
        for (int i = 0; i < runs; ++i) {
            writeEveryChannel();
            Options options(window, &window);
            QElapsedTimer clock;
            clock.start();
            options.Form_Load();
            open.push_back(msSince(clock));
            clock.restart();
            options.cmdSelect_rmall_Click();
            removeAll.push_back(msSince(clock));
            clock.restart();
            options.cmdSelect_addall_Click();
            addAll.push_back(msSince(clock));
            clock.restart();
            options.Command2_Click();
            save.push_back(msSince(clock));
        }
        openOurs = median(open);
        removeAllOurs = median(removeAll);
        addAllOurs = median(addAll);
        saveOurs = median(save);
    }
    double openPeer = 0, removeAllPeer = 0, addAllPeer = 0, savePeer = 0;
    {
        QListWidget offered, chosen;
        QElapsedTimer opening;
        opening.start();
        for (const QString& name : shown) chosen.addItem(name);
        chosen.sortItems();
        openPeer = msSince(opening);
        auto moveAll = [&](QListWidget& from, QListWidget& to) {
            QElapsedTimer clock;
            clock.start();
            while (from.count() > 0) {
                QListWidgetItem* item = from.takeItem(0);
                to.insertItem(sortedPlace(
                                  collator, item->text(), [&] { return to.count(); },
                                  [&](int i) { return to.item(i)->text(); }),
                              item);
            }
            return msSince(clock);
        };
        removeAllPeer = moveAll(chosen, offered);
        addAllPeer = moveAll(offered, chosen);
        // Save: each chosen name's index by a search through the catalogue.
        QElapsedTimer clock;
        clock.start();
        QByteArray bytes = "-1 \r\n";
        for (int i = 0; i < chosen.count(); ++i)
            bytes += " " + QByteArray::number(names.indexOf(chosen.item(i)->text())) + " \r\n";
        QFile file(programDir.filePath("peer.dat"));
        if (file.open(QIODevice::WriteOnly)) file.write(bytes);
        file.close();
        savePeer = msSince(clock);
    }
    rows.push_back({"options: open (both lists filled)", openOurs, openPeer});
    rows.push_back({"options: << (every channel back)", removeAllOurs, removeAllPeer});
    rows.push_back({"options: >> (every channel chosen)", addAllOurs, addAllPeer});
    rows.push_back({"options: Save", saveOurs, savePeer});

    std::printf(
        "%d channels; quorvane: median of %d runs; peer: stock Qt widgets filled entry by "
        "entry into sorted lists, names found by linear search\n",
        count, runs);
    std::printf("%-36s %12s %12s %8s\n", "", "quorvane", "peer", "ratio");
    for (const Row& row : rows) {
        std::printf("%-36s %9.2f ms %9.2f ms ", row.what, row.ours, row.peer);
        // Below the timer's resolution a ratio says nothing.
        if (row.ours >= 0.05)
            std::printf("%8.1f\n", row.peer / row.ours);
        else
            std::printf("%8s\n", "-");
    }
    return 0;
}
