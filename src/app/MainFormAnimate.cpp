// The main window's pages and animation playback: the page commands of multi-page files, the
// animation group (frame track bar, frame label, the seven commands) and what the window asks of each
// kind of animation: the GIF's painter, the animated cursor's frame timer and the clip's playback.

#include "app/MainForm.h"

#include "app/Messages.h"
#include "app/StatusPanels.h"
#include "app/ViewMath.h"
#include "codecs/AniGraphic.h"
#include "codecs/avi/AviGraphic.h"
#include "codecs/gif/GifImage.h"
#include "codecs/gif/GifPainter.h"
#include "codecs/modern/FrameSequence.h"
#include "graphics/DibGraphic.h"
#include "platform/Errors.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>

namespace vantoric {

// ---------------------------------------------------------------------------------------------------
// Pages

void TMainForm::ViewPageActionExecute(int tag)
{
    // Only a multi-page file keeps a page stream, so for any other picture the page commands do
    // nothing.
    if (!PageStream)
        return;
    // Tags 0 to 3 are previous, next, first and last page; page numbers count from 1, so the last
    // page is PageCount and the first is 1.
    switch (tag) {
    case 0:
        --PageIndex;
        break;
    case 1:
        ++PageIndex;
        break;
    case 2:
        PageIndex = 1;
        break;
    case 3:
        PageIndex = PageCount;
        break;
    default:
        // An unknown tag returns before anything is reloaded or the status bar changes.
        return;
    }
    // Only a DIB-based graphic can reload a page; for any other graphic the index and status still
    // change but the pixels stay as they were.
    if (auto* dib = dynamic_cast<TDibGraphic*>(Picture.Graphic())) {
        dib->SetPageNumber(PageIndex);
        try {
            // The stream is rewound before each load so the chosen page is read from the start of
            // the file rather than from where the previous load left off.
            PageStream->seek(0);
            dib->LoadFromStream(*PageStream);
        } catch (const Error& e) {
            // A failed page load is reported, then control still falls through to the repaint and
            // status update below.
            ShowMessage(this, QMessageBox::Critical, QStringLiteral("Error"), e.message());
        } catch (const std::exception& e) {
            ShowMessage(this, QMessageBox::Critical, QStringLiteral("Error"), QString::fromLocal8Bit(e.what()));
        }
    }
    Loading = false;
    PictureChanged();
    // Panel 3 reads, for example, "Page 2/5", and is then widened or narrowed to fit that text.
    statusBar_->SetPanelText(3, QStringLiteral("Page %1/%2").arg(PageIndex).arg(PageCount));
    statusBar_->FitPanelToText(3);
    // The commands are enabled only while a graphic is still present.
    UpdateCommands(Picture.Graphic() != nullptr);
}

// ---------------------------------------------------------------------------------------------------
// Animation

void TMainForm::StartAnimation()
{
    TGraphic* graphic = Picture.Graphic();
    if (!graphic)
        return;
    if (graphic->Kind() == TGraphicKind::GifAnimation) {
        // Clearing both flags means the painter that PaintGif creates on its first call plays from
        // the first frame, with no pending seek and no pause.
        GifSeekPending = GifPauseAfterPaint = false;  // the painter starts with the first paint
    } else if (auto* cursor = dynamic_cast<TAniGraphic*>(graphic)) {
        if (!cursor->Animated())
            cursor->SetAnimated(true);  // each step repaints through PictureChanged
    } else if (auto* clip = dynamic_cast<TAVIGraphic*>(graphic)) {
        clip->StartPlayback();
    } else if (auto* sequence = dynamic_cast<TFrameSequence*>(graphic)) {
        sequence->SetAnimated(true);  // each step repaints through PictureChanged
    }
}

// Whichever kind matches the current graphic is stopped; the GIF painter is destroyed outright, so
// the next PaintGif builds a fresh one.
void TMainForm::EndAnimation()
{
    gifPainter_.reset();
    if (auto* cursor = dynamic_cast<TAniGraphic*>(Picture.Graphic()))
        cursor->SetAnimated(false);
    else if (auto* clip = dynamic_cast<TAVIGraphic*>(Picture.Graphic()))
        clip->StopPlayback();
    else if (auto* sequence = dynamic_cast<TFrameSequence*>(Picture.Graphic()))
        sequence->SetAnimated(false);
}

void TMainForm::StartGifPainter()
{
    const auto* gif = dynamic_cast<const TGIFImage*>(Picture.Graphic());
    if (!gif)
        return;
    const QRgb window = WindowColor().rgb();
    // A new painter replaces any earlier one; both colour arguments take the window colour.
    gifPainter_ = std::make_unique<TGIFPainterTimer>(*gif, window, window);
    TGIFPainter& painter = gifPainter_->Painter();
    // OnPaint keeps the track bar and the painter's frame in step, and OnAfterPaint lets a seek
    // made while paused pause again once the chosen frame is shown.
    painter.OnPaint = [this](TGIFPainter& p) { TrackGifFrame(p); };
    painter.OnAfterPaint = [this](TGIFPainter&) { PauseGifAfterFrame(); };
    // A new bitmap only schedules a repaint of the picture area; the drawing itself happens in
    // PaintGif.
    gifPainter_->OnBitmapChanged = [this] { pictureArea_->update(); };
    gifPainter_->Start();
}

void TMainForm::PaintGif(QPainter& painter, const QRect& target)
{
    // The painter is created lazily here, on the first paint of a GIF.
    if (!gifPainter_)
        StartGifPainter();
    // Still null when the current graphic is not a GIF image.
    if (!gifPainter_)
        return;
    const QImage& bitmap = gifPainter_->Painter().Bitmap();
    if (bitmap.isNull())
        return;
    // Smoothing is turned off once the picture is magnified to kSmoothMagnificationLimit times or
    // more in either direction, so enlarged pixels stay sharp; it is also off at 1:1, where it
    // would change nothing.
    const bool sharp = target.width() >= kSmoothMagnificationLimit * bitmap.width() ||
                       target.height() >= kSmoothMagnificationLimit * bitmap.height();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !sharp && target.size() != bitmap.size());
    painter.drawImage(target, bitmap);
}

