#include "wayland_modal.h"

#include <QGuiApplication>
#include <QString>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include <dlfcn.h>

namespace zor::host {
namespace {

using IntroduceFunction = void (*)(QWindow *, bool);

constexpr const char *kModule = "libzor-wayland-dialogs.so";

// The module comes with the program, and is looked for where the program
// lies, never anywhere else (the current folder holds the payload): beside it
// in the build folder, in lib/ in the self-contained folder, in
// ../lib/zor-setup/ where it is installed. nullptr when it is in none of
// them, or cannot be loaded (said on standard error).
IntroduceFunction LoadModule()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return nullptr;
    for (const char *folder : {".", "lib", "../lib/zor-setup"}) {
        const std::filesystem::path file = program.parent_path() / folder / kModule;
        if (!std::filesystem::is_regular_file(file, error))
            continue;
        void *module = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        void *entry = module == nullptr ? nullptr : ::dlsym(module, "zor_introduce_as_dialog");
        if (entry == nullptr) {
            const char *why = ::dlerror();
            std::fprintf(stderr, "zor-setup: cannot load %s: %s\n", file.c_str(), why != nullptr ? why : "no entry");
            return nullptr;
        }
        return reinterpret_cast<IntroduceFunction>(entry);
    }
    std::fprintf(stderr, "zor-setup: %s is not installed with the program; its dialogs are placed as plain windows\n",
                 kModule);
    return nullptr;
}

} // namespace

void IntroduceAsDialog(QWindow *window, bool modal)
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    static const IntroduceFunction introduce = LoadModule();
    if (introduce != nullptr)
        introduce(window, modal);
}

} // namespace zor::host
