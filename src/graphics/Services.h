#pragma once
// What the readers ask of the program around them. The main window installs its own services; the
// command line and the tests run with the headless defaults or install their own.

#include <QString>

#include <cstdint>

namespace vantoric {

class TViewerServices {
public:
    virtual ~TViewerServices() = default;
    // The Photo CD resolution to read: 0 Base/16, 1 Base/4, 2 Base.
    virtual int32_t GetPhotoSize() const { return 2; }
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
    // Offered without asking; asking always declines.
    QString Password;
    bool RequestPassword(QString& password, bool ask, const QString&) override
    {
        password = ask ? QString() : Password;
        return !ask;
    }
};

}  // namespace vantoric