void TMainForm::PlayAnimation(bool play)
{
    TGraphic* graphic = Picture.Graphic();
    if (!graphic)
        return;
    switch (graphic->Kind()) {
    case TGraphicKind::GifAnimation:
        // With no painter yet there is nothing to suspend or resume.
        if (!gifPainter_)
            break;  // the first paint starts it
        if (!play)
            gifPainter_->Suspend();
        else if (gifPainter_->Painter().Running())
            gifPainter_->Resume();
        else
            StartGifPainter();  // a GIF that played its passes to the end plays again
        break;
    case TGraphicKind::CursorAnimation:
        // The static_cast relies on CursorAnimation being reported only by TAniGraphic.
        static_cast<TAniGraphic*>(graphic)->SetAnimated(play);
        break;
    case TGraphicKind::Clip:
        // A clip is an AVI clip or the frames of an animated WebP or AVIF.
        if (auto* sequence = dynamic_cast<TFrameSequence*>(graphic))
            sequence->SetAnimated(play);
        else if (play)
            static_cast<TAVIGraphic*>(graphic)->StartPlayback();
        else
            static_cast<TAVIGraphic*>(graphic)->StopPlayback();
        break;
    default:
        break;
    }
}

// Tags: 0 play, 1 pause, 2 stop (pause and rewind), 3 first, 4 previous, 5 next, 6 last frame. The
// frame commands only move the track bar; the graphic follows through FrameTrackChange.
void TMainForm::AnimateActionExecute(int tag)
{
    switch (tag) {
    case 0:
        PlayAnimation(true);
        SetPlayState(false);
        break;
    case 1:
    case 2:
        PlayAnimation(false);
        SetPlayState(true);
        if (tag == 2)
            frameTrack_->setValue(frameTrack_->minimum());
        break;
    case 3:
        frameTrack_->setValue(frameTrack_->minimum());
        break;
    case 4:
        // The bound checks keep setValue inside the track bar's range.
        if (frameTrack_->value() > frameTrack_->minimum())
            frameTrack_->setValue(frameTrack_->value() - 1);
        break;
    case 5:
        if (frameTrack_->value() < frameTrack_->maximum())
            frameTrack_->setValue(frameTrack_->value() + 1);
        break;
    case 6:
        frameTrack_->setValue(frameTrack_->maximum());
        break;
    default:
        break;
    }
}

