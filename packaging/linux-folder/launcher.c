/* The self-contained folder's zor-setup: what a user starts. It looks at the
 * system before the dynamic loader sees the program (lib/zor-setup), then
 * replaces itself with it.
 *
 * - The GNU C library must be 2.35 or later, and the graphics stack's
 *   libEGL.so.1, libOpenGL.so.0 and libGLX.so.0, which Qt's GUI library
 *   links, and libexpat.so.1, which fontconfig links, must be installed (the
 *   folder takes them from the system). Where they are not, it says what is missing in one line
 *   and exits 255, as the program does where no window can be made.
 * - The C++ runtime (libstdc++.so.6, libgcc_s.so.1) comes from the system
 *   where the system's copy is at least as new as the folder's: the highest
 *   GLIBCXX_ and CXXABI_ (GCC_) version each defines decides, a tie going to
 *   the system. Where the system's is older or missing, the folder's copy in
 *   lib/fallback/ is put first in LD_LIBRARY_PATH, as long as the system's C
 *   library can load it. The program then puts LD_LIBRARY_PATH back as the
 *   session had it (ZOR_SETUP_SESSION_LD_LIBRARY_PATH: "=value", or empty
 *   when it was not set), so that the programs it starts get the session's
 *   environment.
 *
 * The launcher is linked statically: it needs nothing of the system to run,
 * and reads what it needs to know from the files themselves (the loader's
 * cache, the libraries' ELF version definitions). */
#define _GNU_SOURCE /* memmem */
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__)
#define NATIVE_MACHINE EM_X86_64
#define CACHE_FLAGS 0x0303 /* an ELF library of the C library, x86-64 */
static const char *const kLibraryFolders[] = {"/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu", "/lib64",
                                              "/usr/lib64"};
#elif defined(__aarch64__)
#define NATIVE_MACHINE EM_AARCH64
#define CACHE_FLAGS 0x0a03
static const char *const kLibraryFolders[] = {"/lib/aarch64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/lib64",
                                              "/usr/lib64"};
#else
#error "the launcher knows the loader cache's flags of x86-64 and AArch64 only"
#endif

#define NAME "zor-setup"

/* The oldest C library the folder's files run with. */
static const int kGlibcFloor[] = {2, 35, 0, 0};
static const char *const kGlibcFloorText = "2.35";

/* The libraries the folder takes from the system, but the C library and the
 * C++ runtime, and the packages that bring them. */
static const struct {
    const char *soname;
    const char *debian; /* and Ubuntu */
    const char *fedora;
} kSystemLibraries[] = {
    {"libEGL.so.1", "libegl1", "libglvnd-egl"},
    {"libOpenGL.so.0", "libopengl0", "libglvnd-opengl"},
    {"libGLX.so.0", "libglx0", "libglvnd-glx"},
    {"libexpat.so.1", "libexpat1", "expat"},
};

/* The C++ runtime, which the folder carries as fallbacks. */
static const struct {
    const char *soname;
    const char *folder;  /* below the folder's lib/fallback */
    const char *first;   /* the version prefix that decides */
    const char *second;  /* and the one that decides on a tie, or NULL */
} kRuntimes[] = {
    {"libstdc++.so.6", "libstdc++", "GLIBCXX_", "CXXABI_"},
    {"libgcc_s.so.1", "libgcc_s", "GCC_", NULL},
};

/* A version as numbers ("3.4.30": 3, 4, 30, 0); all zero for none. */
typedef struct {
    int part[4];
} Version;

static int ParseVersion(const char *text, Version *version)
{
    memset(version, 0, sizeof *version);
    for (int i = 0; i < 4; ++i) {
        if (*text < '0' || *text > '9')
            return 0;
        long value = 0;
        while (*text >= '0' && *text <= '9' && value < 100000)
            value = value * 10 + (*text++ - '0');
        version->part[i] = (int)value;
        if (*text != '.')
            return 1;
        ++text;
    }
    return 1;
}

