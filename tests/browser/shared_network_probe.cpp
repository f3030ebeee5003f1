// Loads the catalogue page twice, as the program does, and prints how each
// load ended. With "no-namespaces" it first forbids itself (and so every
// helper it starts) to make namespaces, as a kernel or container without
// user namespaces does: the helpers then stay in the system's network, and
// the program says so on standard error, once.
#include <seccomp.h>

#include <QApplication>
#include <QSignalSpy>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "catalogue/catalogue_page.h"
#include "platform/browser/browser_control.h"
#include "platform/browser/script_host.h"

namespace {

bool forbidNamespaces() {
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (!filter) return false;
    const bool ok = seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(unshare), 0) == 0 &&
                    seccomp_load(filter) == 0;
    seccomp_release(filter);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    script_host::runIfRequested(argc, argv);
    if (argc < 2) return 2;
    if (argc > 2 && std::strcmp(argv[2], "no-namespaces") == 0 && !forbidNamespaces()) return 3;
    qputenv("no_proxy", "127.0.0.1,localhost");
    QApplication app(argc, argv);
    BrowserControl control;
    control.setSilent(true);
    QSignalSpy loads(&control, &BrowserControl::loadFinished);
    if (!startCataloguePage(control, QString::fromUtf8(argv[1]))) return 4;
    for (int load = 0; load < 2; ++load) {
        if (load > 0) control.Refresh();
        if (!loads.wait(20000)) return 5;
        std::printf("%s\n", loads.takeFirst().at(0).toBool() ? "ok" : "failed");
    }
    return 0;
}
