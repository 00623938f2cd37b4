// CharUpperA's and CharLowerA's string form in the DLL: the string read to
// its NUL, then converted in place, under a structured exception frame that
// the routine puts on the thread's fs:[0] chain itself, as the system's
// functions do with __try. mingw-w64's gcc has no __try for 32-bit code, so
// the two passes are written in assembly: the handler must know which
// instructions touch the string and which register holds the byte they
// touch.
//
// The handler takes back an access violation only when it is raised by one
// of the three instructions that read or write the string, at the very byte
// that the instruction touches, while the exception is being dispatched (not
// unwound). It then resumes at the routine's end, which unlinks the frame and
// returns 0. Everything else goes on to the caller's handlers untouched: a
// guard page's exception, above all, whose page the system has already made
// plain; taking it back would hide the touch of another thread's stack
// guard, as the system's functions do not.
//
// The handler lies in the image's own code, so DEP lets it run, and the
// image has no SafeSEH table and no IMAGE_DLLCHARACTERISTICS_NO_SEH, which
// would make Windows refuse it (GNU ld writes no SafeSEH table; the PE test
// holds the image to both).
#include <windows.h>
#include <stdint.h>

#include "kernels/string_in_place.h"

static_assert(sizeof(void *) == 4, "fs:[0] exception frames are 32-bit x86");

extern "C" {

EXCEPTION_DISPOSITION __cdecl MorvalinStringFault(EXCEPTION_RECORD *record, void *frame, CONTEXT *context,
                                                  void *dispatcher);

// Labels inside the routine below: the instructions that touch the string,
// and where a fault of theirs resumes.
extern const char MorvalinStringRead[], MorvalinStringReread[], MorvalinStringWrite[], MorvalinStringStopped[];

}  // extern "C"

// int MorvalinMapStringInPlace(unsigned char *s, const unsigned char *table),
// cdecl. %edx is the byte that the string's loops touch, %ebx the string's
// start and then its NUL, %ecx the table.
asm(R"(
        .text
        .p2align 4
        .globl  _MorvalinMapStringInPlace
        .def    _MorvalinMapStringInPlace;  .scl 2;  .type 32;  .endef
_MorvalinMapStringInPlace:
        pushl   %ebx
        movl    8(%esp), %edx
        movl    12(%esp), %ecx
        # The exception registration record, on the stack as Windows wants
        # it: the record that was first, then the handler.
        pushl   $_MorvalinStringFault
        pushl   %fs:0
        movl    %esp, %fs:0
        movl    %edx, %ebx
        # The first pass reads to the NUL and writes nothing.
1:
_MorvalinStringRead:
        cmpb    $0, (%edx)
        je      2f
        incl    %edx
        jmp     1b
2:      xchgl   %edx, %ebx
        cmpl    %ebx, %edx
        je      4f
        # The second writes each byte through the table, up to the NUL.
3:
_MorvalinStringReread:
        movzbl  (%edx), %eax
        movzbl  (%ecx,%eax), %eax
_MorvalinStringWrite:
        movb    %al, (%edx)
        incl    %edx
        cmpl    %ebx, %edx
        jne     3b
4:      movl    $1, %eax
5:      popl    %fs:0
        addl    $4, %esp
        popl    %ebx
        ret
_MorvalinStringStopped:
        xorl    %eax, %eax
        jmp     5b
)");

EXCEPTION_DISPOSITION __cdecl MorvalinStringFault(EXCEPTION_RECORD *record, void * /*frame*/, CONTEXT *context,
                                                  void * /*dispatcher*/) {
    if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION) return ExceptionContinueSearch;
    if ((record->ExceptionFlags & (EXCEPTION_NONCONTINUABLE | EXCEPTION_UNWIND)) != 0) return ExceptionContinueSearch;
    if (record->NumberParameters < 2) return ExceptionContinueSearch;
    const void *at = record->ExceptionAddress;
    if (at != MorvalinStringRead && at != MorvalinStringReread && at != MorvalinStringWrite)
        return ExceptionContinueSearch;
    // The address that could not be read or written is the string's byte.
    if (record->ExceptionInformation[1] != context->Edx) return ExceptionContinueSearch;
    context->Eip = static_cast<DWORD>(reinterpret_cast<uintptr_t>(MorvalinStringStopped));
    return ExceptionContinueExecution;
}
