#pragma once
// Shared libraries opened when first needed instead of at start-up. Linking a library loads it, and
// everything it depends on, into every run of the program; for a library only a few pictures need
// (FFmpeg alone brought some 90 shared libraries and half of every start) we open it at run time and
// take its functions by name. The functions' types still come from the library's own headers, so
// a call through the table is checked as a direct call would be.

#include <QString>

#include <initializer_list>
#include <vector>

namespace vantoric {

class TRuntimeLibraries {
public:
    // Opens every soname in `sonames` (for example "libavformat.so.59"), each with what it depends
    // on. `purpose` names what the libraries are for in the error. Throws EInvalidGraphicOperation
    // with the loader's reason when one cannot be opened.
    TRuntimeLibraries(const QString& purpose, std::initializer_list<const char*> sonames);

    // Sets `function` to `name` from the first of the libraries (or their dependencies) that has it;
    // throws EInvalidGraphicOperation when none has.
    template <class F>
    void Resolve(F*& function, const char* name) const
    {
        function = reinterpret_cast<F*>(Symbol(name));
    }

    // The libraries stay loaded until the process ends: the functions taken from them are kept.
    ~TRuntimeLibraries() = default;

private:
    void* Symbol(const char* name) const;

    QString purpose_;
    std::vector<void*> handles_;
};

}  // namespace vantoric

// A table of functions is a struct with one VANTORIC_FUNCTION_POINTER(name) per function; it is filled
// with VANTORIC_RESOLVE_FUNCTION(name) where a TRuntimeLibraries `libraries` and the table `api` are
// in scope. Each file lists its functions once, in a macro that takes one of these two.
#define VANTORIC_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
#define VANTORIC_RESOLVE_FUNCTION(name) libraries.Resolve(api.name, #name);
