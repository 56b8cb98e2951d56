/*
 * Creates placeholder graphic classes on demand and keeps them for the life of the process, one
 * per class name. Their graphics report an empty zero-sized picture, draw nothing, and throw on
 * every load.
 */
#include "graphics/PendingGraphic.h"

#include "platform/Errors.h"

#include <map>
#include <memory>

namespace vantoric {

const TGraphicClass& PendingClass(const char* className, const char* description,
                                  std::function<bool(QIODevice&)> acceptsContent)
{
    static std::map<QString, std::unique_ptr<TGraphicClass>> classes;
    const QString name = QString::fromLatin1(className);
    // A repeated name returns the class made on first use; the description and content check of
    // later calls are ignored.
    auto& slot = classes[name];
    if (!slot) {
        slot = std::make_unique<TGraphicClass>();
        TGraphicClass* cls = slot.get();
        const QString desc = QString::fromLatin1(description);
        cls->name = name;
        // The lambda keeps a pointer to the map's heap object, whose address does not change while
        // the map lives.
        cls->create = [cls, desc] { return std::unique_ptr<TGraphic>(new TPendingGraphic(*cls, desc)); };
        cls->acceptsContent = std::move(acceptsContent);
    }
    return *slot;
}

void TPendingGraphic::LoadFromStream(QIODevice&)
{
    throw EInvalidGraphic(QStringLiteral("Cannot load image. Reading %1 is not supported yet.").arg(description_));
}

}  // namespace vantoric
