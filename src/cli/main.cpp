// vantoric-cli's launcher. It converts a raw map to JPEG on its own (cli/QuickConvert.h) and hands
// every other command to the commands library beside it, which brings Qt: a program linked to Qt
// loads all of it before main, taking longer than such a conversion's own work takes to start.

#include "cli/QuickConvert.h"

#include <cstdio>
#include <string>

#include <climits>
#include <dlfcn.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (vantoric::cli::QuickConvert(argc, argv))
        return 0;
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        std::perror("vantoric-cli: cannot find its own file");
        return 1;
    }
    std::string path(self, size_t(length));
    path.replace(path.rfind('/') + 1, std::string::npos, VANTORIC_CLI_COMMANDS);
    void* commands = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    using Main = int (*)(int, char**);
    const auto run = commands ? reinterpret_cast<Main>(::dlsym(commands, "VantoricCliMain")) : nullptr;
    if (!run) {
        std::fprintf(stderr, "vantoric-cli: cannot load its commands: %s\n", ::dlerror());
        return 1;
    }
    return run(argc, argv);
}
