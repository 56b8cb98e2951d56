/*
 * Formats display modes and change reports, and runs the display-mode page's list and actions
 * against a TDisplayBackend, a TDisplayModePrompts and a registry store. Fill numbers the list
 * entries exactly as the backend numbers its modes, so an entry's index is its mode number. Change
 * runs Confirm, then TestAndApply, then Show, then Fill in that order. RestoreDefault prefers the
 * mode stored under kDisplayModeKey\<output> and falls back to mode 0. Both actions refill the
 * list whatever happens, including when the question is declined.
 */
#include "platform/DisplayModes.h"

#include "platform/Errors.h"
#include "platform/Registry.h"

namespace vantoric {

namespace {

const QString kWidth = QStringLiteral("Width");
const QString kHeight = QStringLiteral("Height");
const QString kBitsPerPixel = QStringLiteral("BitsPerPixel");
const QString kFlags = QStringLiteral("Flags");
const QString kFrequency = QStringLiteral("Frequency");

QString DepthText(int bitsPerPixel)
{
    // 24 and 32 bits share one text. Any other depth, such as 15, adds nothing after "bit".
    switch (bitsPerPixel) {
    case 4:
        return QStringLiteral("(16 colors)");
    case 8:
        return QStringLiteral("(256 colors)");
    case 16:
        return QStringLiteral("(High color)");
    case 24:
    case 32:
        return QStringLiteral("(True Color)");
    default:
        return {};
    }
}

}  // namespace

QString DisplayModeText(const TDisplayMode& mode)
{
    // Only the kDisplayInterlaced bit is tested. flags 2 with 640 x 480 x 8 and frequency 0 reads
    // "640 x 480 x 8 bit(256 colors) Interlaced".
    const bool interlaced = mode.flags & kDisplayInterlaced;
    QString text = QStringLiteral("%1 x %2 x %3 bit").arg(mode.width).arg(mode.height).arg(mode.bitsPerPixel) +
                   DepthText(mode.bitsPerPixel) +
                   (interlaced ? QStringLiteral(" Interlaced") : QStringLiteral(" Noninterlaced"));
    if (mode.frequency != 0)
        text += QStringLiteral(" %1 HZ").arg(mode.frequency);
    return text;
}

TDisplayMessage DisplayChangeMessage(DisplayChangeResult result)
{
    // Failed and any value outside the enumerators fall through to the one message with the Error
    // icon. Every other result carries no icon.
    switch (result) {
    case DisplayChangeResult::Successful:
        return {QStringLiteral("The settings change was successful")};
    case DisplayChangeResult::RestartNeeded:
        return {QStringLiteral("The computer must be restarted in order for the display mode to work")};
    case DisplayChangeResult::BadParameter:
        return {QStringLiteral("An invalid parameter was passed in")};
    case DisplayChangeResult::BadFlags:
        return {QStringLiteral("An invalid set of flags was passed in")};
    case DisplayChangeResult::StoringFailed:
        return {QStringLiteral("Unable to write settings to the registry")};
    case DisplayChangeResult::NotSupported:
        return {QStringLiteral("The display mode is not supported")};
    case DisplayChangeResult::DriverFailed:
        return {QStringLiteral("The display driver failed the specified display mode")};
    case DisplayChangeResult::Failed:
        break;
    }
    return {QStringLiteral("There are errors in setting the graphics mode"), TMessageIcon::Error};
}

TDisplayModeList::TDisplayModeList(TDisplayBackend& backend, TDisplayModePrompts& prompts, RegistryStore* store)
    : backend_(backend), prompts_(prompts), store_(store)
{
}

RegistryStore& TDisplayModeList::Store() const
{
    // A null store means each call goes to RegistryStore::User().
    return store_ ? *store_ : RegistryStore::User();
}

void TDisplayModeList::Fill()
{
    // The mode in force is read once, before the list is cleared, and is compared against every
    // listed mode.
    const std::optional<TDisplayMode> current = backend_.Mode(-1);
    entries_.clear();
    itemIndex_ = -1;
    // Numbering stops at the first mode number the backend has nothing for. Each match overwrites
    // itemIndex_, so the last equal entry is selected.
    for (int n = 0;; ++n) {
        const std::optional<TDisplayMode> mode = backend_.Mode(n);
        if (!mode)
            break;
        entries_ << DisplayModeText(*mode);
        if (current && *mode == *current)
            itemIndex_ = n;
    }
}

std::optional<TDisplayMode> TDisplayModeList::StoredDefault() const
{
    const QString output = backend_.OutputName();
    if (output.isEmpty())
        return std::nullopt;
    const RegistryTree tree = Store().Read();
    const QString key = kDisplayModeKey + u'\\' + output;
    uint32_t values[5];
    const QString* names[5] = {&kWidth, &kHeight, &kBitsPerPixel, &kFlags, &kFrequency};
    // All five values must exist as DWords. One missing or mistyped value makes the whole default
    // absent rather than partial.
    for (int i = 0; i < 5; ++i) {
        const RegValue* v = tree.Find(key, *names[i]);
        if (!v || v->type != RegValueType::DWord)
            return std::nullopt;
        values[i] = v->dword;
    }
    return TDisplayMode{int(values[0]), int(values[1]), int(values[2]), values[3], int(values[4])};
}

void TDisplayModeList::StoreDefault(const TDisplayMode& mode)
{
    const QString output = backend_.OutputName();
    // The Error thrown here is turned into StoringFailed by TestAndApply.
    if (output.isEmpty())
        throw Error(QStringLiteral("There is no output to store a display mode for."));
    const QString key = kDisplayModeKey + u'\\' + output;
    // All five values are written inside a single Update call, under a key such as
    // "Software\Vantoric\Display Modes\HDMI-1".
    Store().Update([&](RegistryTree& tree) {
        tree.Set(key, kWidth, RegValue::DWord(uint32_t(mode.width)));
        tree.Set(key, kHeight, RegValue::DWord(uint32_t(mode.height)));
        tree.Set(key, kBitsPerPixel, RegValue::DWord(uint32_t(mode.bitsPerPixel)));
        tree.Set(key, kFlags, RegValue::DWord(mode.flags));
        tree.Set(key, kFrequency, RegValue::DWord(uint32_t(mode.frequency)));
    });
}

DisplayChangeResult TDisplayModeList::TestAndApply(int entry, bool modifyRegistry)
{
    // All five fields of the mode are set, so the mode is taken exactly as the backend listed it.
    const std::optional<TDisplayMode> mode = backend_.Mode(entry);
    if (!mode)
        return DisplayChangeResult::Failed;
    // The mode is tested first, so a mode the output refuses is never applied.
    const DisplayChangeResult tested = backend_.Test(*mode);
    if (tested != DisplayChangeResult::Successful)
        return tested;
    const DisplayChangeResult applied = backend_.Apply(*mode);
    // The mode is stored only after it has been applied successfully and only when asked. If
    // storing then fails, the new mode stays in force and the result is StoringFailed.
    if (applied != DisplayChangeResult::Successful || !modifyRegistry)
        return applied;
    try {
        StoreDefault(*mode);
    } catch (const Error&) {
        return DisplayChangeResult::StoringFailed;
    }
    return applied;
}

std::optional<DisplayChangeResult> TDisplayModeList::Change(int entry, bool modifyRegistry)
{
    // Declining still refills the list, so the page shows the mode in force again.
    if (!prompts_.Confirm(kChangeWarning, kDisplayCaption, TMessageIcon::Warning)) {
        Fill();
        return std::nullopt;
    }
    DisplayChangeResult result = DisplayChangeResult::Failed;
    try {
        result = TestAndApply(entry, modifyRegistry);
    } catch (const std::exception&) {
        result = DisplayChangeResult::Failed;
    }
    const TDisplayMessage message = DisplayChangeMessage(result);
    prompts_.Show(message.text, kDisplayCaption, message.icon);
    Fill();
    return result;
}

std::optional<DisplayChangeResult> TDisplayModeList::RestoreDefault()
{
    if (!prompts_.Confirm(kRestoreQuestion, kDisplayCaption, TMessageIcon::Question)) {
        Fill();
        return std::nullopt;
    }
    DisplayChangeResult result = DisplayChangeResult::Failed;
    try {
        std::optional<TDisplayMode> mode = StoredDefault();
        // With no stored default, the output's first mode is used. With neither, the result stays
        // Failed.
        if (!mode)
            mode = backend_.Mode(0);
        if (mode)
            result = backend_.Apply(*mode);
    } catch (const std::exception&) {
        result = DisplayChangeResult::Failed;
    }
    Fill();
    return result;
}

}  // namespace vantoric
