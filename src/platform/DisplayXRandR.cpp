// The display mode backend on XRandR 1.2: the modes of one output, and a change of that output's CRTC
// with the screen resized around it.

#include "platform/DisplayModes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace vantoric {

namespace {

// Errors the server reports during a change are collected here instead of ending the program (Xlib's
// default handler exits). Display modes are changed on the user-interface thread only.
int g_lastXError = 0;

int CollectXError(Display*, XErrorEvent* event)
{
    g_lastXError = event->error_code;
    return 0;
}

class TXErrorTrap {
public:
    explicit TXErrorTrap(Display* display) : display_(display)
    {
        XSync(display_, False);
        g_lastXError = 0;
        previous_ = XSetErrorHandler(CollectXError);
    }
    ~TXErrorTrap()
    {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    TXErrorTrap(const TXErrorTrap&) = delete;
    TXErrorTrap& operator=(const TXErrorTrap&) = delete;

    int LastError()
    {
        XSync(display_, False);
        return g_lastXError;
    }

private:
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*) = nullptr;
};

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
struct ResourcesFree {
    void operator()(XRRScreenResources* r) const { XRRFreeScreenResources(r); }
};
struct OutputFree {
    void operator()(XRROutputInfo* o) const { XRRFreeOutputInfo(o); }
};
struct CrtcFree {
    void operator()(XRRCrtcInfo* c) const { XRRFreeCrtcInfo(c); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;
using ResourcesPtr = std::unique_ptr<XRRScreenResources, ResourcesFree>;
using OutputPtr = std::unique_ptr<XRROutputInfo, OutputFree>;
using CrtcPtr = std::unique_ptr<XRRCrtcInfo, CrtcFree>;

// The refresh rate in whole hertz as the mode's timings give it; 0 without timings.
int RefreshRate(const XRRModeInfo& m)
{
    double lines = m.vTotal;
    if (m.modeFlags & RR_DoubleScan)
        lines *= 2;
    if (m.modeFlags & RR_Interlace)
        lines /= 2;
    if (m.hTotal == 0 || lines == 0 || m.dotClock == 0)
        return 0;
    return int(std::lround(double(m.dotClock) / (double(m.hTotal) * lines)));
}

bool Sideways(Rotation rotation)
{
    return (rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0;
}

// One look at the server: its resources and the output the modes belong to.
struct TSnapshot {
    Display* display = nullptr;
    Window root = 0;
    int depth = 0;
    ResourcesPtr resources;
    RROutput output = 0;
    OutputPtr info;

    const XRRModeInfo* ModeInfo(RRMode id) const
    {
        for (int i = 0; i < resources->nmode; ++i)
            if (resources->modes[i].id == id)
                return &resources->modes[i];
        return nullptr;
    }

    TDisplayMode ModeOf(const XRRModeInfo& m) const
    {
        return {int(m.width), int(m.height), depth, (m.modeFlags & RR_Interlace) ? kDisplayInterlaced : 0u,
                RefreshRate(m)};
    }

    CrtcPtr Crtc(RRCrtc crtc) const { return CrtcPtr(XRRGetCrtcInfo(display, resources.get(), crtc)); }
};

// Where the chosen mode goes: the CRTC, its place, rotation and outputs, and the screen size it needs.
struct TPlan {
    RRMode mode = 0;
    RRCrtc crtc = 0;
    int x = 0, y = 0;
    Rotation rotation = RR_Rotate_0;
    std::vector<RROutput> outputs;
    int screenWidth = 0, screenHeight = 0;
};

class TXRandRBackend final : public TDisplayBackend {
public:
    explicit TXRandRBackend(QString displayName) : displayName_(std::move(displayName)) {}

    QString OutputName() override
    {
        const std::optional<TSnapshot> s = Take();
        return s ? QString::fromLocal8Bit(s->info->name, s->info->nameLen) : QString();
    }

    std::optional<TDisplayMode> Mode(int n) override
    {
        const std::optional<TSnapshot> s = Take();
        if (!s)
            return std::nullopt;
        RRMode id = None;
        if (n == -1) {
            if (s->info->crtc == None)
                return std::nullopt;
            const CrtcPtr crtc = s->Crtc(s->info->crtc);
            if (!crtc)
                return std::nullopt;
            id = crtc->mode;
        } else if (n >= 0 && n < s->info->nmode) {
            id = s->info->modes[n];
        }
        const XRRModeInfo* m = id == None ? nullptr : s->ModeInfo(id);
        if (!m)
            return std::nullopt;
        return s->ModeOf(*m);
    }

    DisplayChangeResult Test(const TDisplayMode& mode) override
    {
        const std::optional<TSnapshot> s = Take();
        if (!s)
            return DisplayChangeResult::Failed;
        TPlan plan;
        return Prepare(*s, mode, plan);
    }

    DisplayChangeResult Apply(const TDisplayMode& mode) override
    {
        const std::optional<TSnapshot> s = Take();
        if (!s)
            return DisplayChangeResult::Failed;
        TPlan plan;
        const DisplayChangeResult prepared = Prepare(*s, mode, plan);
        if (prepared != DisplayChangeResult::Successful)
            return prepared;
        return Carry(*s, plan);
    }

private:
    // The connection, opened at the first look and kept; nothing when the display cannot be reached or
    // has no XRandR 1.2. What Xlib caches of the screen (its size) goes stale after a change, so every
    // look asks the server anew.
    Display* Connection()
    {
        if (display_)
            return display_.get();
        const QByteArray name = displayName_.toLocal8Bit();
        DisplayPtr display(XOpenDisplay(name.isEmpty() ? nullptr : name.constData()));
        if (!display)
            return nullptr;
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        if (!XRRQueryExtension(display.get(), &eventBase, &errorBase) ||
            !XRRQueryVersion(display.get(), &major, &minor) || major < 1 || (major == 1 && minor < 2))
            return nullptr;
        display_ = std::move(display);
        return display_.get();
    }

    // The first look asks the server to probe the outputs, later ones take what it knows.
    std::optional<TSnapshot> Take()
    {
        Display* d = Connection();
        if (!d)
            return std::nullopt;
        TSnapshot s;
        s.display = d;
        s.root = DefaultRootWindow(d);
        s.depth = DefaultDepth(d, DefaultScreen(d));
        s.resources.reset(probed_ ? XRRGetScreenResourcesCurrent(d, s.root) : XRRGetScreenResources(d, s.root));
        probed_ = true;
        if (!s.resources)
            return std::nullopt;
        const RROutput primary = XRRGetOutputPrimary(d, s.root);
        for (int i = 0; i < s.resources->noutput; ++i) {
            const RROutput output = s.resources->outputs[i];
            OutputPtr info(XRRGetOutputInfo(d, s.resources.get(), output));
            if (!info || info->connection != RR_Connected)
                continue;
            const bool isPrimary = output == primary;
            if (!s.info || isPrimary) {
                s.output = output;
                s.info = std::move(info);
            }
            if (isPrimary)
                break;
        }
        if (!s.info)
            return std::nullopt;
        return s;
    }

    // Checks the mode against the output and the screen, and works out how to set it.
    static DisplayChangeResult Prepare(const TSnapshot& s, const TDisplayMode& mode, TPlan& plan)
    {
        if (mode.width <= 0 || mode.height <= 0 || mode.bitsPerPixel <= 0 || mode.frequency < 0)
            return DisplayChangeResult::BadParameter;
        if (mode.flags & ~kDisplayInterlaced)
            return DisplayChangeResult::BadFlags;
        // XRandR sets modes, not depths: the depth is the screen's for as long as the server runs.
        if (mode.bitsPerPixel != s.depth)
            return DisplayChangeResult::NotSupported;

        CrtcPtr current = s.info->crtc != None ? s.Crtc(s.info->crtc) : nullptr;
        for (int i = 0; i < s.info->nmode; ++i) {
            const XRRModeInfo* m = s.ModeInfo(s.info->modes[i]);
            if (!m)
                continue;
            const TDisplayMode listed = s.ModeOf(*m);
            const bool fits = listed.width == mode.width && listed.height == mode.height &&
                              listed.flags == mode.flags && (mode.frequency == 0 || listed.frequency == mode.frequency);
            if (fits && (plan.mode == None || (current && m->id == current->mode)))
                plan.mode = m->id;
        }
        if (plan.mode == None)
            return DisplayChangeResult::NotSupported;

        if (current) {
            plan.crtc = s.info->crtc;
            plan.x = current->x;
            plan.y = current->y;
            plan.rotation = current->rotation;
            plan.outputs.assign(current->outputs, current->outputs + current->noutput);
            if (plan.outputs.empty())
                plan.outputs = {s.output};
        } else {
            // The output is switched off: it takes the first of its CRTCs that drives nothing.
            for (int i = 0; i < s.info->ncrtc && plan.crtc == None; ++i) {
                const CrtcPtr free = s.Crtc(s.info->crtcs[i]);
                if (free && free->noutput == 0)
                    plan.crtc = s.info->crtcs[i];
            }
            if (plan.crtc == None)
                return DisplayChangeResult::DriverFailed;
            plan.outputs = {s.output};
        }

        // The screen is the smallest that holds every CRTC in use with this one's new size.
        const bool sideways = Sideways(plan.rotation);
        plan.screenWidth = plan.x + (sideways ? mode.height : mode.width);
        plan.screenHeight = plan.y + (sideways ? mode.width : mode.height);
        for (int i = 0; i < s.resources->ncrtc; ++i) {
            if (s.resources->crtcs[i] == plan.crtc)
                continue;
            const CrtcPtr other = s.Crtc(s.resources->crtcs[i]);
            if (other && other->mode != None) {
                plan.screenWidth = std::max(plan.screenWidth, other->x + int(other->width));
                plan.screenHeight = std::max(plan.screenHeight, other->y + int(other->height));
            }
        }
        int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
        if (!XRRGetScreenSizeRange(s.display, s.root, &minWidth, &minHeight, &maxWidth, &maxHeight))
            return DisplayChangeResult::Failed;
        if (plan.screenWidth < minWidth || plan.screenHeight < minHeight || plan.screenWidth > maxWidth ||
            plan.screenHeight > maxHeight)
            return DisplayChangeResult::NotSupported;
        return DisplayChangeResult::Successful;
    }

    // Grows the screen where the new mode needs more room, sets the CRTC, then shrinks the screen to
    // fit, all under a server grab so that clients see one change. The screen keeps the pixels per
    // millimetre it had when the connection opened (Xlib's figures of that moment).
    static DisplayChangeResult Carry(const TSnapshot& s, const TPlan& plan)
    {
        Display* d = s.display;
        Window rootReturn = 0;
        int gx = 0, gy = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;
        if (!XGetGeometry(d, s.root, &rootReturn, &gx, &gy, &width, &height, &border, &depth))
            return DisplayChangeResult::Failed;
        const int screen = DefaultScreen(d);
        const double mmPerPixel = DisplayWidthMM(d, screen) > 0 && DisplayWidth(d, screen) > 0
                                      ? double(DisplayWidthMM(d, screen)) / DisplayWidth(d, screen)
                                      : 25.4 / 96;
        const double mmPerLine = DisplayHeightMM(d, screen) > 0 && DisplayHeight(d, screen) > 0
                                     ? double(DisplayHeightMM(d, screen)) / DisplayHeight(d, screen)
                                     : 25.4 / 96;
        auto resize = [&](int w, int h) {
            XRRSetScreenSize(d, s.root, w, h, std::max(1, int(std::lround(w * mmPerPixel))),
                             std::max(1, int(std::lround(h * mmPerLine))));
        };

        const int oldWidth = int(width), oldHeight = int(height);
        const int grownWidth = std::max(oldWidth, plan.screenWidth);
        const int grownHeight = std::max(oldHeight, plan.screenHeight);
        TXErrorTrap trap(d);
        XGrabServer(d);
        if (grownWidth != oldWidth || grownHeight != oldHeight)
            resize(grownWidth, grownHeight);
        std::vector<RROutput> outputs = plan.outputs;
        const Status status = XRRSetCrtcConfig(d, s.resources.get(), plan.crtc, CurrentTime, plan.x, plan.y, plan.mode,
                                               plan.rotation, outputs.data(), int(outputs.size()));
        const bool set = status == RRSetConfigSuccess && trap.LastError() == 0;
        if (set && (plan.screenWidth != grownWidth || plan.screenHeight != grownHeight))
            resize(plan.screenWidth, plan.screenHeight);
        else if (!set && (grownWidth != oldWidth || grownHeight != oldHeight))
            resize(oldWidth, oldHeight);
        XUngrabServer(d);
        const int error = trap.LastError();

        if (error == BadValue)
            return DisplayChangeResult::BadParameter;
        if (error == BadMatch)
            return DisplayChangeResult::NotSupported;
        if (error != 0)
            return DisplayChangeResult::Failed;
        switch (status) {
        case RRSetConfigSuccess:
            return DisplayChangeResult::Successful;
        case RRSetConfigFailed:
            return DisplayChangeResult::DriverFailed;
        default:
            return DisplayChangeResult::Failed;  // the configuration changed under us
        }
    }

    QString displayName_;
    DisplayPtr display_;
    bool probed_ = false;
};

}  // namespace

std::unique_ptr<TDisplayBackend> MakeXRandRBackend(const QString& displayName)
{
    return std::make_unique<TXRandRBackend>(displayName);
}

}  // namespace vantoric
