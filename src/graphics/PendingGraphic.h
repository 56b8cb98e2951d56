#pragma once
// Placeholder classes for formats that are registered in the table but whose readers are not
// built yet: they hold their place (and, for the content-checking formats, their content check), and
// loading one fails with a clear message.

#include "platform/Graphic.h"

namespace vantoric {

// The class reference for `className`, created on first use; `description` names the format in the
// error ("JPEG images").
const TGraphicClass& PendingClass(const char* className, const char* description,
                                  std::function<bool(QIODevice&)> acceptsContent = {});

class TPendingGraphic : public TGraphic {
public:
    TPendingGraphic(const TGraphicClass& cls, QString description) : cls_(cls), description_(std::move(description)) {}
    const TGraphicClass& Class() const override { return cls_; }
    void Draw(QPainter&, const QRect&) const override {}
    bool Empty() const override { return true; }
    int Width() const override { return 0; }
    int Height() const override { return 0; }
    // Always fails: "Cannot load image. Reading <description> is not supported yet."
    void LoadFromStream(QIODevice& stream) override;

private:
    const TGraphicClass& cls_;
    QString description_;
};

}  // namespace vantoric
