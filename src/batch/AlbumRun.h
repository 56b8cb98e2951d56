#pragma once
// The album run: for every picture of a list a thumbnail, optionally a copy of the picture, and a
// series of HTML pages showing the thumbnails in a grid, each linked to its picture, with links
// between the pages. Headless: questions and progress go through TBatchHost.

#include "batch/RunBase.h"
#include "graphics/PictureOption.h"

#include <QRgb>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace vantoric {

// What the label under each thumbnail shows. Text shows TAlbumSettings::LabelText for every picture.
enum class TAlbumLabel { FileName, FileSize, FileNameAndSize, FileNameNoExt, FileIndex, AbsoluteIndex, Text };
// The label box's items, in the order of TAlbumLabel: "File name", "File size", ...
const std::vector<QString>& AlbumLabelNames();

enum class TAlbumAlign { None, Left, Center, Right };

// The resize filter box's items: "None", "Linear", "Hermite", "Bell", "BSpline", "Lanczos3", "Mitchell".
const std::vector<QString>& AlbumFilterNames();

// The page colours in the order of the colour dialog and of the page's attributes.
enum TAlbumColor { acBackground, acText, acLinks, acVisitedLinks, acActiveLinks };
// "Background", "Text", "Links", "Visited Links", "Active Links".
const std::array<QString, 5>& AlbumColorNames();

struct TAlbumSettings {
    bool GifThumbnails = false;                 // ".GIF" thumbnails, else ".JPG"
    TPictureOption Options = DefaultPictureOption;  // the thumbnail writer's options
    int Width = 128;                            // the thumbnail box, 16 to 256 each
    int Height = 96;
    bool FixAspect = true;
    int Filter = 0;                             // position in AlbumFilterNames()
    int Border = 0;                             // 0 to 99
    TAlbumLabel Label = TAlbumLabel::FileName;
    QString LabelText;                          // written as typed, markup included
    TAlbumAlign Align = TAlbumAlign::Center;
    int Columns = 5;                            // 1 to 64 each
    int Rows = 4;
    QString Title;                              // written as typed
    QString BaseName = QStringLiteral("Page");  // page files: <BaseName trimmed>_001.htm, ...
    bool Optimize = false;                      // pages without line breaks
    QString FirstLink = QStringLiteral("First");  // link texts, written trimmed as typed
    QString PrevLink = QStringLiteral("Previous");
    QString NextLink = QStringLiteral("Next");
    QString LastLink = QStringLiteral("Last");
    QString IndexLink = QStringLiteral("Page:");
    std::array<QRgb, 5> Colors = {0xFFFFFF, 0x000099, 0x660066, 0xCC99CC, 0x33FF99};  // 0xRRGGBB, by TAlbumColor
    QString OutputDir;                          // for thumbnails, copies and pages; empty: the current directory
    bool CopySource = false;
    bool Overwrite = false;
    bool DeleteSource = false;
    QRgb Background = 0;                        // the viewer's background colour setting
};

// The action word of the album run.
inline QString AlbumActionWord()
{
    return QStringLiteral("Making Album");
}

// A text for a label: the combo box's text matched against AlbumLabelNames() (a match gives that kind,
// anything else is taken as label text).
void SetAlbumLabel(TAlbumSettings& settings, const QString& text);

struct TAlbumResult : TRunResult {
    QStringList Pages;                          // the page files begun, in order
};

class TAlbumRun : public TRunBase {
public:
    using TRunBase::TRunBase;

    TAlbumResult Run(const QStringList& paths, const TAlbumSettings& settings);

    // The page file name of page (from 1): base name trimmed, "_", the number with at least three digits.
    static QString PageFileName(const TAlbumSettings& settings, int page);
    // The thumbnail path of source: the output directory, "TN_", the file name with the thumbnail extension.
    static QString ThumbnailPath(const TAlbumSettings& settings, const QString& source);
};

}  // namespace vantoric
