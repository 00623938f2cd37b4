/* Loads plugin.dll at load time and compares its answers with its own. */
#include <stdio.h>
#include <windows.h>

__declspec(dllimport) unsigned PluginLangID(void);
__declspec(dllimport) int PluginUpper(char *text);

int main(void) {
    char text[] =
        "\xff"
        "a";
    printf("plugin GetUserDefaultLangID %04x\n", PluginLangID());
    printf("host GetUserDefaultLangID %04x\n", (unsigned)GetUserDefaultLangID());
    PluginUpper(text);
    printf("plugin CharUpperBuffA(FF 61) %02x %02x\n", (unsigned char)text[0], (unsigned char)text[1]);
    return 0;
}
