/* A program that links dllmain_caller.dll at load time, so that its DllMain
 * makes the process's first calls into the bridge while the loader starts
 * the process; then threads, each bringing a thread attach. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

__declspec(dllimport) const char *DllMainAnswers(void);

static DWORD WINAPI Nothing(void *unused) {
    (void)unused;
    return 0;
}

int main(void) {
    HANDLE threads[8];
    for (int i = 0; i < 8; ++i) threads[i] = CreateThread(NULL, 0, Nothing, NULL, 0, NULL);
    WaitForMultipleObjects(8, threads, TRUE, INFINITE);
    const char *answers = DllMainAnswers();
    printf("%s\n", answers);
    /* The process attach, and at least the eight threads' attaches, all right. */
    long calls = 0, wrong = -1;
    const char *thread = strstr(answers, "; thread attach: ");
    if (strncmp(answers, "process attach:  all right", 26) != 0 || thread == NULL ||
        sscanf(thread, "; thread attach: %ld calls, %ld wrong", &calls, &wrong) != 2 || calls < 8 || wrong != 0) {
        printf("dllmain_host: wrong answers\n");
        return 1;
    }
    printf("dllmain_host: done\n");
    return 0;
}
