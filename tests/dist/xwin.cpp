// SPDX-License-Identifier: GPL-3.0-or-later
// X11 helper for the desktop test: finds a top-level window by its title, reports what the desktop
// sees of it, and closes it the way a window manager's close box does.
//
//   xwin find <title> <seconds>   prints the id of a viewable window with that title
//   xwin info <id>                prints "class <name>", "instance <name>" and "icon <w>x<h>" lines
//   xwin close <id>               sends WM_DELETE_WINDOW

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Windows may go away between listing and asking; such errors just mean "not this one".
int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

std::string Title(Display* d, Window w) {
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    Atom type = None;
    int format = 0;
    unsigned long n = 0, rest = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &n, &rest, &data) ==
            Success &&
        data && type == utf8)
        title.assign(reinterpret_cast<char*>(data), n);
    if (data) XFree(data);
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(d, w, &name) && name) title = name;
        if (name) XFree(name);
    }
    return title;
}

bool Viewable(Display* d, Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

// Depth first: under a window manager the program's window sits inside a frame.
Window Find(Display* d, Window w, const std::string& title) {
    if (Viewable(d, w) && Title(d, w) == title) return w;
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &kids, &n)) {
        for (unsigned i = 0; i < n && !found; ++i)
            found = Find(d, kids[i], title);
        if (kids) XFree(kids);
    }
    return found;
}

int Info(Display* d, Window w) {
    XClassHint hint{};
    if (!XGetClassHint(d, w, &hint)) {
        std::fprintf(stderr, "xwin: window 0x%lx has no WM_CLASS\n", w);
        return 1;
    }
    std::printf("class %s\ninstance %s\n", hint.res_class, hint.res_name);
    XFree(hint.res_class);
    XFree(hint.res_name);

    Atom netIcon = XInternAtom(d, "_NET_WM_ICON", False);
    Atom type = None;
    int format = 0;
    unsigned long n = 0, rest = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, netIcon, 0, 1 << 22, False, XA_CARDINAL, &type, &format, &n, &rest, &data) ==
            Success &&
        data && format == 32) {
        // Format 32 comes as longs: width, height, then width*height pixels, per image.
        const auto* v = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i + 2 <= n;) {
            const unsigned long wd = v[i], ht = v[i + 1];
            std::printf("icon %lux%lu\n", wd, ht);
            i += 2 + wd * ht;
        }
    }
    if (data) XFree(data);
    return 0;
}

int Close(Display* d, Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    if (!XSendEvent(d, w, False, NoEventMask, &e)) return 1;
    XSync(d, False);
    return 0;
}

Window ParseId(const char* s) {
    return static_cast<Window>(std::strtoul(s, nullptr, 0));
}

} // namespace

int main(int argc, char** argv) {
    const std::string cmd = argc > 1 ? argv[1] : "";
    const bool ok = (cmd == "find" && argc == 4) || ((cmd == "info" || cmd == "close") && argc == 3);
    if (!ok) {
        std::fprintf(stderr, "usage: xwin find <title> <seconds> | info <id> | close <id>\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "xwin: cannot open display\n");
        return 1;
    }
    XSetErrorHandler(IgnoreErrors);
    int rc = 1;
    if (cmd == "find") {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[3]));
        Window w = 0;
        while (!(w = Find(d, DefaultRootWindow(d), argv[2])) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (w) {
            std::printf("0x%lx\n", w);
            rc = 0;
        } else {
            std::fprintf(stderr, "xwin: no window titled \"%s\"\n", argv[2]);
        }
    } else if (cmd == "info") {
        rc = Info(d, ParseId(argv[2]));
    } else {
        rc = Close(d, ParseId(argv[2]));
    }
    XCloseDisplay(d);
    return rc;
}