static int Compare(const Version *a, const Version *b)
{
    for (int i = 0; i < 4; ++i) {
        if (a->part[i] != b->part[i])
            return a->part[i] < b->part[i] ? -1 : 1;
    }
    return 0;
}

static int IsNone(const Version *version)
{
    static const Version none;
    return Compare(version, &none) == 0;
}

static void FormatVersion(const Version *version, char *out, size_t size)
{
    int parts = 4;
    while (parts > 2 && version->part[parts - 1] == 0)
        --parts;
    size_t used = 0;
    out[0] = '\0';
    for (int i = 0; i < parts && used < size; ++i)
        used += (size_t)snprintf(out + used, size - used, i == 0 ? "%d" : ".%d", version->part[i]);
}

/* One line on standard error, then the exit code of a setup that cannot
 * start. */
static _Noreturn void Refuse(const char *line)
{
    fprintf(stderr, NAME ": %s\n", line);
    exit(255);
}

typedef struct {
    unsigned char *data;
    size_t size;
} File;

static int ReadWhole(const char *path, File *file)
{
    file->data = NULL;
    file->size = 0;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) {
        close(fd);
        return 0;
    }
    void *data = mmap(NULL, (size_t)status.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (data == MAP_FAILED)
        return 0;
    file->data = data;
    file->size = (size_t)status.st_size;
    return 1;
}

static void Release(File *file)
{
    if (file->data != NULL)
        munmap(file->data, file->size);
    file->data = NULL;
}

static int Within(const File *file, size_t offset, size_t length)
{
    return offset <= file->size && length <= file->size - offset;
}

/* The parts of a 64-bit ELF file of this machine that tell its versions. */
typedef struct {
    const File *file;
    const Elf64_Phdr *segments;
    int segmentCount;
    size_t strings, stringsSize;
    size_t verdef, verneed;
    size_t verdefCount, verneedCount;
    int hasVerdef, hasVerneed;
} Elf;

static int ToOffset(const Elf *elf, Elf64_Addr address, size_t *offset)
{
    for (int i = 0; i < elf->segmentCount; ++i) {
        const Elf64_Phdr *segment = &elf->segments[i];
        if (segment->p_type == PT_LOAD && address >= segment->p_vaddr &&
            address - segment->p_vaddr < segment->p_filesz) {
            *offset = (size_t)(address - segment->p_vaddr + segment->p_offset);
            return 1;
        }
    }
    return 0;
}

static int OpenElf(const File *file, Elf *elf)
{
    memset(elf, 0, sizeof *elf);
    elf->file = file;
    if (!Within(file, 0, sizeof(Elf64_Ehdr)))
        return 0;
    const Elf64_Ehdr *header = (const Elf64_Ehdr *)file->data;
    if (memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64 ||
        header->e_machine != NATIVE_MACHINE || header->e_phentsize != sizeof(Elf64_Phdr) ||
        !Within(file, header->e_phoff, (size_t)header->e_phnum * sizeof(Elf64_Phdr)))
        return 0;
    elf->segments = (const Elf64_Phdr *)(file->data + header->e_phoff);
    elf->segmentCount = header->e_phnum;
    for (int i = 0; i < elf->segmentCount; ++i) {
        const Elf64_Phdr *segment = &elf->segments[i];
        if (segment->p_type != PT_DYNAMIC || !Within(file, segment->p_offset, segment->p_filesz))
            continue;
        const Elf64_Dyn *entry = (const Elf64_Dyn *)(file->data + segment->p_offset);
        size_t count = segment->p_filesz / sizeof(Elf64_Dyn);
        Elf64_Addr strtab = 0, verdef = 0, verneed = 0;
        for (size_t j = 0; j < count && entry[j].d_tag != DT_NULL; ++j) {
            switch (entry[j].d_tag) {
            case DT_STRTAB: strtab = entry[j].d_un.d_ptr; break;
            case DT_STRSZ: elf->stringsSize = entry[j].d_un.d_val; break;
            case DT_VERDEF: verdef = entry[j].d_un.d_ptr; break;
            case DT_VERDEFNUM: elf->verdefCount = entry[j].d_un.d_val; break;
            case DT_VERNEED: verneed = entry[j].d_un.d_ptr; break;
            case DT_VERNEEDNUM: elf->verneedCount = entry[j].d_un.d_val; break;
            default: break;
            }
        }
        if (strtab == 0 || !ToOffset(elf, strtab, &elf->strings) || !Within(file, elf->strings, elf->stringsSize))
            return 0;
        elf->hasVerdef = verdef != 0 && ToOffset(elf, verdef, &elf->verdef);
        elf->hasVerneed = verneed != 0 && ToOffset(elf, verneed, &elf->verneed);
    }
    return 1;
}

