/*
 * A probe of what the loader maps, linked by lld-link with no C runtime:
 * it prints the answers of two of the names that binding moves, whether its
 * TLS callback ran, and then for each argument the bytes that the loader put
 * at an address of its image ("RVA+LENGTH", in hex) or, for "res", the bytes
 * of its resource (RCDATA 1). The tests derive files from it whose numbers
 * say one thing and whose bytes another, and run them under Wine before and
 * after binding: what the loader made of the file is what the probe prints.
 */
#define IMPORT __declspec(dllimport)
#define WINAPI __stdcall

typedef unsigned long DWORD;
typedef void *HANDLE;

IMPORT unsigned short WINAPI GetSystemDefaultLangID(void);
IMPORT char *WINAPI CharUpperA(char *lpsz);
IMPORT void WINAPI ExitProcess(unsigned uExitCode);
IMPORT HANDLE WINAPI GetStdHandle(DWORD nStdHandle);
IMPORT int WINAPI WriteFile(HANDLE hFile, const void *lpBuffer, DWORD nNumberOfBytesToWrite,
                            DWORD *lpNumberOfBytesWritten, void *lpOverlapped);
IMPORT char *WINAPI GetCommandLineA(void);
IMPORT HANDLE WINAPI FindResourceA(HANDLE hModule, const char *lpName, const char *lpType);
IMPORT HANDLE WINAPI LoadResource(HANDLE hModule, HANDLE hResInfo);
IMPORT DWORD WINAPI SizeofResource(HANDLE hModule, HANDLE hResInfo);
IMPORT void *WINAPI LockResource(HANDLE hResData);

extern char __ImageBase;

/* The TLS directory, which lld-link takes from this symbol: no data, one
 * callback. */
typedef void(WINAPI *TlsCallback)(HANDLE, DWORD, void *);
struct TlsDirectory {
    DWORD start, end;
    DWORD *index;
    const TlsCallback *callbacks;
    DWORD zero_fill, characteristics;
};
/* Initialised, so that .data has file data: with both alignments 512 the
 * loader needs each section at a file offset equal to its address, which a
 * section without file data does not get from lld-link. */
DWORD _tls_index = 0xFFFFFFFF;
static volatile DWORD tls_calls;
static void WINAPI OnTls(HANDLE module, DWORD reason, void *reserved) {
    (void)module;
    (void)reserved;
    if (reason == 1) ++tls_calls;
}
static const TlsCallback tls_callbacks[] = {OnTls, 0};
const struct TlsDirectory _tls_used = {0, 0, &_tls_index, tls_callbacks, 0, 0};

static void Say(const char *text, DWORD length) {
    DWORD written = 0;
    WriteFile(GetStdHandle((DWORD)-11), text, length, &written, 0);
}

static void SayHex(const unsigned char *bytes, DWORD length) {
    char two[2];
    for (DWORD i = 0; i < length; ++i) {
        two[0] = "0123456789abcdef"[bytes[i] >> 4];
        two[1] = "0123456789abcdef"[bytes[i] & 15];
        Say(two, 2);
    }
    Say("\n", 1);
}

static DWORD ReadHex(const char **p) {
    DWORD v = 0;
    for (;; ++*p) {
        const char c = **p;
        if (c >= '0' && c <= '9')
            v = v * 16 + (DWORD)(c - '0');
        else if (c >= 'a' && c <= 'f')
            v = v * 16 + (DWORD)(c - 'a' + 10);
        else
            return v;
    }
}

void ProbeMain(void) {
    char upper[2] = {(char)0xFF, 0};
    unsigned short lang = GetSystemDefaultLangID();
    unsigned char word[2] = {(unsigned char)(lang >> 8), (unsigned char)lang};
    Say("GetSystemDefaultLangID ", 23);
    SayHex(word, 2);
    CharUpperA(upper);
    Say("CharUpperA(FF) ", 15);
    SayHex((const unsigned char *)upper, 1);
    Say(tls_calls == 1 ? "TLS callback ran\n" : "TLS callback did not run\n", tls_calls == 1 ? 17 : 25);

    const char *p = GetCommandLineA();
    if (*p == '"') {
        for (++p; *p != 0 && *p != '"'; ++p) {
        }
        if (*p != 0) ++p;
    } else {
        while (*p != 0 && *p != ' ') ++p;
    }
    for (;;) {
        while (*p == ' ') ++p;
        if (*p == 0) break;
        if (p[0] == 'r' && p[1] == 'e' && p[2] == 's') {
            p += 3;
            HANDLE found = FindResourceA(0, (const char *)1, (const char *)10);
            if (found == 0) {
                Say("no resource\n", 12);
                continue;
            }
            SayHex(LockResource(LoadResource(0, found)), SizeofResource(0, found));
            continue;
        }
        const DWORD rva = ReadHex(&p);
        if (*p == '+') ++p;
        const DWORD length = ReadHex(&p);
        SayHex((const unsigned char *)&__ImageBase + rva, length);
    }
    ExitProcess(0);
}
