#pragma once
// The save options dialog: edits the caller's TPictureOption for the one format its Kind names,
// on one tab of nine. OK writes that tab's controls back into the record; Cancel, Escape and the
// close box leave the record as it was. The dialog keeps a reference to the record, which must
// outlive it.

#include "graphics/PictureOption.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSlider;
class QSpinBox;
class QTabWidget;

namespace vantoric {

class TColorSwatch;
class TRadioGroup;
class TUpDown;

class TOptionForm : public QDialog {
    Q_OBJECT
public:
    TOptionForm(QWidget* owner, TPictureOption& options);

    TPictureOption& Options() const { return options_; }

    // Writes back and closes, unless the two passwords of the CIF tab differ.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* BuildJpegTab();
    QWidget* BuildGifTab();
    QWidget* BuildPngTab();
    QWidget* BuildTiffTab();
    QWidget* BuildIconTab();
    QWidget* BuildCifTab();
    QWidget* BuildAviTab();
    // The web formats' tabs: a quality (track bar and spin box kept together) and lossless.
    QWidget* BuildWebTab(const char* name, QSlider*& quality, QSpinBox*& qualitySpin, QCheckBox*& lossless);

    void FillControls();
    void WriteBack();
    bool PasswordsMatch() const;

    void JpegTextEdited(const QString& text);
    void GammaTextEdited(const QString& text);
    void ColorReductionChanged(int item);
    void ApplyPasswordMask();

    TPictureOption& options_;
    bool centred_ = false;
    bool syncing_ = false;  // a control is being set from its partner; don't echo back

    QTabWidget* pages_ = nullptr;

    QCheckBox* chkJPEGHuffman_ = nullptr;
    QCheckBox* chkJPEGProgress_ = nullptr;
    QLineEdit* txtJPEGRadio_ = nullptr;
    TUpDown* udJPEGRadio_ = nullptr;
    QSlider* trkJPEGRadio_ = nullptr;

    QComboBox* cmbPNGCompress_ = nullptr;
    QCheckBox* chkPNGProgress_ = nullptr;
    QLineEdit* txtPNGGamma_ = nullptr;
    QSlider* trkPNGGamma_ = nullptr;
    QCheckBox* chkPNGTransparent_ = nullptr;
    TColorSwatch* palPNGTransparentColor_ = nullptr;
    QCheckBox* chkPNGBackground_ = nullptr;
    TColorSwatch* palPNGBackgroundColor_ = nullptr;

    QComboBox* cmbTIFFCompress_ = nullptr;

    QComboBox* GifCompressCombo_ = nullptr;
    QComboBox* GifColorReductionCombo_ = nullptr;
    QLineEdit* GifReductionBitsEdit_ = nullptr;
    TUpDown* GifReductionBitsUpDown_ = nullptr;
    QComboBox* GifDitherCombo_ = nullptr;
    QCheckBox* chkGifTransparent_ = nullptr;
    QCheckBox* chkGifOptimizePalette_ = nullptr;

    QComboBox* cmbCifAlgorithm_ = nullptr;
    QLineEdit* txtPwd_ = nullptr;
    QLineEdit* txtConfirm_ = nullptr;
    QCheckBox* chkMask_ = nullptr;
    QCheckBox* chkCase_ = nullptr;

    QCheckBox* chkAVICompress_ = nullptr;

    QSlider* trkWebPQuality_ = nullptr;
    QSpinBox* spnWebPQuality_ = nullptr;
    QCheckBox* chkWebPLossless_ = nullptr;
    QSlider* trkAVIFQuality_ = nullptr;
    QSpinBox* spnAVIFQuality_ = nullptr;
    QCheckBox* chkAVIFLossless_ = nullptr;

    TRadioGroup* rgIcoRenderMethod_ = nullptr;
};

}  // namespace vantoric
