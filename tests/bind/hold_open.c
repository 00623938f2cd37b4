/* Holds a file open as a running program is held: others may read it but
   not replace or delete it. hold_open FILE READY DONE opens FILE, creates
   READY, and lets go once DONE exists. */
#include <windows.h>

int main(int argc, char **argv) {
    HANDLE file, ready;
    int waited;
    if (argc != 4) return 2;
    file = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return 1;
    ready = CreateFileA(argv[2], GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
    if (ready == INVALID_HANDLE_VALUE) return 1;
    CloseHandle(ready);
    /* At most a minute, so that a test that fails never leaves it behind. */
    for (waited = 0; GetFileAttributesA(argv[3]) == INVALID_FILE_ATTRIBUTES && waited < 3000; ++waited) Sleep(20);
    CloseHandle(file);
    return 0;
}
