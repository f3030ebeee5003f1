// libmpv's X11 video outputs set the process-wide Xlib error handler when
// they start and put Xlib's default back when they end. The default handler
// ends the whole process on the first error, from whichever thread reads it:
// after one output had ended, an error in the other core's output (about a
// window the window system had already taken away) or on Qt's own Xlib
// display ended the program with status 1.
//
// So the program brings its own XSetErrorHandler, which every library it
// loads reaches before Xlib's (the executable exports it; see the media
// library's link options): a request for Xlib's default installs a handler
// that reports the error on standard error and carries on. A lost X server
// still ends the program, through Xlib's I/O error handler, as it should.
//
// This file is linked into every program that uses the media library, as an
// object of its own: nothing calls into it, so from an archive the linker
// would leave it out.

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>

namespace {

// Reports a few errors, then only counts them: a broken driver must not fill
// the log at the frame rate.
int reportAndCarryOn(Display*, XErrorEvent* event) {
    static std::atomic<int> reported{0};
    if (reported.fetch_add(1) < 10)
        std::fprintf(stderr, "quorvane: X error %d on request %d.%d (resource 0x%lx) ignored\n",
                     int(event->error_code), int(event->request_code), int(event->minor_code),
                     static_cast<unsigned long>(event->resourceid));
    return 0;
}

}  // namespace

extern "C" XErrorHandler XSetErrorHandler(XErrorHandler handler) {
    using Setter = XErrorHandler (*)(XErrorHandler);
    static const Setter xlib = reinterpret_cast<Setter>(dlsym(RTLD_NEXT, "XSetErrorHandler"));
    if (!xlib) return nullptr;
    return xlib(handler ? handler : reportAndCarryOn);
}
