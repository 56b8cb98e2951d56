#pragma once
// What the readers ask of the program around them. The main window installs its own services; the
// command line and the tests run with the headless defaults or install their own.

#include <QRgb>
#include <QString>

#include <cstdint>

namespace vantoric {

// The DXF settings as they start: no vertices, no solid fill, block definitions hidden, line width 1.
inline constexpr uint32_t kDefaultDxfOptions = 0x01010000u;

// Packs the four DXF settings the way GetDxfOptions hands them over.
constexpr uint32_t PackDxfOptions(bool drawVertices, bool fillSolid, bool hideBlock, uint8_t lineWidth)
{
    return uint32_t(drawVertices) | uint32_t(fillSolid) << 8 | uint32_t(hideBlock) << 16 | uint32_t(lineWidth) << 24;
}

class TViewerServices {
public:
    virtual ~TViewerServices() = default;
    // The Photo CD resolution to read: 0 Base/16, 1 Base/4, 2 Base.
    virtual int32_t GetPhotoSize() const { return 2; }
    // The four DXF drawing settings packed little-endian: byte 0 draw vertices, byte 1 solid fill,
    // byte 2 hide block definitions, byte 3 line width (1 to 10). Read by the DXF reader at each draw.
    virtual uint32_t GetDxfOptions() const { return kDefaultDxfOptions; }
    // The background that conversions put behind drawings and transparent pictures.
    virtual QRgb GetBackgroundColor() const { return qRgb(0, 0, 0); }
    // Whether readers turn a photograph upright by its EXIF orientation tag.
    virtual bool GetAutoOrient() const { return true; }
    // Whether readers convert a picture with an embedded ICC profile to sRGB.
    virtual bool GetColorManage() const { return true; }
    // The password of an encrypted picture. ask false: the remembered password without asking, or
    // false when nothing may be remembered. ask true: asks with prompt; false when the person declines.
    // The defaults remember the empty password and have nobody to ask.
    virtual bool RequestPassword(QString& password, bool ask, const QString& prompt)
    {
        password.clear();
        return !ask;
    }
    // The encoder of a compressed AVI stream, chosen by the person (a libavcodec encoder name); false
    // when the person declines. The defaults have nobody to ask.
    virtual bool ChooseAviCodec(QString& codec)
    {
        codec.clear();
        return false;
    }
};

// The installed services, or the headless defaults when none are installed.
TViewerServices& ViewerServices();

// Installs services for its own lifetime and puts the previous ones back when it ends. The services
// must outlive it.
class TInstallServices {
public:
    explicit TInstallServices(TViewerServices& services);
    ~TInstallServices();
    TInstallServices(const TInstallServices&) = delete;
    TInstallServices& operator=(const TInstallServices&) = delete;

private:
    TViewerServices* previous_;
};

// Services with settable values, for the command line and the tests.
class THeadlessServices : public TViewerServices {
public:
    int32_t PhotoSize = 2;
    int32_t GetPhotoSize() const override { return PhotoSize; }
    uint32_t DxfOptions = kDefaultDxfOptions;
    uint32_t GetDxfOptions() const override { return DxfOptions; }
    QRgb BackgroundColor = qRgb(0, 0, 0);
    QRgb GetBackgroundColor() const override { return BackgroundColor; }
    bool AutoOrient = true;
    bool GetAutoOrient() const override { return AutoOrient; }
    bool ColorManage = true;
    bool GetColorManage() const override { return ColorManage; }
    // Takes the photo settings of other services (the command line's switches, installed for its
    // whole run, reach each command's own services this way).
    void TakePhotoSettings(const TViewerServices& from)
    {
        AutoOrient = from.GetAutoOrient();
        ColorManage = from.GetColorManage();
    }
    // Offered without asking; asking always declines.
    QString Password;
    bool RequestPassword(QString& password, bool ask, const QString&) override
    {
        password = ask ? QString() : Password;
        return !ask;
    }
};

}  // namespace vantoric
