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

// The table of functions `Table`, taken from `sonames` on the first call: the libraries are opened
// and `fill(libraries, api)` sets each function of the empty table `api` (see VANTORIC_RESOLVE_FUNCTION
// below). Later calls return the same table. The table is a function-local static, so loading is
// thread-safe, and each call site gets a table of its own, since every lambda expression passed as
// `fill` is a type of its own. When opening a library or taking a function fails the error is thrown
// and no table is kept: the next call tries again, and throws again while the library is missing.
// `purpose` names what the libraries are for in that error; it and `sonames` are read only while
// loading, so a later call does no more than check that the table is there.
template <class Table, class Fill>
const Table& LoadFunctions(const char* purpose, std::initializer_list<const char*> sonames, Fill fill)
{
    static const Table table = [&] {
        const TRuntimeLibraries libraries(QString::fromUtf8(purpose), sonames);
        Table api;
        fill(libraries, api);
        return api;
    }();
    return table;
}

}  // namespace vantoric

// A table of functions is a struct with one VANTORIC_FUNCTION_POINTER(name) per function; it is filled
// with VANTORIC_RESOLVE_FUNCTION(name) where a TRuntimeLibraries `libraries` and the table `api` are
// in scope, as they are in the `fill` lambda LoadFunctions calls. Each file lists its functions once,
// in a macro that takes one of these two.
#define VANTORIC_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
#define VANTORIC_RESOLVE_FUNCTION(name) libraries.Resolve(api.name, #name);
