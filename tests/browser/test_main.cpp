#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/browser/script_host.h"

namespace {

// In a script helper started by these tests: makes the system call named by
// QUORVANE_TEST_HELPER_CALL once the helper's walls stand, as an engine
// taken over by a script would. The filter should end the helper at once.
void callUnderTheFilter() {
    const char* call = std::getenv("QUORVANE_TEST_HELPER_CALL");
    if (!call) return;
    const auto is = [call](const char* name) { return std::strcmp(call, name) == 0; };
    if (is("socket")) {
        (void)::socket(AF_INET, SOCK_STREAM, 0);
    } else if (is("connect")) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(9);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        (void)::connect(0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else if (is("execve")) {
        char program[] = "/bin/true";
        char* const arguments[] = {program, nullptr};
        (void)::execve(program, arguments, environ);
    } else if (is("open-for-writing")) {
        (void)::open(std::getenv("QUORVANE_TEST_HELPER_FILE"), O_WRONLY | O_CREAT, 0600);
    } else if (is("open-for-reading-and-writing")) {
        (void)::open(std::getenv("QUORVANE_TEST_HELPER_FILE"), O_RDWR);
    } else if (is("ptrace")) {
        (void)::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    } else if (is("fork")) {
        if (::fork() == 0) ::_exit(0);
    } else if (is("signal-the-program")) {
        (void)::kill(::getppid(), 0);  // signal 0 only asks; the filter ends it anyway
    } else if (is("open-for-reading")) {
        const int fd = ::open("/proc/self/status", O_RDONLY);
        if (fd >= 0) ::close(fd);
    }
}

}  // namespace

int main(int argc, char** argv) {
    script_host::runIfRequested(argc, argv, callUnderTheFilter);
    // The tests talk only to 127.0.0.1; a proxy named by the environment must not see them.
    qputenv("no_proxy", "127.0.0.1,localhost");
    qputenv("NO_PROXY", "127.0.0.1,localhost");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // libmpv refuses any other numeric locale
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
