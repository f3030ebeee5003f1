/*
 * Gives browser tests a fixture that records finished loads from construction on, and reads memory
 * and process figures from Linux's /proc and getrusage. A test writes a page through the fixture,
 * then takes load results one at a time; the spy keeps early signals, so a load that ends before
 * the wait is not lost.
 */
#include "browser_test_support.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include "catalogue/catalogue_page.h"

QByteArray gbEncoded(const QString& text) {
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

BrowserFixture::BrowserFixture() : control(std::make_unique<BrowserControl>()) {
    BrowserControl::Limits limits;
    limits.transferTimeoutMs = 2000;
    control->setLimits(limits);
    control->setSilent(true);
    loads = std::make_unique<QSignalSpy>(control.get(), &BrowserControl::loadFinished);
}

// A failed assertion here returns from this helper only; the calling test goes on unless it checks
// for the failure itself.
void BrowserFixture::writeCataloguePage(const QString& scriptAddress) {
    ASSERT_TRUE(control->Navigate("about:blank"));
    ASSERT_TRUE(control->Document()->Write(cataloguePageText(scriptAddress)));
}

std::optional<bool> BrowserFixture::waitForLoad() {
    // loadsSeen counts results already handed out: with two signals recorded and one seen, the
    // second is returned without waiting. The 20 s limit applies to each wait.
    while (loads->count() <= loadsSeen) {
        if (!loads->wait(20000)) return std::nullopt;
    }
    return loads->at(loadsSeen++).at(0).toBool();
}

std::optional<QString> BrowserFixture::script(const QString& name) const {
    return control->Document() ? control->Document()->Script(name) : std::nullopt;
}

namespace process_usage {

void resetPeakResident() {
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// VmHWM is given in kB, so 20480 becomes 20; -1 means that the figure could not be read.
qint64 peakResidentMiB() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
    }
    return -1;
}

qint64 childrenPeakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss / 1024;
}

QList<int> childProcesses() {
    QList<int> children;
    const QString self = QString::number(getpid());
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool numeric = false;
        const int pid = entry.toInt(&numeric);
        if (!numeric) continue;
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // pid (name) state ppid ...: the name may hold blanks, so read after its ')'.
        const QByteArray text = stat.readAll();
        // Skipping ") " puts the state first and the parent second: "42 (a b) S 7 1" gives fields
        // S, 7, 1, so 42 is listed when this process is 7.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1] == self.toLatin1()) children.append(pid);
    }
    return children;
}

}  // namespace process_usage
