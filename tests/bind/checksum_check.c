/* Checks a file's header checksum with imagehlp, an independent reader:
 * exit 0 when the header's sum is what MapFileAndCheckSumA computes. */
#include <stdio.h>
#include <windows.h>
/* imagehlp.h needs the types of windows.h first. */
#include <imagehlp.h>

int main(int argc, char **argv) {
    DWORD header = 0, computed = 0;
    if (argc != 2 || MapFileAndCheckSumA(argv[1], &header, &computed) != CHECKSUM_SUCCESS) {
        printf("checksum_check: cannot read the file\n");
        return 2;
    }
    printf("header %08lx computed %08lx\n", (unsigned long)header, (unsigned long)computed);
    return header == computed ? 0 : 1;
}
