// The small helper program: the catalogue script's helper process and
// nothing else (see script_host.h). Started any other way it does nothing.
#include "platform/browser/script_host.h"

int main(int argc, char** argv) {
    script_host::runIfRequested(argc, argv);
    return 2;
}
