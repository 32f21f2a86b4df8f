// Linked only into sanitizer builds. At exit Qt closes its X display and Mesa unloads its GL
// driver; LeakSanitizer then no longer scans the driver's globals and reports the memory only they
// held as leaked. Loading the driver once more with RTLD_NODELETE, before any GL context, makes
// Mesa's dlclose leave it in place, so that memory stays reachable to the end, as it really is.
// Debian installs Mesa's DRI drivers as one file under many names, so the hardware drivers of a
// real display are kept with the software one.
#include <dlfcn.h>

namespace {

[[gnu::constructor]] void keepGlDriverLoaded()
{
    // Mesa's own flags; a driver that fails to load here fails for Mesa too.
    dlopen(RA_GL_DRIVER, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
}

} // namespace
