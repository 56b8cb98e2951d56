/*
 * Holds one atomic pointer to the installed services and falls back to static defaults when it is
 * null. Each TInstallServices swaps its own services in and restores the previous pointer when it
 * is destroyed, so nested installs unwind in reverse order.
 */
#include "graphics/Services.h"

#include <atomic>

namespace vantoric {

namespace {

TViewerServices& Defaults()
{
    static TViewerServices defaults;
    return defaults;
}

std::atomic<TViewerServices*> installed{nullptr};

}  // namespace

TViewerServices& ViewerServices()
{
    TViewerServices* s = installed.load();
    return s ? *s : Defaults();
}

TInstallServices::TInstallServices(TViewerServices& services) : previous_(installed.exchange(&services)) {}

TInstallServices::~TInstallServices()
{
    installed.store(previous_);
}

}  // namespace vantoric
