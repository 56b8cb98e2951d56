#include "platform/RuntimeLibrary.h"

#include "platform/Errors.h"

#include <dlfcn.h>

namespace vantoric {

TRuntimeLibraries::TRuntimeLibraries(const QString& purpose, std::initializer_list<const char*> sonames)
    : purpose_(purpose)
{
    for (const char* soname : sonames) {
        // RTLD_LOCAL: the libraries' symbols stay out of the global namespace, so they cannot stand in
        // for those of another copy loaded by Qt's plug-ins.
        void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* reason = dlerror();
            throw EInvalidGraphicOperation(QStringLiteral("%1 needs %2, which could not be loaded: %3")
                                               .arg(purpose_, QString::fromUtf8(soname),
                                                    QString::fromLocal8Bit(reason ? reason : "unknown reason")));
        }
        handles_.push_back(handle);
    }
}

void* TRuntimeLibraries::Symbol(const char* name) const
{
    for (void* handle : handles_) {
        if (void* symbol = dlsym(handle, name))
            return symbol;
    }
    throw EInvalidGraphicOperation(QStringLiteral("%1 needs the function %2, which the installed libraries lack")
                                       .arg(purpose_, QString::fromUtf8(name)));
}

}  // namespace vantoric
