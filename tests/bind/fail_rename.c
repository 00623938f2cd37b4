/* A rename and an unlink that fail, for the tests of a step that the tool
 * cannot undo: loaded with LD_PRELOAD, it fails with EIO each rename,
 * renameat or renameat2 whose source ends in $MVBIND_FAIL_RENAME_FROM or
 * whose destination ends in $MVBIND_FAIL_RENAME_TO, and each unlink or
 * unlinkat of a path that ends in $MVBIND_FAIL_UNLINK (the names as the
 * call is given them), and passes every other on to the C library. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

static int EndsWith(const char *text, const char *end) {
    const size_t n = strlen(text), m = strlen(end);
    return m != 0 && m <= n && strcmp(text + n - m, end) == 0;
}

static int RenameFails(const char *from, const char *to) {
    const char *bad_from = getenv("MVBIND_FAIL_RENAME_FROM");
    const char *bad_to = getenv("MVBIND_FAIL_RENAME_TO");
    if ((bad_from != NULL && EndsWith(from, bad_from)) || (bad_to != NULL && EndsWith(to, bad_to))) {
        errno = EIO;
        return 1;
    }
    return 0;
}

static int UnlinkFails(const char *path) {
    const char *bad = getenv("MVBIND_FAIL_UNLINK");
    if (bad != NULL && EndsWith(path, bad)) {
        errno = EIO;
        return 1;
    }
    return 0;
}

int rename(const char *from, const char *to) {
    if (RenameFails(from, to)) return -1;
    int (*next)(const char *, const char *) = (int (*)(const char *, const char *))dlsym(RTLD_NEXT, "rename");
    return next(from, to);
}

int renameat(int fd1, const char *from, int fd2, const char *to) {
    if (RenameFails(from, to)) return -1;
    int (*next)(int, const char *, int, const char *) =
        (int (*)(int, const char *, int, const char *))dlsym(RTLD_NEXT, "renameat");
    return next(fd1, from, fd2, to);
}

int renameat2(int fd1, const char *from, int fd2, const char *to, unsigned flags) {
    if (RenameFails(from, to)) return -1;
    int (*next)(int, const char *, int, const char *, unsigned) =
        (int (*)(int, const char *, int, const char *, unsigned))dlsym(RTLD_NEXT, "renameat2");
    return next(fd1, from, fd2, to, flags);
}

int unlink(const char *path) {
    if (UnlinkFails(path)) return -1;
    int (*next)(const char *) = (int (*)(const char *))dlsym(RTLD_NEXT, "unlink");
    return next(path);
}

int unlinkat(int fd, const char *path, int flags) {
    if (UnlinkFails(path)) return -1;
    int (*next)(int, const char *, int) = (int (*)(int, const char *, int))dlsym(RTLD_NEXT, "unlinkat");
    return next(fd, path, flags);
}