static const char *String(const Elf *elf, size_t offset)
{
    if (offset >= elf->stringsSize)
        return "";
    const char *text = (const char *)elf->file->data + elf->strings + offset;
    return memchr(text, '\0', elf->stringsSize - offset) != NULL ? text : "";
}

/* Keeps in `highest` the version of `name` when it is `prefix` and a version
 * ("GLIBCXX_3.4.30"), and higher. */
static void Consider(const char *name, const char *prefix, Version *highest)
{
    size_t length = strlen(prefix);
    Version version;
    if (strncmp(name, prefix, length) == 0 && ParseVersion(name + length, &version) && Compare(&version, highest) > 0)
        *highest = version;
}

/* The highest version with `prefix` that the file defines. */
static Version HighestDefined(const Elf *elf, const char *prefix)
{
    Version highest = {{0}};
    size_t offset = elf->verdef;
    for (size_t i = 0; elf->hasVerdef && i < elf->verdefCount; ++i) {
        if (!Within(elf->file, offset, sizeof(Elf64_Verdef)))
            break;
        const Elf64_Verdef *definition = (const Elf64_Verdef *)(elf->file->data + offset);
        if (definition->vd_cnt > 0 && Within(elf->file, offset + definition->vd_aux, sizeof(Elf64_Verdaux))) {
            const Elf64_Verdaux *aux = (const Elf64_Verdaux *)(elf->file->data + offset + definition->vd_aux);
            Consider(String(elf, aux->vda_name), prefix, &highest);
        }
        if (definition->vd_next == 0)
            break;
        offset += definition->vd_next;
    }
    return highest;
}

/* The highest version with `prefix` that the file needs of any library. */
static Version HighestNeeded(const Elf *elf, const char *prefix)
{
    Version highest = {{0}};
    size_t offset = elf->verneed;
    for (size_t i = 0; elf->hasVerneed && i < elf->verneedCount; ++i) {
        if (!Within(elf->file, offset, sizeof(Elf64_Verneed)))
            break;
        const Elf64_Verneed *need = (const Elf64_Verneed *)(elf->file->data + offset);
        size_t auxOffset = offset + need->vn_aux;
        for (unsigned j = 0; j < need->vn_cnt && Within(elf->file, auxOffset, sizeof(Elf64_Vernaux)); ++j) {
            const Elf64_Vernaux *aux = (const Elf64_Vernaux *)(elf->file->data + auxOffset);
            Consider(String(elf, aux->vna_name), prefix, &highest);
            if (aux->vna_next == 0)
                break;
            auxOffset += aux->vna_next;
        }
        if (need->vn_next == 0)
            break;
        offset += need->vn_next;
    }
    return highest;
}

/* The version of the C library a file of it (the dynamic loader, libc.so.6)
 * belongs to, from the banner it carries ("... release version 2.36."); none
 * when there is no such file or banner. */
