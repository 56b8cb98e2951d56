#pragma once
// Loading pictures that are no library rasters (no page number) from bytes, for the codec tests.

#include "platform/Errors.h"
#include "platform/Graphic.h"

#include <QBuffer>

#include <memory>
#include <string>

namespace vantoric::test {

template <class T>
std::unique_ptr<T> LoadGraphic(const QByteArray& data)
{
    auto g = std::make_unique<T>();
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    g->LoadFromStream(buffer);
    return g;
}

// The message of the error a load raises, or "" when it loads.
template <class T>
std::string LoadGraphicError(const QByteArray& data)
{
    try {
        LoadGraphic<T>(data);
        return {};
    } catch (const Error& e) {
        return e.what();
    }
}

}  // namespace vantoric::test
