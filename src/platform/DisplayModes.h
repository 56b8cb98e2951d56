#pragma once
// Display modes of the screen, for the options dialog's "Set Display Mode" page and vantoric-cli.
//
// A backend numbers the modes of one output from 0 upward and changes the output's mode; the X
// implementation works through XRandR on the primary output, or on the first connected output where
// none is marked primary (plain X servers, Xvfb). TDisplayModeList is the page without widgets: the
// entry texts, the entry of the mode in force, "&Change" (ask, test, apply, report) and "&Default
// Mode", with every question and message going through TDisplayModePrompts.
//
// "Modify System's &Registry" stores the applied mode in the registry store, under
// kDisplayModeKey\<output name>; "&Default Mode" returns the output to that mode, or, when none is
// stored, to the output's first mode, which XRandR lists first because it is the preferred one. The X
// server and the desktops do not read this store: after a restart the screen comes up in the mode the
// server or the desktop chooses, and the stored mode comes back only through "&Default Mode".

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace vantoric {

class RegistryStore;

inline constexpr uint32_t kDisplayInterlaced = 2;  // the display flag of an interlaced mode

struct TDisplayMode {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    uint32_t flags = 0;  // kDisplayInterlaced
    int frequency = 0;   // refresh rate in hertz; 0 the driver's default
    bool operator==(const TDisplayMode&) const = default;
};

// "1024 x 768 x 32 bit(True Color) Noninterlaced 75 HZ"; without " %d HZ" for frequency 0 and without
// the colour text for depths other than 4, 8, 16, 24 and 32 bits.
QString DisplayModeText(const TDisplayMode& mode);

enum class DisplayChangeResult {
    Successful,
    RestartNeeded,
    BadParameter,
    BadFlags,
    StoringFailed,
    NotSupported,
    DriverFailed,
    Failed,  // anything else, and errors along the way
};

enum class TMessageIcon { None, Warning, Error, Question };

struct TDisplayMessage {
    QString text;
    TMessageIcon icon = TMessageIcon::None;
};

// The report of a change, as "&Change" shows it with the caption kDisplayCaption.
TDisplayMessage DisplayChangeMessage(DisplayChangeResult result);

inline const QString kDisplayCaption = QStringLiteral("System Information");
inline const QString kDisplayModeKey = QStringLiteral("Software\\Vantoric\\Display Modes");

class TDisplayBackend {
public:
    virtual ~TDisplayBackend() = default;
    // The name of the output the modes belong to ("DUMMY0", "HDMI-1"); empty when there is none.
    virtual QString OutputName() = 0;
    // Mode number n of the output; n = -1 is the mode in force. Nothing past the last mode, for an
    // output that is switched off (n = -1) or when the display cannot be reached.
    virtual std::optional<TDisplayMode> Mode(int n) = 0;
    // Checks that the output can take the mode without changing anything.
    virtual DisplayChangeResult Test(const TDisplayMode& mode) = 0;
    virtual DisplayChangeResult Apply(const TDisplayMode& mode) = 0;
};

// The X display named by $DISPLAY (or displayName) through XRandR 1.2 or later, on one connection opened
// at the first call and kept. Without a display or without the extension there are no modes and every
// change fails.
//
// The mode's bits per pixel are the screen's depth (24 on today's servers), which XRandR cannot change;
// the frequency is the mode's refresh rate rounded to whole hertz (0 where the server gives no timings,
// as Xvfb does). A requested mode is the output's first mode with the same size, interlacing and
// frequency (any frequency for 0), the one in force when it is among them.
std::unique_ptr<TDisplayBackend> MakeXRandRBackend(const QString& displayName = {});

// Questions and messages of the page. Confirm shows OK and Cancel with Cancel as the default button
// and is true only for OK.
class TDisplayModePrompts {
public:
    virtual ~TDisplayModePrompts() = default;
    virtual bool Confirm(const QString& text, const QString& caption, TMessageIcon icon) = 0;
    virtual void Show(const QString& text, const QString& caption, TMessageIcon icon) = 0;
};

inline const QString kChangeWarning = QStringLiteral(
    "Warning: This will change the current display mode dynamically. The screen may be unstable after this. "
    "Are you sure? (for your safety, we will test the mode before do actual change)");
inline const QString kRestoreQuestion =
    QStringLiteral("This will restore the default display mode in system's registry. Are you sure?");

class TDisplayModeList {
public:
    // store: where "Modify System's &Registry" keeps the default; RegistryStore::User() when null.
    TDisplayModeList(TDisplayBackend& backend, TDisplayModePrompts& prompts, RegistryStore* store = nullptr);

    // Reads the mode in force and every mode anew. The entry of the mode in force is selected (the last
    // such entry where several read the same); none when no mode equals it.
    void Fill();
    const QStringList& Entries() const { return entries_; }
    int ItemIndex() const { return itemIndex_; }
    // The first entry that reads text; -1 when none does.
    int IndexOf(const QString& text) const { return int(entries_.indexOf(text)); }

    // "&Change" with entry (its mode number; -1 for the mode in force) selected: asks, tests, applies
    // (and with modifyRegistry stores the mode as the default), reports and refills the list. Nothing
    // when the question is declined, else the result that was reported.
    std::optional<DisplayChangeResult> Change(int entry, bool modifyRegistry);

    // "&Default Mode": asks, returns the output to the stored default mode and refills the list. No
    // message is shown; nothing when the question is declined, else the result of the change.
    std::optional<DisplayChangeResult> RestoreDefault();

    // The default stored for the backend's output, if any.
    std::optional<TDisplayMode> StoredDefault() const;

private:
    RegistryStore& Store() const;
    void StoreDefault(const TDisplayMode& mode);
    DisplayChangeResult TestAndApply(int entry, bool modifyRegistry);

    TDisplayBackend& backend_;
    TDisplayModePrompts& prompts_;
    RegistryStore* store_;
    QStringList entries_;
    int itemIndex_ = -1;
};

}  // namespace vantoric