static Version GlibcVersion(const char *loader)
{
    static const char banner[] = "release version ";
    Version version = {{0}};
    File file;
    if (!ReadWhole(loader, &file))
        return version;
    const unsigned char *at = file.data;
    const unsigned char *end = file.data + file.size;
    while ((at = memmem(at, (size_t)(end - at), banner, sizeof banner - 1)) != NULL) {
        at += sizeof banner - 1;
        char text[32];
        size_t length = 0;
        while (at + length < end && length < sizeof text - 1 &&
               ((at[length] >= '0' && at[length] <= '9') || at[length] == '.'))
            ++length;
        memcpy(text, at, length);
        text[length] = '\0';
        if (ParseVersion(text, &version))
            break;
    }
    Release(&file);
    return version;
}

/* Whether a file is an ELF library of this machine, which the loader could
 * take. */
static int IsLibrary(const char *path)
{
    File file;
    Elf elf;
    if (!ReadWhole(path, &file))
        return 0;
    int ok = OpenElf(&file, &elf);
    Release(&file);
    return ok;
}

/* Where the dynamic loader finds `soname` on this system: from its cache
 * (/etc/ld.so.cache, in the format of glibc 2.32 and later, or after the old
 * one), else in the usual folders. */
static int FindSystemLibrary(const char *soname, char *path, size_t size)
{
    static const char newMagic[] = "glibc-ld.so.cache1.1";
    static const char oldMagic[] = "ld.so-1.7.0";
    int found = 0;
    File cache;
    if (ReadWhole("/etc/ld.so.cache", &cache)) {
        size_t start = 0;
        if (Within(&cache, 0, 16) && memcmp(cache.data, oldMagic, sizeof oldMagic - 1) == 0) {
            uint32_t oldCount;
            memcpy(&oldCount, cache.data + 12, sizeof oldCount);
            start = (16 + (size_t)oldCount * 12 + 7) & ~(size_t)7;
        }
        /* The header: magic and version (20 bytes), count, string table size,
         * flags, padding, extension offset, 3 unused words (48 bytes); then
         * entries of flags, key, value, OS version (4 bytes each), hwcap (8). */
        if (Within(&cache, start, 48) && memcmp(cache.data + start, newMagic, sizeof newMagic - 1) == 0) {
            uint32_t count;
            memcpy(&count, cache.data + start + 20, sizeof count);
            for (uint32_t i = 0; !found && i < count; ++i) {
                size_t entry = start + 48 + (size_t)i * 24;
                if (!Within(&cache, entry, 24))
                    break;
                int32_t flags;
                uint32_t key, value;
                memcpy(&flags, cache.data + entry, 4);
                memcpy(&key, cache.data + entry + 4, 4);
                memcpy(&value, cache.data + entry + 8, 4);
                if (flags != CACHE_FLAGS || !Within(&cache, start + key, strlen(soname) + 1) ||
                    memcmp(cache.data + start + key, soname, strlen(soname) + 1) != 0 ||
                    !Within(&cache, start + value, 1))
                    continue;
                const char *file = (const char *)cache.data + start + value;
                size_t length = strnlen(file, cache.size - start - value);
                if (length < size && start + value + length < cache.size) {
                    memcpy(path, file, length);
                    path[length] = '\0';
                    found = IsLibrary(path);
                }
            }
        }
        Release(&cache);
    }
    for (size_t i = 0; !found && i < sizeof kLibraryFolders / sizeof kLibraryFolders[0]; ++i) {
        if ((size_t)snprintf(path, size, "%s/%s", kLibraryFolders[i], soname) < size)
            found = IsLibrary(path);
    }
    return found;
}

/* The highest versions with `first` and `second` that a library defines; 0
 * when it is not an ELF library of this machine. */
