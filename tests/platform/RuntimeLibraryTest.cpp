/*
 * Tests TRuntimeLibraries, which opens shared libraries by name at run time and resolves functions
 * from them, using the C math library libm.so.6. Failures throw EInvalidGraphicOperation with a
 * message that names the purpose string and the missing library or function.
 */
#include "platform/RuntimeLibrary.h"

#include "platform/Errors.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantoric;

namespace {

// A table as the codecs declare theirs, of one function of the C library.
struct TMathLibrary {
    // The pointer type comes from ::cos itself, so Resolve fills a correctly typed pointer.
    decltype(&::cos) cos = nullptr;
};

TEST(RuntimeLibraries, FunctionsComeFromTheOpenedLibraryAndWork)
{
    const TRuntimeLibraries libraries(QStringLiteral("Testing"), {"libm.so.6"});
    TMathLibrary api;
    libraries.Resolve(api.cos, "cos");
    ASSERT_NE(api.cos, nullptr);
    EXPECT_DOUBLE_EQ(api.cos(0.0), 1.0);
    // cos(π) near -1 shows that the resolved pointer calls the real function.
    EXPECT_NEAR(api.cos(M_PI), -1.0, 1e-12);
}

TEST(RuntimeLibraries, AMissingLibraryOrFunctionIsNamedInTheError)
{
    try {
        // One missing library among several makes the constructor throw. The message gives the
        // purpose, then the library, then the loader's reason.
        const TRuntimeLibraries libraries(QStringLiteral("Reading test clips"), {"libm.so.6", "libvantoric-absent.so.1"});
        ADD_FAILURE() << "a library that is not installed opened";
    } catch (const EInvalidGraphicOperation& e) {
        EXPECT_TRUE(e.message().startsWith("Reading test clips needs libvantoric-absent.so.1, which could not be loaded: "))
            << e.message().toStdString();
    }
    const TRuntimeLibraries libraries(QStringLiteral("Testing"), {"libm.so.6"});
    double (*missing)(double) = nullptr;
    try {
        libraries.Resolve(missing, "vantoric_no_such_function");
        ADD_FAILURE() << "a function the library lacks resolved";
    } catch (const EInvalidGraphicOperation& e) {
        EXPECT_EQ(e.message(), "Testing needs the function vantoric_no_such_function, which the installed libraries lack");
    }
    // A failed Resolve leaves the pointer untouched, so it is still null.
    EXPECT_EQ(missing, nullptr);
}

}  // namespace
