#pragma once
// TGraphic: the abstract picture every format class derives from, and TGraphicClass, the
// class reference that the format table and the picture registry hold.

#include <QRect>
#include <QString>

#include <functional>
#include <memory>

class QIODevice;
class QPainter;

namespace vantoric {

class TGraphic;

// What a class reference offers: its name, a constructor without arguments and, for the
// content-checking classes, the content check. Each graphic class owns one static instance;
// classes are compared by the address of that instance.
struct TGraphicClass {
    QString name;                                      // "TBitmap"
    std::function<std::unique_ptr<TGraphic>()> create;
    // Set only for the classes that claim files by content. Reads from the stream's current
    // position and puts the position back.
    std::function<bool(QIODevice&)> acceptsContent;
};

enum class ProgressStage { Starting = 0, Running = 1, Ending = 2 };

// How the window shows a picture and what "Save animated file as" offers for it: a still picture
// through a rendering kept per zoom; a vector drawing drawn afresh at every zoom; or one of the three
// kinds of animation (the values are the window's PictureKind).
enum class TGraphicKind { Still = 0, Vector = 1, GifAnimation = 2, CursorAnimation = 3, Clip = 4 };

class TGraphic {
public:
    using ChangeHandler = std::function<void(TGraphic&)>;
    using ProgressHandler = std::function<void(TGraphic&, ProgressStage, int percent, const QRect&)>;

    TGraphic() = default;
    TGraphic(const TGraphic&) = delete;
    TGraphic& operator=(const TGraphic&) = delete;
    virtual ~TGraphic() = default;

    virtual const TGraphicClass& Class() const = 0;
    QString ClassName() const { return Class().name; }

    // Copies source into this picture (nullptr empties it where the class allows). The default asks
    // source->AssignTo(*this) and fails with "Cannot assign a %s to a %s".
    virtual void Assign(const TGraphic* source);
    // Copies this picture into target; the default fails with "Cannot assign a %s to a %s".
    virtual void AssignTo(TGraphic& target) const;

    // Draws the picture stretched into rect.
    virtual void Draw(QPainter& canvas, const QRect& rect) const = 0;
    virtual bool Empty() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual bool Transparent() const { return false; }
    virtual void SetTransparent(bool transparent);
    virtual void SetWidth(int width);
    virtual void SetHeight(int height);

    // Opens the file shared for reading and calls LoadFromStream. Throws EFileError when it cannot.
    virtual void LoadFromFile(const QString& fileName);
    // Writes SaveToStream into a temporary file beside fileName and renames it into place, so a
    // failed save leaves any earlier file untouched.
    virtual void SaveToFile(const QString& fileName) const;
    virtual void LoadFromStream(QIODevice& stream);
    virtual void SaveToStream(QIODevice& stream) const;

    virtual TGraphicKind Kind() const { return TGraphicKind::Still; }
    // The pixel format as `vantoric-cli info` reports it: a library raster's TPixelFormat (0 to 5),
    // a platform raster's bit count, or 24 for a picture that is drawn onto true colour.
    virtual int ReportedPixelFormat() const { return 24; }

    // Pages of the file this picture came from (TIFF, DCX) and frames of an animation; 1 otherwise.
    virtual int PageCount() const { return 1; }
    virtual int FrameCount() const { return 1; }
    // The frame that Draw shows, counted from 0. Animated classes override both; the others have
    // only frame 0 and refuse any other index with EInvalidGraphicOperation.
    virtual int FrameIndex() const { return 0; }
    virtual void SetFrameIndex(int index);

    // Whether the file was damaged (cut short, or bad data inside its pixels): the picture holds what
    // decoded before that, the rest left as the reader leaves missing pixels. A header that cannot be
    // used is refused instead. Each load sets it anew.
    bool Damaged() const { return damaged_; }

    void SetOnChange(ChangeHandler handler) { onChange_ = std::move(handler); }
    void SetOnProgress(ProgressHandler handler) { onProgress_ = std::move(handler); }

protected:
    void Changed();
    void Progress(ProgressStage stage, int percent, const QRect& rect = {});
    void SetDamaged(bool damaged) { damaged_ = damaged; }
    // Raises "Cannot assign a <source> to a <this class>".
    [[noreturn]] void AssignError(const TGraphic* source) const;
    // Raises the error for an operation this class does not offer.
    [[noreturn]] void NotSupported(const char* operation) const;

private:
    ChangeHandler onChange_;
    ProgressHandler onProgress_;
    bool damaged_ = false;
};

// Helper for the classes: the class reference of T, built on first use.
template <class T>
const TGraphicClass& MakeGraphicClass(const char* name)
{
    static const TGraphicClass cls{QString::fromLatin1(name), [] { return std::unique_ptr<TGraphic>(new T); }, {}};
    return cls;
}

}  // namespace vantoric