static int DefinedVersions(const char *path, const char *first, const char *second, Version *a, Version *b)
{
    File file;
    Elf elf;
    memset(a, 0, sizeof *a);
    memset(b, 0, sizeof *b);
    if (!ReadWhole(path, &file))
        return 0;
    int ok = OpenElf(&file, &elf);
    if (ok) {
        *a = HighestDefined(&elf, first);
        if (second != NULL)
            *b = HighestDefined(&elf, second);
    }
    Release(&file);
    return ok;
}

/* The highest C library version a file needs. */
static Version NeededGlibc(const char *path)
{
    Version none = {{0}};
    File file;
    Elf elf;
    if (!ReadWhole(path, &file))
        return none;
    Version needed = OpenElf(&file, &elf) ? HighestNeeded(&elf, "GLIBC_") : none;
    Release(&file);
    return needed;
}

/* The folder this launcher lies in. */
static void OwnFolder(const char *argv0, char *folder, size_t size)
{
    ssize_t length = readlink("/proc/self/exe", folder, size - 1);
    if (length > 0) {
        folder[length] = '\0';
    } else if (argv0 == NULL || strchr(argv0, '/') == NULL || realpath(argv0, folder) == NULL) {
        Refuse("cannot tell which folder it lies in (is /proc mounted?)");
    }
    char *slash = strrchr(folder, '/');
    if (slash == folder)
        slash[1] = '\0';
    else if (slash != NULL)
        *slash = '\0';
}

/* The path of the dynamic loader that a program asks for. */
static int Interpreter(const char *program, char *loader, size_t size)
{
    File file;
    Elf elf;
    int found = 0;
    if (!ReadWhole(program, &file))
        return 0;
    if (OpenElf(&file, &elf)) {
        for (int i = 0; i < elf.segmentCount && !found; ++i) {
            const Elf64_Phdr *segment = &elf.segments[i];
            if (segment->p_type == PT_INTERP && Within(&file, segment->p_offset, segment->p_filesz) &&
                segment->p_filesz > 1 && segment->p_filesz <= size &&
                file.data[segment->p_offset + segment->p_filesz - 1] == '\0') {
                memcpy(loader, file.data + segment->p_offset, segment->p_filesz);
                found = 1;
            }
        }
    }
    Release(&file);
    return found;
}

