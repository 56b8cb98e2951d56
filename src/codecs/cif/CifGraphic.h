#pragma once
// TCIFGraphic: the encrypted picture container. It wraps the unchanged bytes of another picture file
// under a password with Blowfish, Twofish, CAST-128 or AES-192. Reading asks the program for the
// password (TViewerServices::RequestPassword), decrypts the inner file and shows it with the class
// its extension names; writing encrypts the file named by SourceFileName.

#include "codecs/cif/CifCipher.h"
#include "platform/Graphic.h"

#include <QString>

#include <memory>

namespace vantoric {

struct FormatDescriptor;

class TCIFGraphic : public TGraphic {
public:
    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    // Stretches the inner picture into rect; draws nothing while there is none.
    void Draw(QPainter& canvas, const QRect& rect) const override;
    bool Empty() const override { return empty_; }
    // The inner picture's size, or the stored size while there is none.
    int Width() const override;
    int Height() const override;
    void SetWidth(int width) override;
    void SetHeight(int height) override;
    // The inner picture's frames (an animated GIF inside a container plays as well).
    int FrameCount() const override;
    // The picture inside decides.
    int ReportedPixelFormat() const override;
    int FrameIndex() const override;
    void SetFrameIndex(int index) override;

    // Errors: "Cannot load image. Invalid or unexpected CPX image format." for a damaged container,
    // "Password required" and "Password confirmation failed" when no accepted password is given,
    // "Unsupported encryption algorithm", and the inner reader's own errors.
    void LoadFromStream(QIODevice& stream) override;
    // Encrypts SourceFileName. Nothing is written when the algorithm is unknown or the source cannot
    // be read.
    void SaveToStream(QIODevice& stream) const override;

    const TGraphic* InnerGraphic() const { return inner_.get(); }

    QString SourceFileName() const { return sourceFileName_; }
    void SetSourceFileName(const QString& fileName) { sourceFileName_ = fileName; }
    int Algorithm() const { return algorithm_; }
    void SetAlgorithm(int algorithm) { algorithm_ = algorithm; }
    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool caseSensitive) { caseSensitive_ = caseSensitive; }
    // After a load: the password that was accepted.
    QString Password() const { return *password_; }
    // Keeps a copy of its own, so that the wipe reaches it.
    void SetPassword(const QString& password)
    {
        QString own = password;
        own.detach();
        password_ = cif::Secret<QString>(std::move(own));
    }

    // Containers nested deeper than this inside one another are refused.
    static constexpr int kMaxNesting = 16;

private:
    void LoadInner(const QString& extension, const QByteArray& data);

    std::unique_ptr<TGraphic> inner_;
    int storedWidth_ = 0;
    int storedHeight_ = 0;
    bool empty_ = true;
    QString sourceFileName_;
    int algorithm_ = 4;
    bool caseSensitive_ = false;
    cif::Secret<QString> password_;
};

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& CifFormat();

}  // namespace vantoric
