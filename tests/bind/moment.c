/* A chosen moment of a run, made to happen every time: loaded with
 * LD_PRELOAD, it counts the calls of one kind ($MVBIND_AT: "rename" for
 * rename, renameat and renameat2, "create" for an open that creates,
 * "read" for an open that only reads, "unlink" for unlink and unlinkat,
 * "fsync") whose path (either name of
 * a rename, as the call is given it; for fsync the file's whole path)
 * holds $MVBIND_AT_HAS, where that is set, and before the
 * $MVBIND_AT_COUNT-th of them (1 where unset) does $MVBIND_DO: "kill" kills
 * the process at once (SIGKILL), anything else is a shell command, run to
 * its end before the call goes on. Every other call passes to the C
 * library untouched. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int seen;

static int Has(const char *text, const char *part) { return text != NULL && strstr(text, part) != NULL; }

/* Whether a call of `kind` on `a` (and `b`) is the moment, and if so does
 * what the moment asks. */
static void Moment(const char *kind, const char *a, const char *b) {
    const char *at = getenv("MVBIND_AT"), *has = getenv("MVBIND_AT_HAS"), *count = getenv("MVBIND_AT_COUNT");
    const char *what = getenv("MVBIND_DO");
    if (at == NULL || what == NULL || strcmp(at, kind) != 0) return;
    if (has != NULL && !Has(a, has) && !Has(b, has)) return;
    if (++seen != (count != NULL ? atoi(count) : 1)) return;
    if (strcmp(what, "kill") == 0) {
        kill(getpid(), SIGKILL);
        return;
    }
    /* The command must not meet this library, nor the tool's sanitizer. */
    unsetenv("LD_PRELOAD");
    if (system(what) != 0) fprintf(stderr, "moment: the command failed: %s\n", what);
}

#define NEXT(name, type) ((type)dlsym(RTLD_NEXT, name))

int rename(const char *from, const char *to) {
    Moment("rename", from, to);
    return NEXT("rename", int (*)(const char *, const char *))(from, to);
}

int renameat(int fd1, const char *from, int fd2, const char *to) {
    Moment("rename", from, to);
    return NEXT("renameat", int (*)(int, const char *, int, const char *))(fd1, from, fd2, to);
}

int renameat2(int fd1, const char *from, int fd2, const char *to, unsigned flags) {
    Moment("rename", from, to);
    return NEXT("renameat2", int (*)(int, const char *, int, const char *, unsigned))(fd1, from, fd2, to, flags);
}

static int Open(const char *name, int fd, const char *path, int flags, mode_t mode) {
    Moment((flags & O_CREAT) != 0 ? "create" : "read", path, NULL);
    if (fd == -1) return NEXT(name, int (*)(const char *, int, ...))(path, flags, mode);
    return NEXT(name, int (*)(int, const char *, int, ...))(fd, path, flags, mode);
}

static mode_t ModeOf(int flags, va_list args) { return (flags & O_CREAT) != 0 ? (mode_t)va_arg(args, int) : 0; }

int open(const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return Open("open", -1, path, flags, mode);
}

int open64(const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return Open("open64", -1, path, flags, mode);
}

int openat(int fd, const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return Open("openat", fd, path, flags, mode);
}

int openat64(int fd, const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return Open("openat64", fd, path, flags, mode);
}

int unlink(const char *path) {
    Moment("unlink", path, NULL);
    return NEXT("unlink", int (*)(const char *))(path);
}

int unlinkat(int fd, const char *path, int flags) {
    Moment("unlink", path, NULL);
    return NEXT("unlinkat", int (*)(int, const char *, int))(fd, path, flags);
}

int fsync(int fd) {
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    path[n < 0 ? 0 : n] = '\0';
    Moment("fsync", path, NULL);
    return NEXT("fsync", int (*)(int))(fd);
}