// Track values are frame numbers counting from 1, while the graphics take indices from 0, so
// position 1 selects index 0.
void TMainForm::FrameTrackChange()
{
    TGraphic* graphic = Picture.Graphic();
    if (!graphic)
        return;
    const int position = frameTrack_->value();
    switch (graphic->Kind()) {
    case TGraphicKind::GifAnimation: {
        // The painter counts as running only if it exists, has not ended and is not suspended.
        const bool running = gifPainter_ && gifPainter_->Painter().Running() && !gifPainter_->Suspended();
        // The painter picks frames on its own timer, so the seek is only recorded here;
        // TrackGifFrame applies it when the next frame is painted.
        GifSeekPending = true;
        if (running)
            break;  // the next frame-painted notification applies the seek
        // When stopped or paused, the painter is woken for a single frame: that paint applies the
        // seek, and PauseGifAfterFrame then suspends it again, so the chosen frame shows and
        // playback stays paused.
        GifPauseAfterPaint = true;
        if (gifPainter_ && gifPainter_->Painter().Running())
            gifPainter_->Resume();
        else
            StartGifPainter();  // no painter yet, or one that has ended: a new one paints the frame
        break;
    }
    case TGraphicKind::CursorAnimation: {
        auto* cursor = static_cast<TAniGraphic*>(graphic);
        // Animation is switched off around SetFrameIndex and then put back as it was, so a stopped
        // cursor stays on the chosen frame.
        const bool animated = cursor->Animated();
        cursor->SetAnimated(false);
        cursor->SetFrameIndex(position - 1);
        cursor->SetAnimated(animated);
        break;
    }
    case TGraphicKind::Clip:
        if (auto* sequence = dynamic_cast<TFrameSequence*>(graphic)) {
            const bool animated = sequence->Animated();
            sequence->SetAnimated(false);
            // A position outside 1..FrameCount leaves the sequence on its current frame.
            if (position >= 1 && position <= sequence->FrameCount())
                sequence->SetFrameIndex(position - 1);
            sequence->SetAnimated(animated);
        } else {
            static_cast<TAVIGraphic*>(graphic)->SetIndex(position - 1);
        }
        break;
    default:
        break;
    }
    // For a GIF the label already shows the target frame, because the track bar holds it before
    // the seek is applied.
    UpdateFrameLabel();
}

void TMainForm::TrackGifFrame(TGIFPainter& painter)
{
    // Data flows one of two ways: a pending seek pushes the track bar's frame into the painter;
    // otherwise the painter's frame, for example index 4, moves the track bar to 5.
    if (GifSeekPending) {
        painter.SetActiveImage(frameTrack_->value() - 1);
        GifSeekPending = false;
    } else {
        // Signals are blocked so this update does not run FrameTrackChange and start a seek to the
        // frame already showing.
        const QSignalBlocker quiet(frameTrack_);
        frameTrack_->setValue(painter.ActiveImage() + 1);
    }
    UpdateFrameLabel();
}

void TMainForm::PauseGifAfterFrame()
{
    // The flag is cleared so that frames after a later Resume play normally instead of pausing
    // each time.
    if (GifPauseAfterPaint && gifPainter_) {
        gifPainter_->Suspend();
        GifPauseAfterPaint = false;
    }
}

void TMainForm::UpdateFrameLabel()
{
    const int position = frameTrack_->value();
    // The track bar's maximum is shown as the frame total, for example "Frame:3/10".
    frameLabel_->setText(QStringLiteral("Frame:%1/%2").arg(position).arg(frameTrack_->maximum()));
    AniPreviousAction->setEnabled(position > frameTrack_->minimum());
    AniNextAction->setEnabled(position < frameTrack_->maximum());
}

}  // namespace vantoric