int main(int argc, char **argv)
{
    (void)argc;
    char folder[PATH_MAX];
    char program[PATH_MAX + 32];
    char loader[PATH_MAX];
    char line[3 * PATH_MAX + 256];
    OwnFolder(argv[0], folder, sizeof folder);
    snprintf(program, sizeof program, "%s/lib/zor-setup", folder);
    if (!Interpreter(program, loader, sizeof loader)) {
        snprintf(line, sizeof line, "%s is missing or damaged; unpack the folder again", program);
        Refuse(line);
    }

    /* The C library: its loader's banner (glibc 2.33 and later), else its
     * libc.so.6's. */
    Version floor, glibc = GlibcVersion(loader);
    char libc[PATH_MAX];
    if (IsNone(&glibc) && FindSystemLibrary("libc.so.6", libc, sizeof libc))
        glibc = GlibcVersion(libc);
    memcpy(floor.part, kGlibcFloor, sizeof floor.part);
    if (Compare(&glibc, &floor) < 0) {
        char has[32] = "none";
        if (!IsNone(&glibc))
            FormatVersion(&glibc, has, sizeof has);
        snprintf(line, sizeof line, "this folder needs the GNU C library %s or later; this system has %s",
                 kGlibcFloorText, has);
        Refuse(line);
    }

    /* The system's libraries: all that are missing, in one line ("a, b and
     * c"). */
    enum { kLibraries = sizeof kSystemLibraries / sizeof kSystemLibraries[0] };
    size_t missing[kLibraries], count = 0;
    for (size_t i = 0; i < kLibraries; ++i) {
        char path[PATH_MAX];
        if (!FindSystemLibrary(kSystemLibraries[i].soname, path, sizeof path))
            missing[count++] = i;
    }
    if (count > 0) {
        char names[512] = "", debian[512] = "", fedora[512] = "";
        for (size_t j = 0; j < count; ++j) {
            const char *separator = j == 0 ? "" : j + 1 == count ? " and " : ", ";
            size_t i = missing[j];
            snprintf(names + strlen(names), sizeof names - strlen(names), "%s%s", separator, kSystemLibraries[i].soname);
            snprintf(debian + strlen(debian), sizeof debian - strlen(debian), "%s%s", separator, kSystemLibraries[i].debian);
            snprintf(fedora + strlen(fedora), sizeof fedora - strlen(fedora), "%s%s", separator, kSystemLibraries[i].fedora);
        }
        snprintf(line, sizeof line, "this folder needs %s, which this system lacks: install %s (Debian, Ubuntu) or %s (Fedora)",
                 names, debian, fedora);
        Refuse(line);
    }

    /* The C++ runtime: the system's where it is at least as new. */
    char fallbacks[2 * PATH_MAX] = "";
    for (size_t i = 0; i < sizeof kRuntimes / sizeof kRuntimes[0]; ++i) {
        char fallback[PATH_MAX + 64], path[PATH_MAX];
        snprintf(fallback, sizeof fallback, "%s/lib/fallback/%s/%s", folder, kRuntimes[i].folder, kRuntimes[i].soname);
        Version ours, ours2, system = {{0}}, system2 = {{0}};
        if (!DefinedVersions(fallback, kRuntimes[i].first, kRuntimes[i].second, &ours, &ours2)) {
            snprintf(line, sizeof line, "%s is missing or damaged; unpack the folder again", fallback);
            Refuse(line);
        }
        int found = FindSystemLibrary(kRuntimes[i].soname, path, sizeof path) &&
                    DefinedVersions(path, kRuntimes[i].first, kRuntimes[i].second, &system, &system2);
        int compared = Compare(&system, &ours);
        if (found && (compared > 0 || (compared == 0 && Compare(&system2, &ours2) >= 0)))
            continue;
        Version needed = NeededGlibc(fallback);
        if (Compare(&needed, &glibc) > 0) {
            char want[32], has[32];
            FormatVersion(&ours, want, sizeof want);
            if (found)
                FormatVersion(&system, has, sizeof has);
            snprintf(line, sizeof line, "this folder needs %s with %s%s or later; this system has %s%s",
                     kRuntimes[i].soname, kRuntimes[i].first, want, found ? kRuntimes[i].first : "",
                     found ? has : "none");
            Refuse(line);
        }
        if (fallbacks[0] != '\0')
            strncat(fallbacks, ":", sizeof fallbacks - strlen(fallbacks) - 1);
        size_t end = (size_t)(strrchr(fallback, '/') - fallback);
        strncat(fallbacks, fallback, end < sizeof fallbacks - strlen(fallbacks) - 1 ? end : 0);
    }

    if (fallbacks[0] != '\0') {
        const char *session = getenv("LD_LIBRARY_PATH");
        size_t size = strlen(fallbacks) + (session != NULL ? strlen(session) + 2 : 1);
        char *path = malloc(size);
        char *was = malloc(session != NULL ? strlen(session) + 2 : 1);
        if (path == NULL || was == NULL)
            Refuse("out of memory");
        snprintf(path, size, session != NULL && *session != '\0' ? "%s:%s" : "%s", fallbacks,
                 session != NULL ? session : "");
        if (session != NULL)
            sprintf(was, "=%s", session);
        else
            was[0] = '\0';
        if (setenv("ZOR_SETUP_SESSION_LD_LIBRARY_PATH", was, 1) != 0 || setenv("LD_LIBRARY_PATH", path, 1) != 0)
            Refuse("out of memory");
    }
    execv(program, argv);
    snprintf(line, sizeof line, "cannot start %s: %s", program, strerror(errno));
    Refuse(line);
}
