/*
 * app.exe: an application as it comes, built against nothing of morvalin,
 * for morvalin-bind to bind as a folder. It imports its own engine.dll at
 * load time and loads plugins\spell.dll at run time, as plug-in hosts do;
 * it reads its data\greeting.txt; and each module prints what the locale
 * functions it imports answer, and from which module:
 *
 *   app: greeting Tere!
 *   app: GetSystemDefaultLangID 0409 from kernelbase.dll
 *   engine: GetUserDefaultLangID 0409 from kernelbase.dll
 *   ...
 *
 * Bound, the lines name morvalin.dll, or morvalin-bridge.dll for the
 * functions that the bridge stands in front of, and UTF-8 still converts;
 * bound with --direct, every line names morvalin.dll, and UTF-8 converts to
 * nothing, since morvalin.dll refuses other code pages by design.
 */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "engine.h"
#include "origin.h"

/* `name` in the folder of app.exe. */
static int Beside(const char *name, char *path, DWORD size) {
    DWORD n = GetModuleFileNameA(NULL, path, size);
    char *folder_end = path;
    if (n == 0 || n >= size) return 0;
    for (DWORD i = 0; i < n; ++i)
        if (path[i] == '\\' || path[i] == '/') folder_end = path + i + 1;
    if ((size_t)(folder_end - path) + strlen(name) + 1 > size) return 0;
    strcpy(folder_end, name);
    return 1;
}

int main(void) {
    char path[MAX_PATH];
    char greeting[64] = "";
    FILE *data;
    HMODULE spell;
    void (*spell_report)(void);

    if (Beside("data\\greeting.txt", path, sizeof path) && (data = fopen(path, "r")) != NULL) {
        if (fgets(greeting, sizeof greeting, data) == NULL) greeting[0] = 0;
        greeting[strcspn(greeting, "\r\n")] = 0;
        fclose(data);
    }
    printf("app: greeting %s\n", greeting[0] != 0 ? greeting : "(no data\\greeting.txt)");
    printf("app: GetSystemDefaultLangID %04x from %s\n", (unsigned)GetSystemDefaultLangID(),
           Origin((ULONG_PTR)GetSystemDefaultLangID));
    fflush(stdout);
    EngineReport();
    /* The plug-in's own folder is searched first for the DLLs it imports. */
    spell = Beside("plugins\\spell.dll", path, sizeof path) ? LoadLibraryExA(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH)
                                                            : NULL;
    if (spell == NULL) {
        printf("app: plugins\\spell.dll does not load (error %lu)\n", (unsigned long)GetLastError());
        return 1;
    }
    spell_report = (void (*)(void))GetProcAddress(spell, "SpellReport");
    if (spell_report == NULL) {
        printf("app: plugins\\spell.dll has no SpellReport\n");
        return 1;
    }
    spell_report();
    return 0;
}
